using System;
using System.IO;
using QuarnEngine;

// Tells in "Awake" what each texture its field refers to holds: size, format, mip count
// and two texels as bytes, or the exception of a texture whose pixels stay on the device;
// then the same for the PNG file "Strip.png" of the data folder, loaded by the script.
public class TextureReporter : MonoBehaviour
{
    public Texture2D[] textures;

    void Awake()
    {
        foreach (Texture2D texture in textures)
        {
            string text = "TextureReporter: " + texture.name + " " + Describe(texture);
            try
            {
                text += " texels " + Bytes(texture.GetPixel(0, 0)) + " " + Bytes(texture.GetPixel(3, 1));
            }
            catch (Exception exception)
            {
                text += " refused: " + exception.Message;
            }
            Debug.Log(text);
        }

        Texture2D loaded = new Texture2D(1, 1);
        bool done = loaded.LoadImage(File.ReadAllBytes(Path.Combine(Application.dataPath, "Strip.png")));
        Debug.Log("TextureReporter: file " + done + " " + Describe(loaded) + " texels " + Bytes(loaded.GetPixel(0, 0)) +
                  " " + Bytes(loaded.GetPixel(3, 1)));

        Texture2D copy = new Texture2D(1, 1);
        copy.LoadImage(textures[0].EncodeToPNG());
        Debug.Log("TextureReporter: copy " + Describe(copy) + " texels " + Bytes(copy.GetPixel(2, 0)));
    }

    static string Describe(Texture2D texture)
    {
        return texture.width + "x" + texture.height + " " + texture.format + " mips " + texture.mipmapCount;
    }

    static string Bytes(Color c)
    {
        return "(" + Byte(c.r) + "," + Byte(c.g) + "," + Byte(c.b) + "," + Byte(c.a) + ")";
    }

    static int Byte(float value)
    {
        return (int)Math.Round(value * 255);
    }
}
