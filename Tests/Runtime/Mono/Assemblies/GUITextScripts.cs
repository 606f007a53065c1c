using System;
using System.Globalization;
using QuarnEngine;

namespace GUITextScripts
{
    // GUI texts and textures as a game's scripts drive them; results come back as text.
    public static class Elements
    {
        static string N(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Name(QuarnEngine.Object value)
        {
            return value == null ? "null" : value.name;
        }

        // Anchor and alignment written as given and read back, each value "written:read".
        public static string AnchorAndAlignment(GUIText text, int anchor, int alignment)
        {
            text.anchor = (TextAnchor)anchor;
            text.alignment = (TextAlignment)alignment;
            return (int)text.anchor + " " + (int)text.alignment;
        }

        // Every plain property set to a value of its own, then read back in one line.
        public static string Properties(GUIText text)
        {
            text.text = "\u0142\u20ac A";
            text.lineSpacing = 1.5f;
            text.tabSize = 7.25f;
            text.pixelOffset = new Vector2(0.4f, -3);
            string first = text.text + "|" + N(text.lineSpacing) + "|" + N(text.tabSize) + "|" +
                           N(text.pixelOffset.x) + "," + N(text.pixelOffset.y);
            text.text = null;
            return first + "|" + text.text.Length;
        }

        // The material twice: the names and whether both reads gave the same object.
        public static string MaterialTwice(GUIText text)
        {
            Material first = text.material;
            Material second = text.material;
            return Name(first) + "|" + Name(second) + "|" + (first == second);
        }

        public static string SetMaterialAndFont(GUIText text, Material material, Font font)
        {
            text.material = material;
            text.font = font;
            return Name(text.font);
        }

        // The texture element's colour, texture and inset set and read back.
        public static string Texture(GUITexture element, Texture texture)
        {
            element.color = new Color(1, 0.25f, 0, 0.75f);
            element.texture = texture;
            element.pixelInset = new Rect(10, 20, 64, -32);
            Color c = element.color;
            Rect r = element.pixelInset;
            string result = N(c.r) + "," + N(c.g) + "," + N(c.b) + "," + N(c.a) + "|" + Name(element.texture) + "|" +
                            N(r.x) + "," + N(r.y) + "," + N(r.width) + "," + N(r.height);
            element.texture = null;
            return result + "|" + Name(element.texture);
        }

        // The exception a property read on a destroyed text throws.
        public static string ReadDestroyed(GUIText text)
        {
            QuarnEngine.Object.DestroyImmediate(text);
            try
            {
                return text.text;
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
