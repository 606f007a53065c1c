using System.Text;
using QuarnEngine;

namespace TransformScripts
{
    // Each way to move a transform, by name, so that the tests can run them from a table.
    public static class Moves
    {
        public static void Translate(Transform t, Vector3 v) { t.Translate(v); }
        public static void TranslateSelf(Transform t, Vector3 v) { t.Translate(v, Space.Self); }
        public static void TranslateWorld(Transform t, Vector3 v) { t.Translate(v, Space.World); }
        public static void TranslateFloats(Transform t, Vector3 v) { t.Translate(v.x, v.y, v.z); }
        public static void TranslateFloatsWorld(Transform t, Vector3 v) { t.Translate(v.x, v.y, v.z, Space.World); }
        public static void TranslateRelativeTo(Transform t, Vector3 v, Transform other) { t.Translate(v, other); }
        public static void TranslateFloatsRelativeTo(Transform t, Vector3 v, Transform other) { t.Translate(v.x, v.y, v.z, other); }
    }

    public static class Turns
    {
        public static void Euler(Transform t, Vector3 e) { t.Rotate(e); }
        public static void EulerSelf(Transform t, Vector3 e) { t.Rotate(e, Space.Self); }
        public static void EulerWorld(Transform t, Vector3 e) { t.Rotate(e, Space.World); }
        public static void EulerFloats(Transform t, Vector3 e) { t.Rotate(e.x, e.y, e.z); }
        public static void EulerFloatsWorld(Transform t, Vector3 e) { t.Rotate(e.x, e.y, e.z, Space.World); }
        public static void Axis(Transform t, Vector3 axis, float angle) { t.Rotate(axis, angle); }
        public static void AxisWorld(Transform t, Vector3 axis, float angle) { t.Rotate(axis, angle, Space.World); }
        public static void AroundPoint(Transform t, Vector3 point, Vector3 axis, float angle) { t.RotateAround(point, axis, angle); }
    }

    public static class Axes
    {
        public static Vector3 Forward(Transform t) { return t.forward; }
        public static Vector3 Right(Transform t) { return t.right; }
        public static Vector3 Up(Transform t) { return t.up; }
        public static void SetForward(Transform t, Vector3 v) { t.forward = v; }
        public static void SetRight(Transform t, Vector3 v) { t.right = v; }
        public static void SetUp(Transform t, Vector3 v) { t.up = v; }
        public static Vector3 EulerAngles(Transform t) { return t.eulerAngles; }
        public static void SetEulerAngles(Transform t, Vector3 v) { t.eulerAngles = v; }
        public static void LookAt(Transform t, Transform target) { t.LookAt(target); }
    }

    public static class Hierarchy
    {
        // The children's names as foreach meets them, "|"-separated.
        public static string ChildNames(Transform t)
        {
            StringBuilder names = new StringBuilder();
            foreach (Transform child in t)
                names.Append(names.Length == 0 ? "" : "|").Append(child.name);
            return names.ToString();
        }

        // The three-float conversions, in the order point, inverse point, direction, inverse
        // direction.
        public static Vector3[] Conversions(Transform t, Vector3 v)
        {
            return new Vector3[] { t.TransformPoint(v.x, v.y, v.z), t.InverseTransformPoint(v.x, v.y, v.z),
                                   t.TransformDirection(v.x, v.y, v.z), t.InverseTransformDirection(v.x, v.y, v.z) };
        }
    }
}
