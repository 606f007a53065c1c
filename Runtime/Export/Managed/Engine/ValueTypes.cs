using System.Runtime.InteropServices;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Engine value types. Each has the field order and widths of its engine twin, so that
    // values cross the script boundary as plain memory.

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2
    {
        public float x;
        public float y;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Of(format, x, y);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3
    {
        public float x;
        public float y;
        public float z;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Of(format, x, y, z);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector4
    {
        public float x;
        public float y;
        public float z;
        public float w;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector4(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Of(format, x, y, z, w);
        }
    }

    // An axis-aligned box by its centre and its extents (half its size).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Bounds
    {
        Vector3 m_Center;
        Vector3 m_Extents;

        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = new Vector3(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
        }

        public Vector3 center
        {
            get { return m_Center; }
            set { m_Center = value; }
        }

        public Vector3 extents
        {
            get { return m_Extents; }
            set { m_Extents = value; }
        }

        public Vector3 size
        {
            get { return new Vector3(m_Extents.x * 2f, m_Extents.y * 2f, m_Extents.z * 2f); }
            set { m_Extents = new Vector3(value.x * 0.5f, value.y * 0.5f, value.z * 0.5f); }
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return "Center: " + m_Center.ToString(format) + ", Extents: " + m_Extents.ToString(format);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Of(format, x, y, z, w);
        }
    }

    // Components from 0 to 1.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public override string ToString()
        {
            return ToString("F3");
        }

        public string ToString(string format)
        {
            return "RGBA" + ValueText.Of(format, r, g, b, a);
        }
    }

    // Components from 0 to 255, one byte each.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public override string ToString()
        {
            return ToString("D");
        }

        public string ToString(string format)
        {
            return "RGBA" + ValueText.Of(format, r, g, b, a);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Rect
    {
        public float x;
        public float y;
        public float width;
        public float height;

        public Rect(float x, float y, float width, float height)
        {
            this.x = x;
            this.y = y;
            this.width = width;
            this.height = height;
        }

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("x", x, format),
                                   ValueText.Field("y", y, format),
                                   ValueText.Field("width", width, format),
                                   ValueText.Field("height", height, format));
        }
    }

    // Column-major: element (row r, column c) is field m<r><c>, at index r + 4c.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Matrix4x4
    {
        public float m00;
        public float m10;
        public float m20;
        public float m30;
        public float m01;
        public float m11;
        public float m21;
        public float m31;
        public float m02;
        public float m12;
        public float m22;
        public float m32;
        public float m03;
        public float m13;
        public float m23;
        public float m33;

        public override string ToString()
        {
            return ToString("F5");
        }

        public string ToString(string format)
        {
            // One row per line, its columns separated by tabs.
            return ValueText.Numbers("\t", format, m00, m01, m02, m03) + "\n" +
                   ValueText.Numbers("\t", format, m10, m11, m12, m13) + "\n" +
                   ValueText.Numbers("\t", format, m20, m21, m22, m23) + "\n" +
                   ValueText.Numbers("\t", format, m30, m31, m32, m33);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        public int width;
        public int height;
        public int refreshRate;

        public override string ToString()
        {
            return ToString("D");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("width", width, format),
                                   ValueText.Field("height", height, format),
                                   ValueText.Field("refreshRate", refreshRate, format));
        }
    }

    // One bit per layer.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct LayerMask
    {
        int m_Mask;

        public int value
        {
            get { return m_Mask; }
            set { m_Mask = value; }
        }

        public static implicit operator int(LayerMask mask)
        {
            return mask.m_Mask;
        }

        public static implicit operator LayerMask(int mask)
        {
            LayerMask result;
            result.m_Mask = mask;
            return result;
        }

        public override string ToString()
        {
            return ToString("D");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("value", m_Mask, format));
        }
    }

    // A key of a float curve.
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        public float time;
        public float value;
        public float inTangent;
        public float outTangent;

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            this.time = time;
            this.value = value;
            this.inTangent = inTangent;
            this.outTangent = outTangent;
        }

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("time", time, format),
                                   ValueText.Field("value", value, format),
                                   ValueText.Field("inTangent", inTangent, format),
                                   ValueText.Field("outTangent", outTangent, format));
        }
    }

    // Up to four bones that move a skinned vertex, with their weights.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float weight0;
        public float weight1;
        public float weight2;
        public float weight3;
        public int boneIndex0;
        public int boneIndex1;
        public int boneIndex2;
        public int boneIndex3;

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("weight0", weight0, format),
                                   ValueText.Field("weight1", weight1, format),
                                   ValueText.Field("weight2", weight2, format),
                                   ValueText.Field("weight3", weight3, format),
                                   ValueText.Field("boneIndex0", boneIndex0),
                                   ValueText.Field("boneIndex1", boneIndex1),
                                   ValueText.Field("boneIndex2", boneIndex2),
                                   ValueText.Field("boneIndex3", boneIndex3));
        }
    }

    // A particle as scripts read and write it: energy is the time left in seconds.
    [StructLayout(LayoutKind.Sequential)]
    public struct Particle
    {
        public Vector3 position;
        public Vector3 velocity;
        public float size;
        public float energy;
        public Color color;

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("position", position.ToString(format)),
                                   ValueText.Field("velocity", velocity.ToString(format)),
                                   ValueText.Field("size", size, format),
                                   ValueText.Field("energy", energy, format),
                                   ValueText.Field("color", color.ToString(format)));
        }
    }

    // A named download cache; expires is in seconds since 1970.
    [StructLayout(LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;

        public override string ToString()
        {
            return ToString("D");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("name", name ?? "Null"),
                                   ValueText.Field("bytesUsed", bytesUsed, format),
                                   ValueText.Field("expires", expires, format));
        }
    }
}
