namespace QuarnEngine
{
    // The colour formats a render texture may have.
    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
    }
}
