namespace QuarnEngine
{
    // The engine's texture format numbers.
    public enum TextureFormat
    {
        Alpha8 = 1,
        ARGB4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
        RGB565 = 7,
        DXT1 = 10,
        DXT5 = 12,
    }

    public enum FilterMode
    {
        Point = 0,
        Bilinear = 1,
        Trilinear = 2,
    }

    public enum TextureWrapMode
    {
        Repeat = 0,
        Clamp = 1,
    }

    // The faces in the device's order.
    public enum CubemapFace
    {
        PositiveX = 0,
        NegativeX = 1,
        PositiveY = 2,
        NegativeY = 3,
        PositiveZ = 4,
        NegativeZ = 5,
    }

    public partial class Texture : Object
    {
        public virtual int width
        {
            get { return Internal_GetWidth(this); }
            set { throw new System.Exception("not implemented"); }
        }

        public virtual int height
        {
            get { return Internal_GetHeight(this); }
            set { throw new System.Exception("not implemented"); }
        }

        // 1 / width and 1 / height of the texture the device samples.
        public Vector2 texelSize
        {
            get
            {
                Vector2 size;
                Internal_GetTexelSize(this, out size);
                return size;
            }
        }
    }

    public sealed partial class Texture2D : Texture
    {
        // An ARGB32 texture with mip maps.
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, TextureFormat.ARGB32, true);
        }

        public Texture2D(int width, int height, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap);
        }

        public void SetPixels(Color[] colors)
        {
            SetPixels(colors, 0);
        }

        // The whole mip level.
        public void SetPixels(Color[] colors, int miplevel)
        {
            int levelWidth = System.Math.Max(width >> miplevel, 1);
            int levelHeight = System.Math.Max(height >> miplevel, 1);
            SetPixels(0, 0, levelWidth, levelHeight, colors, miplevel);
        }

        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors)
        {
            SetPixels(x, y, blockWidth, blockHeight, colors, 0);
        }

        public Color[] GetPixels()
        {
            return GetPixels(0);
        }

        // The whole mip level.
        public Color[] GetPixels(int miplevel)
        {
            int levelWidth = System.Math.Max(width >> miplevel, 1);
            int levelHeight = System.Math.Max(height >> miplevel, 1);
            return GetPixels(0, 0, levelWidth, levelHeight, miplevel);
        }

        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight)
        {
            return GetPixels(x, y, blockWidth, blockHeight, 0);
        }

        public void Apply()
        {
            Apply(true);
        }

        // Keeps the format and the mip-map flag.
        public bool Resize(int width, int height)
        {
            return Internal_ResizeWH(width, height);
        }

        public Rect[] PackTextures(Texture2D[] textures, int padding)
        {
            return PackTextures(textures, padding, 2048);
        }

        public void ReadPixels(Rect source, int destX, int destY)
        {
            ReadPixels(source, destX, destY, true);
        }
    }

    public sealed partial class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, size, format, mipmap);
        }

        public void SetPixels(Color[] colors, CubemapFace face)
        {
            SetPixels(colors, face, 0);
        }

        public Color[] GetPixels(CubemapFace face)
        {
            return GetPixels(face, 0);
        }

        public void Apply()
        {
            Apply(true);
        }
    }

    // A texture showing a movie stored with it; its sound plays through audioClip.
    public sealed partial class MovieTexture : Texture
    {
    }

    public sealed partial class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
        }

        public RenderTexture(int width, int height, int depth)
            : this(width, height, depth, RenderTextureFormat.ARGB32)
        {
        }

        public override int width
        {
            get { return Internal_GetWidth(this); }
            set { Internal_SetWidth(this, value); }
        }

        public override int height
        {
            get { return Internal_GetHeight(this); }
            set { Internal_SetHeight(this, value); }
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer)
        {
            return GetTemporary(width, height, depthBuffer, RenderTextureFormat.ARGB32);
        }

        public static RenderTexture GetTemporary(int width, int height)
        {
            return GetTemporary(width, height, 0, RenderTextureFormat.ARGB32);
        }

        // Half a texel where the device samples texel corners, else (0, 0).
        public Vector2 GetTexelOffset()
        {
            Vector2 offset;
            Internal_GetTexelOffset(this, out offset);
            return offset;
        }
    }
}
