using System.Runtime.InteropServices;

namespace QuarnEngine
{
    public enum LightType
    {
        Spot = 0,
        Directional = 1,
        Point = 2,
    }

    public enum LightShadows
    {
        None = 0,
        Hard = 1,
        Soft = 2,
    }

    public enum LightRenderMode
    {
        Auto = 0,
        ForcePixel = 1,
        ForceVertex = 2,
    }

    public enum CameraClearFlags
    {
        Skybox = 1,
        Color = 2,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4,
    }

    public enum DepthTextureMode
    {
        None = 0,
        Depth = 1,
        DepthNormals = 2,
    }

    public enum AnisotropicFiltering
    {
        Disable = 0,
        Enable = 1,
        ForceEnable = 2,
    }

    // A plane as a unit normal and the signed distance of the origin; culling planes face
    // into the kept volume.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = Vector3.Normalize(inNormal);
            m_Distance = d;
        }

        // The plane through the point with the given normal.
        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            m_Normal = Vector3.Normalize(inNormal);
            m_Distance = -Vector3.Dot(m_Normal, inPoint);
        }

        // The plane through three points, its normal along (b - a) x (c - a).
        public Plane(Vector3 a, Vector3 b, Vector3 c)
        {
            m_Normal = Vector3.Normalize(Vector3.Cross(b - a, c - a));
            m_Distance = -Vector3.Dot(m_Normal, a);
        }

        public Vector3 normal
        {
            get { return m_Normal; }
            set { m_Normal = value; }
        }

        public float distance
        {
            get { return m_Distance; }
            set { m_Distance = value; }
        }

        public void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint)
        {
            this = new Plane(inNormal, inPoint);
        }

        public void Set3Points(Vector3 a, Vector3 b, Vector3 c)
        {
            this = new Plane(a, b, c);
        }

        // Signed: positive on the side the normal points to.
        public float GetDistanceToPoint(Vector3 inPt)
        {
            return Vector3.Dot(m_Normal, inPt) + m_Distance;
        }

        public bool GetSide(Vector3 inPt)
        {
            return GetDistanceToPoint(inPt) > 0.0F;
        }

        // True when the ray meets the plane ahead of its origin; enter is the distance along
        // the ray to the meeting point (negative when the plane lies behind), 0 for a ray
        // parallel to the plane.
        public bool Raycast(Ray ray, out float enter)
        {
            float along = Vector3.Dot(ray.direction, m_Normal);
            float toPlane = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Mathf.Approximately(along, 0f))
            {
                enter = 0f;
                return false;
            }
            enter = toPlane / along;
            return enter > 0f;
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("normal", m_Normal.ToString(format)),
                                   ValueText.Field("distance", m_Distance, format));
        }
    }

    public sealed partial class RenderSettings
    {
        RenderSettings()
        {
        }
    }

    public sealed partial class QualitySettings
    {
        QualitySettings()
        {
        }
    }

    public sealed partial class Screen
    {
        Screen()
        {
        }

        public static void SetResolution(int width, int height, bool fullscreen)
        {
            SetResolution(width, height, fullscreen, 0);
        }
    }

    public sealed partial class Graphics
    {
        Graphics()
        {
        }
    }

    // Frustum planes and box tests for scripts.
    public sealed partial class GeometryUtility
    {
        GeometryUtility()
        {
        }

        public static Plane[] CalculateFrustumPlanes(Camera camera)
        {
            return CalculateFrustumPlanes(Multiply(camera.projectionMatrix, camera.worldToCameraMatrix));
        }

        // Left, right, bottom, top, near and far, facing inwards.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            Internal_ExtractPlanes(planes, worldToProjectionMatrix);
            return planes;
        }

        // a · b, element by element (row r, column c is mRC).
        static Matrix4x4 Multiply(Matrix4x4 a, Matrix4x4 b)
        {
            float[] x = Elements(a);
            float[] y = Elements(b);
            float[] product = new float[16];
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                {
                    float sum = 0f;
                    for (int k = 0; k < 4; ++k)
                        sum += x[row * 4 + k] * y[k * 4 + column];
                    product[row * 4 + column] = sum;
                }
            Matrix4x4 result = new Matrix4x4();
            result.m00 = product[0]; result.m01 = product[1]; result.m02 = product[2]; result.m03 = product[3];
            result.m10 = product[4]; result.m11 = product[5]; result.m12 = product[6]; result.m13 = product[7];
            result.m20 = product[8]; result.m21 = product[9]; result.m22 = product[10]; result.m23 = product[11];
            result.m30 = product[12]; result.m31 = product[13]; result.m32 = product[14]; result.m33 = product[15];
            return result;
        }

        // Row-major.
        static float[] Elements(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m01, m.m02, m.m03, m.m10, m.m11, m.m12, m.m13,
                                 m.m20, m.m21, m.m22, m.m23, m.m30, m.m31, m.m32, m.m33 };
        }
    }
}
