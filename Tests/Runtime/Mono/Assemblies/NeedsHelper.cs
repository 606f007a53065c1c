// Built against an assembly that no data folder ships.
public static class NeedsHelper
{
    public static int Use()
    {
        return Helpers.Helper.Value();
    }
}
