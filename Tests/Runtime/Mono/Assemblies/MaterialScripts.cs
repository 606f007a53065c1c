using System;
using System.Globalization;
using QuarnEngine;

namespace MaterialScripts
{
    // Shaders, materials and property blocks as a game's scripts use them; results come
    // back as text.
    public static class Materials
    {
        public const string TintText = @"Shader ""Test/Tint"" {
            Properties {
                _Color (""Color"", Color) = (1, 0.5, 0.25, 1)
                _Shininess (""Shininess"", Range (0, 1)) = 0.5
                _MainTex (""Base"", 2D) = ""white"" {}
            }
            SubShader { Tags { ""Queue"" = ""Transparent"" } Pass { } Pass { } }
            SubShader { Tags { ""RenderType"" = ""Glass"" } Pass { } } }";

        public static string TintShaderText()
        {
            return TintText;
        }

        static string N(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Rgba(Color c)
        {
            return N(c.r) + "," + N(c.g) + "," + N(c.b) + "," + N(c.a);
        }

        static Matrix4x4 Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = m.m11 = m.m22 = m.m33 = 1;
            return m;
        }

        static bool IsIdentity(Matrix4x4 m)
        {
            Matrix4x4 i = Identity();
            return m.m00 == i.m00 && m.m11 == i.m11 && m.m22 == i.m22 && m.m33 == i.m33 && m.m01 == 0 &&
                   m.m03 == 0 && m.m13 == 0 && m.m30 == 0;
        }

        static string V2(Vector2 v)
        {
            return N(v.x) + "," + N(v.y);
        }

        // The exception class of what the action throws, or "none".
        static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name;
            }
            return "none";
        }

        // A renderer's shared materials, its own copies (made once, stored in their slots),
        // the array setters and their null arrays, and draws of slots it has and has not.
        public static string RendererMaterials()
        {
            GameObject owner = new GameObject("renderer owner");
            Renderer renderer = (Renderer)owner.AddComponent("MeshRenderer");
            Material a = new Material(TintText);
            a.name = "A";
            Material b = new Material(TintText);
            b.name = "B";
            string text = renderer.sharedMaterials.Length + " " + (renderer.sharedMaterial == null);
            renderer.sharedMaterial = a;
            text += " " + renderer.sharedMaterials.Length + " " + renderer.sharedMaterial.name;
            Material own = renderer.material;
            text += " " + own.name + " " + (renderer.material == own) + " " + (renderer.sharedMaterial == own);
            renderer.sharedMaterials = new Material[] { b, null, a };
            Material[] shared = renderer.sharedMaterials;
            text += " " + shared.Length + " " + shared[0].name + " " + (shared[1] == null) + " " + shared[2].name;
            Material[] copies = renderer.materials;
            text += " " + copies[0].name + " " + copies[2].name + " " + (renderer.sharedMaterials[2] == copies[2]);
            renderer.material = b;
            text += " " + (renderer.sharedMaterial == b);
            text += " " + Catch(() => renderer.sharedMaterials = null) + " " + Catch(() => renderer.materials = null) +
                    " " + renderer.sharedMaterials.Length;
            text += " " + Catch(() => renderer.Render(0)) + " " + Catch(() => renderer.Render(3)) + " " +
                    Catch(() => renderer.Render(-1));
            // Without slots the own material is a copy of the built-in default material, which
            // this test folder lacks: no copy, and no empty slot is added.
            renderer.sharedMaterials = new Material[0];
            Material fallback = renderer.material;
            text += " " + renderer.sharedMaterials.Length + " " + (fallback != null ? fallback.name : "null");
            QuarnEngine.Object.DestroyImmediate(owner);
            text += " " + Catch(() => renderer.Render(0));
            foreach (Material material in new Material[] { a, b, own, copies[0], copies[2] })
                QuarnEngine.Object.DestroyImmediate(material);
            return text;
        }

        // Ids of a short name, a 300-character name and a name with a non-ASCII character,
        // each asked twice; then what a null name does.
        public static string PropertyIds()
        {
            string longName = "_" + new string('x', 299);
            string wide = "_Farbe\u00e4";
            int[] ids = {
                Shader.PropertyToID("_Color"), Shader.PropertyToID(longName), Shader.PropertyToID(wide),
                Shader.PropertyToID("_Color"), Shader.PropertyToID(longName), Shader.PropertyToID(wide),
            };
            Material material = new Material(TintText);
            return string.Join(",", Array.ConvertAll(ids, id => id.ToString())) + " | null " +
                   Catch(() => Shader.PropertyToID(null)) + " " + Catch(() => material.SetFloat(null, 1)) + " " +
                   Catch(() => material.GetColor(null)) + " " + Catch(() => Shader.SetGlobalFloat(null, 1));
        }

        // Values set and read back through a material made from text.
        public static string Values()
        {
            Material material = new Material(TintText);
            string text = material.shader.name + " passes " + material.passCount + " queue " + material.renderQueue +
                          " shader queue " + material.shader.renderQueue;
            text += " | color " + Rgba(material.color) + " shininess " + N(material.GetFloat("_Shininess"));
            material.color = new Color(0, 1, 0, 0.5f);
            material.SetFloat("_Shininess", 0.75f);
            material.SetFloat("_Undeclared", 3);
            text += " set " + Rgba(material.GetColor("_Color")) + " " + N(material.GetFloat("_Shininess")) + " " +
                    N(material.GetFloat("_Undeclared")) + " has " + material.HasProperty("_Undeclared") + " " +
                    material.HasProperty("_Missing") + " absent " + N(material.GetFloat("_Missing")) + " " +
                    Rgba(material.GetColor("_Missing"));
            text += " | matrix absent " + IsIdentity(material.GetMatrix("_Missing"));
            Matrix4x4 m = Identity();
            m.m03 = 5;
            material.SetMatrix("_Warp", m);
            text += " set " + N(material.GetMatrix("_Warp").m03);
            text += " | offset " + V2(material.mainTextureOffset) + " scale " + V2(material.mainTextureScale) +
                    " pivot " + V2(material.GetTexturePivot("_MainTex"));
            material.mainTextureOffset = new Vector2(0.25f, 0.5f);
            material.mainTextureScale = new Vector2(2, 3);
            text += " set " + V2(material.mainTextureOffset) + " " + V2(material.mainTextureScale) + " absent " +
                    V2(material.GetTextureScale("_Missing"));
            Texture2D texture = new Texture2D(4, 4);
            material.mainTexture = texture;
            text += " | texture " + (material.mainTexture == texture);
            material.SetTexture("_MainTex", null);
            text += " cleared " + (material.mainTexture == null);
            material.renderQueue = 3000;
            text += " | queue " + material.renderQueue;
            text += " | tag " + material.GetTag("RenderType", true, "none") + " " +
                    material.GetTag("RenderType", false, "none") + " " + material.GetTag("Queue", false);
            return text;
        }

        public static Material Tinted()
        {
            return new Material(TintText);
        }

        // Lerp between two materials at t, then what null arguments do.
        public static string Lerp(float t)
        {
            Material start = new Material(TintText);
            Material end = new Material(TintText);
            start.SetFloat("_Shininess", 0);
            end.SetFloat("_Shininess", 1);
            start.color = new Color(0, 0, 0, 0);
            end.color = new Color(1, 1, 1, 1);
            Material material = new Material(TintText);
            material.Lerp(start, end, t);
            return N(material.GetFloat("_Shininess")) + " " + Rgba(material.color);
        }

        public static string LerpNulls()
        {
            Material material = new Material(TintText);
            return Catch(() => material.Lerp(material, null, 0.5f)) + " " + Catch(() => material.Lerp(null, material, 0.5f));
        }

        // Materials made from a shader, from another material and from no text (the error
        // shader's two passes); copied
        // properties.
        public static string Creation()
        {
            Material original = new Material(TintText);
            original.SetFloat("_Shininess", 0.125f);
            Material fromShader = new Material(original.shader);
            Material copy = new Material(original);
            Material empty = new Material((string)null);
            string text = fromShader.shader.name + " " + N(fromShader.GetFloat("_Shininess")) + " | copy " +
                          copy.name + " " + N(copy.GetFloat("_Shininess")) + " | empty " + empty.passCount;
            fromShader.CopyPropertiesFromMaterial(original);
            text += " | copied " + N(fromShader.GetFloat("_Shininess"));
            text += " | null " + Catch(() => new Material((Shader)null)) + " " + Catch(() => new Material((Material)null)) +
                    " " + Catch(() => fromShader.CopyPropertiesFromMaterial(null));
            return text;
        }

        public static void SetQueue(Material material, int queue)
        {
            material.renderQueue = queue;
        }

        public static string SetPass(Material material, int pass)
        {
            return material.SetPass(pass).ToString();
        }

        // Finding shaders, limits, keywords and static values.
        public static string Shaders(string name)
        {
            Shader shader = Shader.Find(name);
            string text = "find " + (shader != null ? shader.name : "null") + " " + (Shader.Find("Nope") == null);
            if (shader == null)
                return text;
            text += " | supported " + shader.isSupported + " lod " + shader.maximumLOD + " global " +
                    Shader.globalMaximumLOD;
            shader.maximumLOD = 200;
            Shader.globalMaximumLOD = 300;
            text += " set " + shader.maximumLOD + " " + Shader.globalMaximumLOD;
            shader.SetStaticFloat("_Shininess", 0.25f);
            shader.SetStaticColor("_Color", new Color(0, 0, 1, 1));
            text += " | static " + N(shader.GetStaticFloat("_Shininess")) + " " +
                    Rgba(shader.GetStaticColor("_Color"));
            Texture2D texture = new Texture2D(2, 2);
            shader.SetStaticTexture("_MainTex", texture);
            text += " texture " + (shader.GetStaticTexture("_MainTex") == texture);
            return text;
        }

        public static void Globals(Texture2D texture)
        {
            Shader.SetGlobalFloat("_GlobalFloat", 2.5f);
            Shader.SetGlobalColor("_GlobalColor", new Color(0.25f, 0.5f, 0.75f, 1));
            Matrix4x4 m = Identity();
            m.m13 = 7;
            Shader.SetGlobalMatrix("_GlobalMatrix", m);
            Shader.SetGlobalTexture("_GlobalTex", texture);
            Shader.SetGlobalTexGenMode("_NoSuchGlobalTex", TexGenMode.CubeReflect);
            Shader.SetGlobalTextureMatrixName("_OtherGlobalTex", "_GlobalMatrix");
            Shader.EnableKeyword("TEST_KEYWORD_ON");
            Shader.EnableKeyword("TEST_KEYWORD_OFF");
            Shader.DisableKeyword("TEST_KEYWORD_OFF");
        }

        public static string GlobalNullTexture()
        {
            return Catch(() => Shader.SetGlobalTexture("_GlobalTex", null));
        }

        // A block filled with the given records: f float, v vector, c colour, m matrix,
        // x Clear.
        public static MaterialPropertyBlock Block(string records)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            int index = 0;
            foreach (char record in records)
            {
                string name = "_P" + index++;
                switch (record)
                {
                case 'f': block.AddFloat(name, index); break;
                case 'v': block.AddVector(name, new Vector4(index, 0, 0, 1)); break;
                case 'c': block.AddColor(name, new Color(index, 0, 0, 1)); break;
                case 'm': block.AddMatrix(name, Identity()); break;
                case 'x': block.Clear(); break;
                }
            }
            return block;
        }

        public static string DestroyedBlock()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.DestroyBlock();
            block.DestroyBlock();
            return Catch(() => block.AddFloat("_A", 1)) + " " + Catch(() => block.Clear());
        }
    }
}

// The script of a shader's ScriptPass: the engine hands it the material being drawn and
// the renderer in its first two fields before each message.
public class GlowPass : ScriptableObject
{
    public Material material;
    public Renderer drawn;
    static string s_Log = "";

    bool OnIsSupported()
    {
        s_Log += "supported;";
        return true;
    }

    bool OnApply()
    {
        s_Log += "apply " + (material != null ? material.name : "none") + " " + (drawn == null) + ";";
        return true;
    }

    void OnCleanup()
    {
        s_Log += "cleanup;";
    }

    public static string TakeLog()
    {
        string log = s_Log;
        s_Log = "";
        return log;
    }
}

// Its first field cannot hold a material.
public class MisfitPass : ScriptableObject
{
    public int count;
    public Material material;

    bool OnApply()
    {
        return true;
    }
}
