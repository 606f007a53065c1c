using System;
using System.Globalization;
using QuarnEngine;

namespace TextureScripts
{
    // Textures as a game's scripts make and read them; results come back as text.
    public static class Textures
    {
        static string N(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Rgba(Color c)
        {
            return N(c.r) + "," + N(c.g) + "," + N(c.b) + "," + N(c.a);
        }

        // "<exception class>: <message>" of what the action throws, or "none".
        static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + ": " + exception.Message;
            }
            return "none";
        }

        static readonly Color Red = new Color(1, 0, 0, 1);
        static readonly Color Green = new Color(0, 1, 0, 1);
        static readonly Color Blue = new Color(0, 0, 1, 1);
        static readonly Color White = new Color(1, 1, 1, 1);
        static readonly Color Black = new Color(0, 0, 0, 1);

        // A 4 x 2 texture: red, green, blue, white on row 0, black on row 1.
        public static Texture2D MakeStrip()
        {
            Texture2D texture = new Texture2D(4, 2);
            texture.SetPixels(new Color[] { Red, Green, Blue, White, Black, Black, Black, Black });
            texture.Apply();
            return texture;
        }

        public static string Images()
        {
            Texture2D texture = MakeStrip();
            Vector2 texel = texture.texelSize;
            string text = "size " + texture.width + "x" + texture.height + " " + texture.format + " mips " +
                          texture.mipmapCount + " texel " + N(texel.x) + "," + N(texel.y);
            text += " | get " + Rgba(texture.GetPixel(1, 0)) + " repeat " + Rgba(texture.GetPixel(5, 0));
            texture.wrapMode = TextureWrapMode.Clamp;
            text += " clamp " + Rgba(texture.GetPixel(5, 0)) + " " + Rgba(texture.GetPixel(-1, 3));
            text += " bilinear " + Rgba(texture.GetPixelBilinear(0.125f, 0));
            texture.SetPixel(3, 1, Blue);
            text += " set " + Rgba(texture.GetPixels(0, 0, 4, 2)[7]);
            text += " | block " + texture.GetPixels(0, 0, 4, 2, 0).Length + " " + Rgba(texture.GetPixels(1, 0, 2, 1)[0]) +
                    " level1 " + texture.GetPixels(1).Length + " level2 " + texture.GetPixels(2).Length;
            text += " negative " + texture.GetPixels(0, 0, -1, 2, 0).Length + " over " + texture.GetPixels(0, 0, 5, 1, 0).Length +
                    " huge " + texture.GetPixels(0, 0, 100000, 100000, 0).Length + " wrapped " +
                    texture.GetPixels(0, 0, 65536, 65536, 0).Length;
            texture.filterMode = FilterMode.Point;
            texture.anisoLevel = 3;
            texture.mipMapBias = 0.5f;
            text += " | " + texture.filterMode + " " + texture.anisoLevel + " " + N(texture.mipMapBias) + " " + texture.wrapMode;
            Texture.masterTextureLimit = 1;
            Texture.anisotropicFiltering = 2;
            text += " limit " + Texture.masterTextureLimit + " aniso " + Texture.anisotropicFiltering;
            Texture.masterTextureLimit = 0;
            Texture.anisotropicFiltering = 1;
            return text;
        }

        public static string Sizes()
        {
            Texture2D texture = new Texture2D(4, 4, TextureFormat.RGB24, false);
            string text = texture.format + " " + texture.mipmapCount;
            text += " | " + texture.Resize(8, 2) + " " + texture.width + "x" + texture.height + " " + texture.format;
            text += " " + texture.Resize(4, 4, TextureFormat.DXT1, false) + " " + texture.width + " " + texture.format;
            text += " " + texture.Resize(16, 16, TextureFormat.Alpha8, true) + " " + texture.format + " " + texture.mipmapCount;
            text += " | " + Catch(() => new Texture2D(20000, 4));
            text += " | " + Catch(() => new Texture2D(4, 4, (TextureFormat)77, false));
            return text;
        }

        public static string Encoding()
        {
            byte[] png = MakeStrip().EncodeToPNG();
            Texture2D loaded = new Texture2D(1, 1);
            bool done = loaded.LoadImage(png);
            string text = "png " + (png.Length > 8 && png[1] == (byte)'P') + " " + done + " " + loaded.width + "x" +
                          loaded.height + " " + loaded.format + " " + Rgba(loaded.GetPixel(2, 0)) + " " +
                          Rgba(loaded.GetPixel(0, 1));
            Texture2D broken = new Texture2D(2, 2);
            text += " | junk " + broken.LoadImage(new byte[] { 1, 2, 3 }) + " " + broken.width + "x" + broken.height + " " +
                    broken.format;
            Texture2D compressed = new Texture2D(4, 4, TextureFormat.DXT5, false);
            compressed.LoadImage(png);
            text += " | dxt " + compressed.format + " " + compressed.width + "x" + compressed.height;
            return text;
        }

        public static string Atlas(Texture2D locked)
        {
            Texture2D atlas = new Texture2D(1, 1);
            Rect[] rects = atlas.PackTextures(new Texture2D[] { MakeStrip(), locked, null, MakeStrip() }, 0, 64);
            string text = rects.Length + " " + atlas.width + "x" + atlas.height;
            foreach (Rect rect in rects)
                text += " (" + N(rect.x) + "," + N(rect.y) + "," + N(rect.width) + "," + N(rect.height) + ")";
            text += " " + Rgba(atlas.GetPixel(0, 0));
            return text;
        }

        // Every Texture2D call on a texture whose pixels live on the device only.
        public static string NotReadable(Texture2D locked, Cubemap lockedCube)
        {
            string text = Catch(() => locked.SetPixel(0, 0, Red));
            text += " | " + Catch(() => locked.GetPixel(0, 0)).Length;
            text += " " + Catch(() => locked.GetPixelBilinear(0, 0)).Length;
            text += " " + Catch(() => locked.GetPixels()).Length;
            text += " " + Catch(() => locked.SetPixels(new Color[16])).Length;
            text += " " + Catch(() => locked.Apply()).Length;
            text += " " + Catch(() => locked.Resize(2, 2)).Length;
            text += " " + Catch(() => locked.ReadPixels(new Rect(0, 0, 1, 1), 0, 0)).Length;
            text += " " + Catch(() => locked.EncodeToPNG()).Length;
            text += " | unchecked " + Catch(() => locked.Compress(false)) + " " + Catch(() => lockedCube.SetPixel(CubemapFace.PositiveX, 0, 0, Red));
            text += " " + Catch(() => locked.Resize(8, 8, TextureFormat.ARGB32, false)) + " " + locked.width;
            Texture2D gone = new Texture2D(2, 2);
            DestroyNow(gone);
            text += " | gone " + Catch(() => gone.GetPixel(0, 0)) + " " + Catch(() => gone.LoadImage(new byte[1]));
            return text;
        }

        // Reads the level's list twice, sets a new one (a texture, none, a destroyed texture
        // and the first entry read), then tries a null list and a null entry.
        public static string Lightmaps(Texture2D first)
        {
            LightmapData[] read = LightmapSettings.lightmaps;
            LightmapData[] again = LightmapSettings.lightmaps;
            string text = read.Length + " " + (read[0].lightmap == first) + " " + (read[1].lightmap == null) + " " +
                          ReferenceEquals(read[0], again[0]) + " " + (again[0].lightmap == first);
            Texture2D made = new Texture2D(2, 2);
            Texture2D gone = new Texture2D(2, 2);
            LightmapData withMade = new LightmapData();
            withMade.lightmap = made;
            LightmapData withGone = new LightmapData();
            withGone.lightmap = gone;
            DestroyNow(gone);
            LightmapSettings.lightmaps = new LightmapData[] { withMade, new LightmapData(), withGone, read[0] };
            // Changing an object afterwards leaves the list alone.
            withMade.lightmap = first;
            LightmapData[] set = LightmapSettings.lightmaps;
            text += " | " + set.Length + " " + (set[0].lightmap == made) + " " + (set[1].lightmap == null) + " " +
                    (set[2].lightmap == null) + " " + (set[3].lightmap == first);
            text += " | " + Catch(() => LightmapSettings.lightmaps = null) + " " +
                    Catch(() => LightmapSettings.lightmaps = new LightmapData[] { withMade, null }) + " " +
                    LightmapSettings.lightmaps.Length;
            return text;
        }

        // Read and set while the level has no lightmap settings.
        public static string LightmapsWithoutSettings()
        {
            LightmapData[] read = LightmapSettings.lightmaps;
            string text = read == null ? "null" : read.Length.ToString();
            LightmapSettings.lightmaps = new LightmapData[] { new LightmapData() };
            text += " " + LightmapSettings.lightmaps.Length + " " + Catch(() => LightmapSettings.lightmaps = null);
            return text;
        }

        static void DestroyNow(QuarnEngine.Object target)
        {
            QuarnEngine.Object.DestroyImmediate(target, false);
        }

        public static string Cubemaps()
        {
            Cubemap cube = new Cubemap(4, TextureFormat.ARGB32, true);
            string text = cube.format + " " + cube.width + "x" + cube.height;
            cube.SetPixels(new Color[] { Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red }, CubemapFace.NegativeZ);
            cube.SetPixel(CubemapFace.NegativeZ, 1, 2, Green);
            text += " | " + Rgba(cube.GetPixel(CubemapFace.NegativeZ, 1, 2)) + " " + Rgba(cube.GetPixel(CubemapFace.NegativeZ, 2, 2)) +
                    " " + Rgba(cube.GetPixels(CubemapFace.NegativeZ)[2 * 4 + 1]);
            text += " | levels " + cube.GetPixels(CubemapFace.PositiveX, 0).Length + " " + cube.GetPixels(CubemapFace.PositiveX, 1).Length +
                    " " + cube.GetPixels(CubemapFace.PositiveX, 2).Length + " " + cube.GetPixels(CubemapFace.PositiveX, 3).Length + " " +
                    cube.GetPixels(CubemapFace.PositiveX, -1).Length + " " + cube.GetPixels(CubemapFace.PositiveX, 40).Length;
            cube.SetPixels(new Color[4], CubemapFace.PositiveX, 40);
            cube.Apply(false);
            text += " | " + Catch(() => new Cubemap(3, TextureFormat.ARGB32, false));
            return text;
        }

        public static string RenderTextures()
        {
            RenderTexture texture = new RenderTexture(64, 32, 8);
            string text = texture.width + "x" + texture.height + " depth " + texture.depth;
            texture.depth = 32;
            text += " " + texture.depth;
            texture.depth = 0;
            text += " " + texture.depth;
            texture.depth = 24;
            texture.isPowerOfTwo = false;
            texture.useMipMap = false;
            text += " " + texture.format + " " + texture.isPowerOfTwo + " " + texture.isCubemap + " " + texture.useMipMap;
            text += " | created " + texture.IsCreated() + " " + texture.Create() + " " + texture.IsCreated();
            texture.width = 128;
            texture.format = RenderTextureFormat.Depth;
            text += " " + texture.width + " " + texture.format;
            Vector2 offset = texture.GetTexelOffset();
            text += " offset " + N(offset.x) + "," + N(offset.y);
            RenderTexture.active = texture;
            text += " | active " + (RenderTexture.active == texture);
            RenderTexture.active = null;
            text += " " + (RenderTexture.active == null) + " enabled " + RenderTexture.enabled;
            texture.Release();
            text += " released " + texture.IsCreated();
            RenderTexture temporary = RenderTexture.GetTemporary(16, 8, 16);
            text += " | temporary " + temporary.width + "x" + temporary.height + " " + temporary.depth + " " + temporary.format;
            RenderTexture.ReleaseTemporary(temporary);
            RenderTexture again = RenderTexture.GetTemporary(16, 8, 12);
            text += " same " + (again == temporary);
            RenderTexture.ReleaseTemporary(again);
            DestroyNow(texture);
            offset = texture.GetTexelOffset();
            text += " | destroyed offset " + N(offset.x) + "," + N(offset.y) + " " + Catch(() => texture.Create());
            return text;
        }

        // A 32 x 16 render texture cleared to red with a blue quad over its lower left
        // quarter, read back while it is the target.
        public static string DrawIntoRenderTexture()
        {
            RenderTexture target = new RenderTexture(32, 16, 0);
            RenderTexture.active = target;
            GL.Clear(false, true, new Color(1, 0, 0, 1));
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.QUADS);
            GL.Color(new Color(0, 0, 1, 1));
            GL.Vertex3(0, 0, 0);
            GL.Vertex3(0.5f, 0, 0);
            GL.Vertex3(0.5f, 0.5f, 0);
            GL.Vertex3(0, 0.5f, 0);
            GL.End();
            GL.PopMatrix();
            Texture2D copy = new Texture2D(32, 16, TextureFormat.RGB24, false);
            copy.ReadPixels(new Rect(0, 0, 32, 16), 0, 0, false);
            RenderTexture.active = null;
            string text = Rgba(copy.GetPixel(2, 2)) + " " + Rgba(copy.GetPixel(15, 7)) + " " + Rgba(copy.GetPixel(16, 7)) +
                          " " + Rgba(copy.GetPixel(2, 8)) + " " + Rgba(copy.GetPixel(31, 15));
            target.Release();
            return text;
        }

        // The 4 x 2 strip drawn through the material onto a render texture of its size, read
        // back: the strip's pixels, then the copy's.
        public static string DrawThrough(Material material)
        {
            Texture2D source = MakeStrip();
            source.filterMode = FilterMode.Point;
            RenderTexture target = new RenderTexture(4, 2, 0);
            RenderTexture.active = target;
            GL.Clear(false, true, new Color(0, 0, 0, 0));
            material.mainTexture = source;
            GL.PushMatrix();
            GL.LoadOrtho();
            material.SetPass(0);
            GL.Begin(GL.QUADS);
            GL.TexCoord2(0, 0);
            GL.Vertex3(0, 0, 0);
            GL.TexCoord2(1, 0);
            GL.Vertex3(1, 0, 0);
            GL.TexCoord2(1, 1);
            GL.Vertex3(1, 1, 0);
            GL.TexCoord2(0, 1);
            GL.Vertex3(0, 1, 0);
            GL.End();
            GL.PopMatrix();
            Texture2D copy = new Texture2D(4, 2);
            copy.ReadPixels(new Rect(0, 0, 4, 2), 0, 0, false);
            RenderTexture.active = null;
            target.Release();
            return string.Join(" ", Array.ConvertAll(source.GetPixels(), Rgba)) + " | " +
                   string.Join(" ", Array.ConvertAll(copy.GetPixels(), Rgba));
        }

        // The screen cleared to green, then read from a rectangle given in fractions.
        // A movie texture driven through its calls: play, pause, stop, and the loop flag.
        public static string Movies(MovieTexture movie)
        {
            string result = "ready " + movie.isReadyToPlay + " loop " + movie.loop + " clip " +
                            (movie.audioClip == null ? "none" : movie.audioClip.name);
            movie.Play();
            result += " | play " + movie.isPlaying;
            movie.Pause();
            result += " pause " + movie.isPlaying;
            movie.Play();
            movie.Stop();
            result += " stop " + movie.isPlaying;
            movie.loop = true;
            return result + " | loop " + movie.loop;
        }

        // Rectangles and destinations at the ends of the float and int ranges read nothing
        // into a cleared texture: the four corners stay as they were.
        public static string ReadScreenAtRangeEnds()
        {
            GL.Clear(true, true, new Color(0, 1, 0, 1));
            Texture2D texture = new Texture2D(16, 16, TextureFormat.RGB24, false);
            texture.SetPixels(new Color[256]);
            texture.ReadPixels(new Rect(float.MinValue, float.MinValue, float.MaxValue, float.MaxValue), 0, 0, false);
            texture.ReadPixels(new Rect(float.NaN, float.NaN, float.NaN, float.NaN), 0, 0, false);
            texture.ReadPixels(new Rect(float.NegativeInfinity, 0, float.PositiveInfinity, 16), 0, 0, false);
            texture.ReadPixels(new Rect(0, 0, 16, 16), int.MinValue, int.MinValue, false);
            texture.ReadPixels(new Rect(0, 0, 16, 16), int.MaxValue, int.MaxValue, false);
            texture.ReadPixels(new Rect(int.MinValue, int.MinValue, 16, 16), int.MaxValue, 0, false);
            return Rgba(texture.GetPixel(0, 0)) + " " + Rgba(texture.GetPixel(15, 0)) + " " + Rgba(texture.GetPixel(0, 15)) +
                   " " + Rgba(texture.GetPixel(15, 15));
        }

        public static string ReadScreen()
        {
            GL.Clear(true, true, new Color(0, 1, 0, 1));
            Texture2D texture = new Texture2D(16, 16, TextureFormat.RGB24, false);
            texture.SetPixels(new Color[256]);
            texture.ReadPixels(new Rect(0.9f, 0.9f, 10.7f, 10.7f), 2, 3, false);
            return Rgba(texture.GetPixel(2, 3)) + " " + Rgba(texture.GetPixel(11, 12)) + " " + Rgba(texture.GetPixel(12, 12)) +
                   " " + Rgba(texture.GetPixel(1, 3));
        }
    }
}
