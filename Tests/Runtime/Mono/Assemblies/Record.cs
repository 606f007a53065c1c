using System.Text;

// What the test scripts did, in order, as words separated by single spaces.
public static class Record
{
    static StringBuilder s_Text = new StringBuilder();

    public static void Add(string entry)
    {
        if (s_Text.Length != 0)
            s_Text.Append(' ');
        s_Text.Append(entry);
    }

    public static string Take()
    {
        string text = s_Text.ToString();
        s_Text.Length = 0;
        return text;
    }
}
