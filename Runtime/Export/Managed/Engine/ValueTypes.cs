using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Engine value types. Each has the field order and widths of its engine twin, so that
    // values cross the script boundary as plain memory.

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        public float x;
        public float y;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Vector4(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }
    }

    // An axis-aligned box by its centre and its extents (half its size).
    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds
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
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }
    }

    // Components from 0 to 1.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }
    }

    // Components from 0 to 255, one byte each.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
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
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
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
    }

    // Column-major: element (row r, column c) is field m<r><c>, at index r + 4c.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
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
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        public int width;
        public int height;
        public int refreshRate;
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
    }

    // A named download cache; expires is in seconds since 1970.
    [StructLayout(LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }
}
