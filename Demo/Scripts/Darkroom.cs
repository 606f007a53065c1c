using QuarnEngine;

// Develops textures in code: a small gradient painted pixel by pixel and read back, its
// PNG loaded into a second texture, both packed into an atlas, and a temporary render
// texture borrowed from the pool and given back. It also looks at the game's own
// textures: a checkerboard from a PNG file, a compressed JPEG photo whose pixels stay on
// the graphics device, a sky cube map of one colour per face, and the scene's lightmap list.
public class Darkroom : MonoBehaviour
{
    public Texture2D checker;
    public Texture2D sunset;
    public Cubemap sky;

    void Start()
    {
        LookAtTheGamesTextures();

        // Red grows left to right and green bottom to top, in steps of 0.2 (51 of 255).
        Texture2D gradient = new Texture2D(4, 4, TextureFormat.ARGB32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                gradient.SetPixel(x, y, new Color(x * 0.2f, y * 0.2f, 1, 1));
        gradient.Apply();
        Debug.Log("Darkroom: gradient " + gradient.width + "x" + gradient.height + " " + gradient.format + ", texel (3, 1) " +
                  Format(gradient.GetPixel(3, 1)) + ", halfway between (0, 0) and (1, 0) " +
                  Format(gradient.GetPixelBilinear(0.125f, 0)));

        Texture2D print = new Texture2D(1, 1);
        bool developed = print.LoadImage(gradient.EncodeToPNG());
        Debug.Log("Darkroom: print developed " + developed + ", " + print.width + "x" + print.height + ", texel (2, 3) " +
                  Format(print.GetPixel(2, 3)));

        Texture2D album = new Texture2D(1, 1);
        Rect[] places = album.PackTextures(new Texture2D[] { gradient, print }, 0, 64);
        Debug.Log("Darkroom: album " + album.width + "x" + album.height + ", print at " + Format(places[1]));

        RenderTexture borrowed = RenderTexture.GetTemporary(32, 16, 16);
        Debug.Log("Darkroom: borrowed a " + borrowed.width + "x" + borrowed.height + " render texture with " +
                  borrowed.depth + "-bit depth");
        RenderTexture.ReleaseTemporary(borrowed);
    }

    void LookAtTheGamesTextures()
    {
        // The checkerboard's squares are 8 texels wide, red in the top-left corner; its
        // alpha fades by 2 of 255 per row from the top.
        Debug.Log("Darkroom: checker " + checker.width + "x" + checker.height + " " + checker.format + " with " +
                  checker.mipmapCount + " mip levels, texel (8, 0) " + FormatWithAlpha(checker.GetPixel(8, 0)) +
                  ", texel (0, 63) " + FormatWithAlpha(checker.GetPixel(0, 63)));
        try
        {
            sunset.GetPixel(0, 0);
            Debug.Log("Darkroom: the sunset was readable");
        }
        catch (QuarnException e)
        {
            Debug.Log("Darkroom: sunset " + sunset.width + "x" + sunset.height + " " + sunset.format + ": " + e.Message);
        }
        Debug.Log("Darkroom: sky " + sky.width + "x" + sky.height + " " + sky.format + ", up " +
                  FormatWithAlpha(sky.GetPixel(CubemapFace.PositiveY, 1, 2)) + ", down " +
                  FormatWithAlpha(sky.GetPixel(CubemapFace.NegativeY, 3, 0)));
        LightmapData[] lightmaps = LightmapSettings.lightmaps;
        Debug.Log("Darkroom: " + lightmaps.Length + " lightmaps, the first " + Describe(lightmaps[0].lightmap) +
                  ", the second " + Describe(lightmaps[1].lightmap));
    }

    static string Describe(Texture2D texture)
    {
        return texture == null ? "empty" : texture.name + " " + texture.width + "x" + texture.height;
    }

    static string FormatWithAlpha(Color c)
    {
        return "(" + c.r.ToString("0.##") + ", " + c.g.ToString("0.##") + ", " + c.b.ToString("0.##") + ", " +
               c.a.ToString("0.##") + ")";
    }

    static string Format(Color c)
    {
        return "(" + c.r.ToString("0.##") + ", " + c.g.ToString("0.##") + ", " + c.b.ToString("0.##") + ")";
    }

    static string Format(Rect r)
    {
        return "(" + r.x.ToString("0.##") + ", " + r.y.ToString("0.##") + ", " + r.width.ToString("0.##") + ", " +
               r.height.ToString("0.##") + ")";
    }
}
