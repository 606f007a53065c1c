namespace QuarnEngine
{
    // Bits that keep an object out of the editor's views or out of saved data.
    public enum HideFlags
    {
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSave = 4,
        NotEditable = 8,
        HideAndDontSave = 13,
    }
}
