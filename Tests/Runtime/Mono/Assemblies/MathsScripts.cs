using System;
using QuarnEngine;

namespace MathsScripts
{
    // The engine's value-type maths as a script calls it, one operation chosen by name, so
    // that a test can run a table of cases through the real members.
    public static class Maths
    {
        static Exception Unknown(string op)
        {
            return new ArgumentException("no operation named " + op);
        }

        public static Vector2 Vector2Op(string op, Vector2 a, Vector2 b, float f)
        {
            switch (op)
            {
                case "+": return a + b;
                case "-": return a - b;
                case "negate": return -a;
                case "*": return a * f;
                case "f*": return f * a;
                case "/": return a / f;
                case "Scale": return Vector2.Scale(a, b);
                case "Scale in place": a.Scale(b); return a;
                case "Reflect": return Vector2.Reflect(a, b);
                case "Min": return Vector2.Min(a, b);
                case "Max": return Vector2.Max(a, b);
                case "Lerp": return Vector2.Lerp(a, b, f);
                case "MoveTowards": return Vector2.MoveTowards(a, b, f);
                case "ClampMagnitude": return Vector2.ClampMagnitude(a, f);
                case "normalized": return a.normalized;
                case "Normalize": a.Normalize(); return a;
                case "through Vector3": Vector3 v3 = a; return v3;
                case "through Vector4": Vector4 v4 = a; return v4;
            }
            throw Unknown(op);
        }

        public static Vector3 Vector3Op(string op, Vector3 a, Vector3 b, float f)
        {
            switch (op)
            {
                case "+": return a + b;
                case "-": return a - b;
                case "negate": return -a;
                case "*": return a * f;
                case "f*": return f * a;
                case "/": return a / f;
                case "Scale": return Vector3.Scale(a, b);
                case "Scale in place": a.Scale(b); return a;
                case "Cross": return Vector3.Cross(a, b);
                case "Project": return Vector3.Project(a, b);
                case "Reflect": return Vector3.Reflect(a, b);
                case "Min": return Vector3.Min(a, b);
                case "Max": return Vector3.Max(a, b);
                case "Lerp": return Vector3.Lerp(a, b, f);
                case "MoveTowards": return Vector3.MoveTowards(a, b, f);
                case "ClampMagnitude": return Vector3.ClampMagnitude(a, f);
                case "normalized": return a.normalized;
                case "Normalize": a.Normalize(); return a;
                case "through Vector2": Vector2 v2 = a; return v2;
                case "through Vector4": Vector4 v4 = a; return v4;
            }
            throw Unknown(op);
        }

        public static Vector4 Vector4Op(string op, Vector4 a, Vector4 b, float f)
        {
            switch (op)
            {
                case "+": return a + b;
                case "-": return a - b;
                case "negate": return -a;
                case "*": return a * f;
                case "f*": return f * a;
                case "/": return a / f;
                case "Scale": return Vector4.Scale(a, b);
                case "Scale in place": a.Scale(b); return a;
                case "Project": return Vector4.Project(a, b);
                case "Min": return Vector4.Min(a, b);
                case "Max": return Vector4.Max(a, b);
                case "Lerp": return Vector4.Lerp(a, b, f);
                case "MoveTowards": return Vector4.MoveTowards(a, b, f);
                case "ClampMagnitude": return Vector4.ClampMagnitude(a, f);
                case "normalized": return a.normalized;
                case "Normalize": a.Normalize(); return a;
                case "through Vector2": Vector2 v2 = a; return (Vector4)v2;
                case "through Vector3": Vector3 v3 = a; return (Vector4)v3;
                case "through Color": Color c = a; return c;
            }
            throw Unknown(op);
        }

        public static float Vector2Number(string op, Vector2 a, Vector2 b)
        {
            switch (op)
            {
                case "Dot": return Vector2.Dot(a, b);
                case "Distance": return Vector2.Distance(a, b);
                case "Angle": return Vector2.Angle(a, b);
                case "magnitude": return a.magnitude;
                case "sqrMagnitude": return a.sqrMagnitude;
                case "==": return a == b ? 1f : 0f;
                case "!=": return a != b ? 1f : 0f;
            }
            throw Unknown(op);
        }

        public static float Vector3Number(string op, Vector3 a, Vector3 b)
        {
            switch (op)
            {
                case "Dot": return Vector3.Dot(a, b);
                case "Distance": return Vector3.Distance(a, b);
                case "Angle": return Vector3.Angle(a, b);
                case "magnitude": return a.magnitude;
                case "sqrMagnitude": return a.sqrMagnitude;
                case "==": return a == b ? 1f : 0f;
                case "!=": return a != b ? 1f : 0f;
            }
            throw Unknown(op);
        }

        public static float Vector4Number(string op, Vector4 a, Vector4 b)
        {
            switch (op)
            {
                case "Dot": return Vector4.Dot(a, b);
                case "Distance": return Vector4.Distance(a, b);
                case "magnitude": return a.magnitude;
                case "sqrMagnitude": return a.sqrMagnitude;
                case "==": return a == b ? 1f : 0f;
                case "!=": return a != b ? 1f : 0f;
            }
            throw Unknown(op);
        }

        // Every component read through the indexer, then written back through it in reverse
        // order: (v[2], v[1], v[0]).
        public static Vector3 IndexerReversed(Vector3 v)
        {
            Vector3 result = new Vector3();
            for (int i = 0; i < 3; ++i)
                result[2 - i] = v[i];
            return result;
        }

        // True when every out-of-range index of every indexed type throws.
        public static bool BadIndexesThrow()
        {
            Vector2 v2 = new Vector2();
            Vector3 v3 = new Vector3();
            Vector4 v4 = new Vector4();
            Quaternion q = new Quaternion();
            Color c = new Color();
            Matrix4x4 m = new Matrix4x4();
            Func<float>[] reads = { () => v2[2], () => v2[-1], () => v3[3], () => v4[4], () => q[4], () => c[4],
                                    () => m[16], () => m[4, 0], () => m[0, 4], () => m[-1], () => m[-1, 1] };
            foreach (Func<float> read in reads)
            {
                try
                {
                    read();
                    return false;
                }
                catch (IndexOutOfRangeException)
                {
                }
            }
            return true;
        }

        public static Vector3 Direction(string name)
        {
            switch (name)
            {
                case "zero": return Vector3.zero;
                case "one": return Vector3.one;
                case "up": return Vector3.up;
                case "down": return Vector3.down;
                case "left": return Vector3.left;
                case "right": return Vector3.right;
                case "forward": return Vector3.forward;
                case "back": return Vector3.back;
            }
            throw Unknown(name);
        }

        public static Vector3 Rotate(Quaternion q, Vector3 v)
        {
            return q * v;
        }

        public static Quaternion Compose(Quaternion a, Quaternion b)
        {
            return a * b;
        }

        public static float QuaternionAngle(Quaternion a, Quaternion b)
        {
            return Quaternion.Angle(a, b);
        }

        public static float QuaternionDot(Quaternion a, Quaternion b)
        {
            return Quaternion.Dot(a, b);
        }

        public static bool QuaternionsEqual(Quaternion a, Quaternion b)
        {
            return a == b && !(a != b);
        }

        public static Quaternion Identity()
        {
            return Quaternion.identity;
        }

        // (1 for a hit else 0, the distance along the ray).
        public static Vector2 PlaneRaycast(Vector3 normal, Vector3 point, Vector3 origin, Vector3 direction)
        {
            Plane plane = new Plane(normal, point);
            float enter;
            bool hit = plane.Raycast(new Ray(origin, direction), out enter);
            return new Vector2(hit ? 1f : 0f, enter);
        }

        // (signed distance, 1 when on the normal's side else 0) of p to the plane through a, b, c.
        public static Vector2 PlaneThroughPoints(Vector3 a, Vector3 b, Vector3 c, Vector3 p)
        {
            Plane plane = new Plane(a, b, c);
            return new Vector2(plane.GetDistanceToPoint(p), plane.GetSide(p) ? 1f : 0f);
        }

        public static Vector3 RayPoint(Vector3 origin, Vector3 direction, float distance)
        {
            return new Ray(origin, direction).GetPoint(distance);
        }

        public static Color32 ToColor32(Color c)
        {
            return c;
        }

        public static Color ToColor(Color32 c)
        {
            return c;
        }

        public static Color ColorOp(string op, Color a, Color b, float f)
        {
            switch (op)
            {
                case "+": return a + b;
                case "-": return a - b;
                case "*": return a * b;
                case "* f": return a * f;
                case "f *": return f * a;
                case "/": return a / f;
                case "Lerp": return Color.Lerp(a, b, f);
                case "grayscale": return new Color(a.grayscale, 0f, 0f, 0f);
                case "==": return new Color(a == b ? 1f : 0f, a != b ? 1f : 0f, 0f, 0f);
            }
            throw Unknown(op);
        }

        public static Color NamedColor(string name)
        {
            switch (name)
            {
                case "red": return Color.red;
                case "green": return Color.green;
                case "blue": return Color.blue;
                case "white": return Color.white;
                case "black": return Color.black;
                case "yellow": return Color.yellow;
                case "cyan": return Color.cyan;
                case "magenta": return Color.magenta;
                case "gray": return Color.gray;
                case "grey": return Color.grey;
                case "clear": return Color.clear;
            }
            throw Unknown(name);
        }

        // (xMin, xMax, yMin, yMax, center x, center y, contains point), and the same after
        // moving xMin and yMax.
        public static float[] RectFacts(Rect r, Vector2 point, float newXMin, float newYMax)
        {
            float[] facts = new float[14];
            Facts(r, point, facts, 0);
            r.xMin = newXMin;
            r.yMax = newYMax;
            Facts(r, point, facts, 7);
            return facts;
        }

        static void Facts(Rect r, Vector2 point, float[] facts, int at)
        {
            facts[at] = r.xMin;
            facts[at + 1] = r.xMax;
            facts[at + 2] = r.yMin;
            facts[at + 3] = r.yMax;
            facts[at + 4] = r.center.x;
            facts[at + 5] = r.center.y;
            facts[at + 6] = r.Contains(point) ? 1f : 0f;
        }

        public static Bounds BoundsOp(string op, Bounds a, Bounds b, Vector3 v, float f)
        {
            switch (op)
            {
                case "Encapsulate point": a.Encapsulate(v); return a;
                case "Encapsulate bounds": a.Encapsulate(b); return a;
                case "Expand": a.Expand(f); return a;
                case "Expand vector": a.Expand(v); return a;
                case "min max": a.min = v; a.max = b.center; return a;
            }
            throw Unknown(op);
        }

        public static bool BoundsIntersect(Bounds a, Bounds b)
        {
            return a.Intersects(b);
        }

        public static Vector3 BoundsClosestPoint(Bounds a, Vector3 point)
        {
            return a.ClosestPoint(point);
        }

        public static Vector3 MatrixOp(string op, Matrix4x4 m, Vector3 v)
        {
            switch (op)
            {
                case "MultiplyPoint": return m.MultiplyPoint(v);
                case "MultiplyPoint3x4": return m.MultiplyPoint3x4(v);
                case "MultiplyVector": return m.MultiplyVector(v);
            }
            throw Unknown(op);
        }

        public static Vector4 MatrixTimesVector(Matrix4x4 m, Vector4 v)
        {
            return m * v;
        }

        public static Matrix4x4 MatrixProduct(Matrix4x4 a, Matrix4x4 b)
        {
            return a * b;
        }

        public static float MatrixElement(Matrix4x4 m, int row, int column)
        {
            return m[row, column];
        }

        // The matrix written element by element through the flat indexer from values[i] = i.
        public static Matrix4x4 MatrixFromIndexes()
        {
            Matrix4x4 m = Matrix4x4.zero;
            for (int i = 0; i < 16; ++i)
                m[i] = i;
            return m;
        }

        public static Matrix4x4 MatrixIdentity()
        {
            return Matrix4x4.identity;
        }

        public static int MaskRoundTrip(int bits)
        {
            LayerMask mask = bits;
            int back = mask;
            return back == mask.value ? back : ~back;
        }
    }

    // Mathf as a script calls it.
    public static class Scalar
    {
        public static float Mathf3(string op, float a, float b, float c)
        {
            switch (op)
            {
                case "Sin": return Mathf.Sin(a);
                case "Cos": return Mathf.Cos(a);
                case "Tan": return Mathf.Tan(a);
                case "Asin": return Mathf.Asin(a);
                case "Acos": return Mathf.Acos(a);
                case "Atan": return Mathf.Atan(a);
                case "Atan2": return Mathf.Atan2(a, b);
                case "Sqrt": return Mathf.Sqrt(a);
                case "Abs": return Mathf.Abs(a);
                case "Pow": return Mathf.Pow(a, b);
                case "Exp": return Mathf.Exp(a);
                case "Log": return Mathf.Log(a);
                case "Log base": return Mathf.Log(a, b);
                case "Log10": return Mathf.Log10(a);
                case "Ceil": return Mathf.Ceil(a);
                case "Floor": return Mathf.Floor(a);
                case "Round": return Mathf.Round(a);
                case "Sign": return Mathf.Sign(a);
                case "Min": return Mathf.Min(a, b);
                case "Max": return Mathf.Max(a, b);
                case "Min of three": return Mathf.Min(a, b, c);
                case "Max of three": return Mathf.Max(a, b, c);
                case "Min of none": return Mathf.Min(new float[0]);
                case "Max of none": return Mathf.Max(new float[0]);
                case "Clamp": return Mathf.Clamp(a, b, c);
                case "Clamp01": return Mathf.Clamp01(a);
                case "Lerp": return Mathf.Lerp(a, b, c);
                case "LerpAngle": return Mathf.LerpAngle(a, b, c);
                case "InverseLerp": return Mathf.InverseLerp(a, b, c);
                case "MoveTowards": return Mathf.MoveTowards(a, b, c);
                case "MoveTowardsAngle": return Mathf.MoveTowardsAngle(a, b, c);
                case "SmoothStep": return Mathf.SmoothStep(a, b, c);
                case "Repeat": return Mathf.Repeat(a, b);
                case "PingPong": return Mathf.PingPong(a, b);
                case "DeltaAngle": return Mathf.DeltaAngle(a, b);
            }
            throw new ArgumentException("no operation named " + op);
        }

        public static int MathfInt(string op, int a, int b, int c)
        {
            switch (op)
            {
                case "Abs": return Mathf.Abs(a);
                case "Min": return Mathf.Min(a, b);
                case "Max": return Mathf.Max(a, b);
                case "Min of three": return Mathf.Min(a, b, c);
                case "Max of three": return Mathf.Max(a, b, c);
                case "Clamp": return Mathf.Clamp(a, b, c);
            }
            throw new ArgumentException("no operation named " + op);
        }

        public static int ToInt(string op, float f)
        {
            switch (op)
            {
                case "CeilToInt": return Mathf.CeilToInt(f);
                case "FloorToInt": return Mathf.FloorToInt(f);
                case "RoundToInt": return Mathf.RoundToInt(f);
            }
            throw new ArgumentException("no operation named " + op);
        }

        public static bool Approximately(float a, float b)
        {
            return Mathf.Approximately(a, b);
        }

        // One step of SmoothDamp: (the new value, the new velocity).
        public static Vector2 SmoothDampStep(float current, float target, float velocity, float smoothTime,
                                             float maxSpeed, float deltaTime)
        {
            float result = Mathf.SmoothDamp(current, target, ref velocity, smoothTime, maxSpeed, deltaTime);
            return new Vector2(result, velocity);
        }

        // One step of Vector3.SmoothDamp: the new value, then the new velocity.
        public static float[] SmoothDampVector3(Vector3 current, Vector3 target, Vector3 velocity, float smoothTime,
                                                float maxSpeed, float deltaTime)
        {
            Vector3 result = Vector3.SmoothDamp(current, target, ref velocity, smoothTime, maxSpeed, deltaTime);
            return new float[] { result.x, result.y, result.z, velocity.x, velocity.y, velocity.z };
        }

        // One step of Vector2.SmoothDamp: the new value, then the new velocity.
        public static float[] SmoothDampVector2(Vector2 current, Vector2 target, Vector2 velocity, float smoothTime,
                                                float maxSpeed, float deltaTime)
        {
            Vector2 result = Vector2.SmoothDamp(current, target, ref velocity, smoothTime, maxSpeed, deltaTime);
            return new float[] { result.x, result.y, velocity.x, velocity.y };
        }

        // One step of SmoothDampAngle: (the new value, the new velocity).
        public static Vector2 SmoothDampAngleStep(float current, float target, float velocity, float smoothTime,
                                                  float maxSpeed, float deltaTime)
        {
            float result = Mathf.SmoothDampAngle(current, target, ref velocity, smoothTime, maxSpeed, deltaTime);
            return new Vector2(result, velocity);
        }

        // Whether the shorter SmoothDamp forms step as the full one with the frame's time and
        // (for the shortest) no speed limit: value and velocity alike for every form.
        public static bool ShortSmoothDampFormsMatch(float smoothTime, float maxSpeed)
        {
            float dt = Time.deltaTime;
            bool same = true;
            Vector3 c3 = new Vector3(1f, -2f, 3f), t3 = new Vector3(4f, 0f, -1f);
            Vector3 a3 = new Vector3(0.5f, 0f, 0f), b3 = a3, e3 = a3, f3 = a3;
            same &= Vector3.SmoothDamp(c3, t3, ref a3, smoothTime) == Vector3.SmoothDamp(c3, t3, ref b3, smoothTime, Mathf.Infinity, dt) && a3 == b3;
            same &= Vector3.SmoothDamp(c3, t3, ref e3, smoothTime, maxSpeed) == Vector3.SmoothDamp(c3, t3, ref f3, smoothTime, maxSpeed, dt) && e3 == f3;
            Vector2 c2 = new Vector2(1f, -2f), t2 = new Vector2(4f, 0f);
            Vector2 a2 = new Vector2(0.5f, 0f), b2 = a2, e2 = a2, f2 = a2;
            same &= Vector2.SmoothDamp(c2, t2, ref a2, smoothTime) == Vector2.SmoothDamp(c2, t2, ref b2, smoothTime, Mathf.Infinity, dt) && a2 == b2;
            same &= Vector2.SmoothDamp(c2, t2, ref e2, smoothTime, maxSpeed) == Vector2.SmoothDamp(c2, t2, ref f2, smoothTime, maxSpeed, dt) && e2 == f2;
            float a = 0.5f, b = a, e = a, f = a;
            same &= Mathf.SmoothDampAngle(350f, 20f, ref a, smoothTime) == Mathf.SmoothDampAngle(350f, 20f, ref b, smoothTime, Mathf.Infinity, dt) && a == b;
            same &= Mathf.SmoothDampAngle(350f, 20f, ref e, smoothTime, maxSpeed) == Mathf.SmoothDampAngle(350f, 20f, ref f, smoothTime, maxSpeed, dt) && e == f;
            return same;
        }

        // The constants, in a fixed order.
        public static float[] Constants()
        {
            return new float[] { Mathf.PI, Mathf.Infinity, Mathf.NegativeInfinity, Mathf.Deg2Rad, Mathf.Rad2Deg,
                                 Mathf.Epsilon };
        }
    }
}
