namespace QuarnEngine
{
    // The space a translation or rotation is given in: the world's axes, or the
    // transform's own.
    public enum Space
    {
        World = 0,
        Self = 1,
    }
}
