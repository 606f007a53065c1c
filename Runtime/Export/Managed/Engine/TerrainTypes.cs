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

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("position", position.ToString(format)),
                                   ValueText.Field("widthScale", widthScale, format),
                                   ValueText.Field("heightScale", heightScale, format),
                                   ValueText.Field("color", color.ToString()),
                                   ValueText.Field("lightmapColor", lightmapColor.ToString()),
                                   ValueText.Field("index", index));
        }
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
