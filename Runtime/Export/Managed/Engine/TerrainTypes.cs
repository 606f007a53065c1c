using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Copied as plain memory both ways; the last field belongs to the tree renderer.
    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public Color32 color;
        public Color32 lightmapColor;
        public int index;
        float temporaryDistance;
    }

    // Terrain prototypes; the terrain bindings fill them.
    public sealed class DetailPrototype
    {
    }

    public sealed class TreePrototype
    {
    }

    public sealed class SplatPrototype
    {
    }
}
