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

    // A texture blended over the ground, repeated every tileSize metres.
    public sealed class SplatPrototype
    {
        public Texture2D texture;
        public Vector2 tileSize = new Vector2(15, 15);
    }

    // A prefab planted as trees; bendFactor scales how far the wind bends it.
    public sealed class TreePrototype
    {
        public GameObject prefab;
        public float bendFactor = 1;
    }

    // Grass and small plants: a textured quad or a prefab's mesh, scattered with random size
    // and colour between its healthy and dry colours. renderMode: 0 camera-facing grass quads,
    // 1 lit mesh, 2 waving grass mesh.
    public sealed class DetailPrototype
    {
        public GameObject prototype;
        public Texture2D prototypeTexture;
        public Color healthyColor = new Color(67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1);
        public Color dryColor = new Color(205 / 255.0f, 188 / 255.0f, 26 / 255.0f, 1);
        public float minWidth = 1;
        public float maxWidth = 2;
        public float minHeight = 1;
        public float maxHeight = 2;
        public float noiseSpread = 10;
        public float bendFactor = 1;
        public float lightmapFactor = 1;
        public int grayscaleLighting;
        public int renderMode = 2;
        public int usePrototypeMesh;
    }
}
