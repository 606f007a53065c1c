using System;
using QuarnEngine;

namespace MathsScripts
{
    // The maths and text-asset members that reach the engine's internal calls, as a script
    // calls them; operations of one kind are chosen by name from a test's table of cases.
    public static class Calls
    {
        static Exception Unknown(string op)
        {
            return new ArgumentException("no operation named " + op);
        }

        public static Vector3 Vector3Op(string op, Vector3 a, Vector3 b, float t, float f)
        {
            switch (op)
            {
                case "Slerp": return Vector3.Slerp(a, b, t);
                case "RotateTowards": return Vector3.RotateTowards(a, b, t, f);
                case "Exclude": return Vector3.Exclude(a, b);
            }
            throw Unknown(op);
        }

        // The vectors after OrthoNormalize, in order: two or three of them.
        public static float[] OrthoNormalize(Vector3 a, Vector3 b, Vector3 c, bool three)
        {
            if (three)
                Vector3.OrthoNormalize(ref a, ref b, ref c);
            else
                Vector3.OrthoNormalize(ref a, ref b);
            return new float[] { a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z };
        }

        public static Quaternion QuaternionOp(string op, Quaternion a, Quaternion b, Vector3 u, Vector3 v, float f)
        {
            switch (op)
            {
                case "AngleAxis": return Quaternion.AngleAxis(f, u);
                case "AxisAngle": return Quaternion.AxisAngle(u, f);
                case "FromToRotation": return Quaternion.FromToRotation(u, v);
                case "LookRotation": return Quaternion.LookRotation(u, v);
                case "LookRotation forward": return Quaternion.LookRotation(u);
                case "Slerp": return Quaternion.Slerp(a, b, f);
                case "Lerp": return Quaternion.Lerp(a, b, f);
                case "Inverse": return Quaternion.Inverse(a);
                case "Euler": return Quaternion.Euler(u);
                case "Euler xyz": return Quaternion.Euler(u.x, u.y, u.z);
                case "set eulerAngles": Quaternion q = b; q.eulerAngles = u; return q;
                case "SetFromToRotation": Quaternion from = b; from.SetFromToRotation(u, v); return from;
                case "SetLookRotation": Quaternion look = b; look.SetLookRotation(u, v); return look;
                case "SetLookRotation forward": Quaternion view = b; view.SetLookRotation(u); return view;
                case "RotateTowards": return Quaternion.RotateTowards(a, b, f);
            }
            throw Unknown(op);
        }

        public static Vector3 EulerAngles(Quaternion q)
        {
            return q.eulerAngles;
        }

        public static Vector3 Rotate(Quaternion q, Vector3 v)
        {
            return q * v;
        }

        // The angle in degrees, then the axis.
        public static float[] ToAngleAxis(Quaternion q)
        {
            float angle;
            Vector3 axis;
            q.ToAngleAxis(out angle, out axis);
            return new float[] { angle, axis.x, axis.y, axis.z };
        }

        public static Matrix4x4 MatrixOp(string op, Matrix4x4 m, Vector3 p, Quaternion q, Vector3 s, float[] f)
        {
            switch (op)
            {
                case "inverse": return m.inverse;
                case "transpose": return m.transpose;
                case "Invert": Matrix4x4 result; Matrix4x4.Invert(m, out result); return result;
                case "TRS": return Matrix4x4.TRS(p, q, s);
                case "Ortho": return Matrix4x4.Ortho(f[0], f[1], f[2], f[3], f[4], f[5]);
                case "Perspective": return Matrix4x4.Perspective(f[0], f[1], f[2], f[3]);
            }
            throw Unknown(op);
        }

        // Whether Invert succeeds, then isIdentity.
        public static bool[] MatrixChecks(Matrix4x4 m)
        {
            Matrix4x4 inverse;
            return new bool[] { Matrix4x4.Invert(m, out inverse), m.isIdentity };
        }

        public static bool Contains(Bounds bounds, Vector3 point)
        {
            return bounds.Contains(point);
        }

        public static float SqrDistance(Bounds bounds, Vector3 point)
        {
            return bounds.SqrDistance(point);
        }

        // 1 for a hit and 0 for a miss, then the distance; both forms must agree on the hit.
        public static float[] IntersectRay(Bounds bounds, Vector3 origin, Vector3 direction)
        {
            Ray ray = new Ray(origin, direction);
            float distance;
            bool hit = bounds.IntersectRay(ray, out distance);
            if (hit != bounds.IntersectRay(ray))
                throw new InvalidOperationException("the two IntersectRay forms disagree");
            return new float[] { hit ? 1f : 0f, distance };
        }

        public static int ClosestPowerOfTwo(int value)
        {
            return Mathf.ClosestPowerOfTwo(value);
        }

        public static float PerlinNoise(float x, float y)
        {
            return Mathf.PerlinNoise(x, y);
        }

        public static string Text(TextAsset asset)
        {
            return asset.text;
        }

        public static byte[] Bytes(TextAsset asset)
        {
            return asset.bytes;
        }
    }
}
