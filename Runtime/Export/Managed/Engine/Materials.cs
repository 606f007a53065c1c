using System;

namespace QuarnEngine
{
    // How a texture property's coordinates are generated instead of taken from the mesh.
    public enum TexGenMode
    {
        None = 0,
        SphereMap = 1,
        Object = 2,
        EyeLinear = 3,
        CubeReflect = 4,
        CubeNormal = 5,
    }

    public sealed partial class Shader : Object
    {
    }

    public partial class Material : Object
    {
        // A material of a new shader parsed from the shader text.
        public Material(string contents)
        {
            Internal_CreateWithString(this, contents);
        }

        public Material(Shader shader)
        {
            Internal_CreateWithShader(this, shader);
        }

        // A copy of the source's shader and saved values.
        public Material(Material source)
        {
            Internal_CreateWithMaterial(this, source);
        }

        public Color color
        {
            get { return GetColor("_Color"); }
            set { SetColor("_Color", value); }
        }

        public Texture mainTexture
        {
            get { return GetTexture("_MainTex"); }
            set { SetTexture("_MainTex", value); }
        }

        public Vector2 mainTextureOffset
        {
            get { return GetTextureOffset("_MainTex"); }
            set { SetTextureOffset("_MainTex", value); }
        }

        public Vector2 mainTextureScale
        {
            get { return GetTextureScale("_MainTex"); }
            set { SetTextureScale("_MainTex", value); }
        }

        public Vector2 GetTextureOffset(string propertyName)
        {
            Vector2 offset;
            Internal_GetTextureOffset(propertyName, out offset);
            return offset;
        }

        public Vector2 GetTextureScale(string propertyName)
        {
            Vector2 scale;
            Internal_GetTextureScale(propertyName, out scale);
            return scale;
        }

        public Vector2 GetTexturePivot(string propertyName)
        {
            Vector2 pivot;
            Internal_GetTexturePivot(propertyName, out pivot);
            return pivot;
        }

        public string GetTag(string tag, bool searchFallbacks)
        {
            return GetTag(tag, searchFallbacks, "");
        }
    }

    // Values written into a material's properties for one draw. The native block's
    // address is the first field; the finalizer gives the script's reference back.
    public sealed partial class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock()
        {
            InitBlock();
        }

        ~MaterialPropertyBlock()
        {
            DestroyBlock();
        }

        public void AddFloat(string name, float value)
        {
            AddFloat(Shader.PropertyToID(name), value);
        }

        public void AddVector(string name, Vector4 value)
        {
            AddVector(Shader.PropertyToID(name), value);
        }

        public void AddColor(string name, Color value)
        {
            AddColor(Shader.PropertyToID(name), value);
        }

        public void AddMatrix(string name, Matrix4x4 value)
        {
            AddMatrix(Shader.PropertyToID(name), value);
        }
    }
}
