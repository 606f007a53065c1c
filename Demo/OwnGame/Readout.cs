using System.Globalization;
using QuarnEngine;

// How the game's scripts write numbers in the log: rounded to two decimals, in the
// invariant culture, with a rounded -0 shown as 0, so the lines are the same on every machine.
public static class Readout
{
    public static string Number(float value)
    {
        // Adding +0 turns -0 into 0.
        float rounded = Mathf.Round(value * 100f) / 100f + 0f;
        return rounded.ToString("0.00", CultureInfo.InvariantCulture);
    }

    public static string Point(Vector3 v)
    {
        return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
    }
}
