using System;
using System.Globalization;
using System.Reflection;
using System.Threading;
using QuarnEngine;

namespace ValueTextScripts
{
    // Engine values by name, and their texts as a script on a thread of a given culture
    // sees them.
    public static class Values
    {
        static object Make(string name)
        {
            switch (name)
            {
                case "Vector2": return new Vector2(0.5f, -7f);
                case "Vector3": return new Vector3(1f, 2.5f, -3f);
                case "Vector3 rounded": return new Vector3(1234.5f, 0.04f, -0.875f);
                case "Vector3 not finite": return new Vector3(float.NaN, float.PositiveInfinity, float.NegativeInfinity);
                case "Vector4": return new Vector4(1f, -2f, 0.1f, 1000000f);
                case "Quaternion": return new Quaternion(0f, 0f, 0f, 1f);
                case "Quaternion turn": return new Quaternion(0.7071068f, 0f, 0f, 0.7071068f);
                case "Color": return new Color(1f, 0f, 0f, 1f);
                case "Color soft": return new Color(0.2f, 0.4f, 0.6f, 0.8f);
                case "Color32": return new Color32(255, 128, 0, 255);
                case "Rect": return new Rect(0f, 0f, 1f, 1f);
                case "Rect placed": return new Rect(-10f, 20.5f, 300f, 0.125f);
                case "Bounds": return new Bounds(new Vector3(1f, 2f, 3f), new Vector3(1f, 4f, 10f));
                case "Matrix4x4": return ScaleAndMove();
                case "Ray": return new Ray(new Vector3(0f, 1f, 0f), new Vector3(0f, 0f, 2f));
                case "Plane": return new Plane(new Vector3(0f, 2f, 0f), 2.5f);
                case "RaycastHit": return Hit();
                case "ContactPoint": return Contact();
                case "LayerMask": return Mask(5);
                case "LayerMask all": return Mask(-1);
                case "Keyframe": return new Keyframe(0.5f, 1f, 0f, -2f);
                case "Resolution": return Screen(1024, 768, 60);
                case "BoneWeight": return Weights();
                case "JointMotor": return Motor();
                case "JointSpring": return Spring();
                case "JointLimits": return Limits();
                case "SoftJointLimit": return SoftLimit();
                case "JointDrive": return Drive();
                case "WheelFrictionCurve": return Friction();
                case "WheelHit": return Wheel();
                case "NetworkPlayer": return Player(2);
                case "NetworkViewID": return ViewID(1, 0, 5);
                case "NetworkMessageInfo": return Message();
                case "Particle": return Spark();
                case "CacheIndex": return Cache();
                case "TreeInstance": return Tree();
                case "CombineInstance": return Combine();
            }
            throw new ArgumentException("no value named " + name);
        }

        // ToString() without a format, else ToString(format), under the named culture ("" is
        // the invariant culture); the thread's culture is restored afterwards.
        public static string Text(string name, string format, string culture)
        {
            CultureInfo previous = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo(culture);
            try
            {
                object value = Make(name);
                if (format == null)
                    return value.ToString();
                MethodInfo formatted = value.GetType().GetMethod("ToString", new Type[] { typeof(string) });
                if (formatted == null)
                    return value.GetType().Name + " has no ToString(string)";
                return (string)formatted.Invoke(value, new object[] { format });
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = previous;
            }
        }

        // The texts of a view ID built from its three fields (level prefix, ID, type): its own
        // ToString, then in a string, in a message info, and through its description, each
        // on its own line.
        public static string ViewIDTexts(int a, int b, int c)
        {
            NetworkViewID id = ViewID(a, b, c);
            NetworkMessageInfo info = new NetworkMessageInfo();
            info.sender = Player(1);
            info.networkView = id;
            return id.ToString() + "\n" + ("view " + id) + "\n" + info.ToString() + "\n" + id.description;
        }

        // A number as the culture writes it when nobody asks for the invariant culture.
        public static string CultureNumber(string culture)
        {
            return 2.5f.ToString("F1", new CultureInfo(culture));
        }

        // What a game script writes to find where something is.
        public static void LogPosition(string culture)
        {
            CultureInfo previous = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo(culture);
            try
            {
                Vector3 position = new Vector3(1f, 2.5f, -3f);
                Debug.Log("at " + position);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = previous;
            }
        }

        // Scale (1, 2, 3), then a move by (10, -0.5, 0).
        static Matrix4x4 ScaleAndMove()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1f;
            m.m11 = 2f;
            m.m22 = 3f;
            m.m33 = 1f;
            m.m03 = 10f;
            m.m13 = -0.5f;
            return m;
        }

        static RaycastHit Hit()
        {
            RaycastHit hit = new RaycastHit();
            hit.point = new Vector3(1f, 2f, 3f);
            hit.normal = new Vector3(0f, 1f, 0f);
            hit.distance = 4.5f;
            hit.faceIndex = 7;
            return hit;
        }

        static ContactPoint Contact()
        {
            ContactPoint contact = new ContactPoint();
            contact.point = new Vector3(0f, -1f, 0f);
            contact.normal = new Vector3(0f, 0f, -1f);
            return contact;
        }

        static LayerMask Mask(int bits)
        {
            LayerMask mask = new LayerMask();
            mask.value = bits;
            return mask;
        }

        static Resolution Screen(int width, int height, int refreshRate)
        {
            Resolution resolution = new Resolution();
            resolution.width = width;
            resolution.height = height;
            resolution.refreshRate = refreshRate;
            return resolution;
        }

        static BoneWeight Weights()
        {
            BoneWeight weights = new BoneWeight();
            weights.weight0 = 0.6f;
            weights.weight1 = 0.4f;
            weights.boneIndex0 = 3;
            weights.boneIndex1 = 7;
            return weights;
        }

        static JointMotor Motor()
        {
            JointMotor motor = new JointMotor();
            motor.targetVelocity = 90f;
            motor.force = 10f;
            motor.freeSpin = true;
            return motor;
        }

        static JointSpring Spring()
        {
            JointSpring spring = new JointSpring();
            spring.spring = 10f;
            spring.damper = 0.5f;
            spring.targetPosition = 45f;
            return spring;
        }

        static JointLimits Limits()
        {
            JointLimits limits = new JointLimits();
            limits.min = -30f;
            limits.max = 60f;
            return limits;
        }

        static SoftJointLimit SoftLimit()
        {
            SoftJointLimit limit = new SoftJointLimit();
            limit.limit = 20f;
            limit.bouncyness = 0.1f;
            return limit;
        }

        static JointDrive Drive()
        {
            JointDrive drive = new JointDrive();
            drive.mode = JointDriveMode.Position;
            drive.positionSpring = 100f;
            drive.positionDamper = 1f;
            drive.maximumForce = 500f;
            return drive;
        }

        static WheelFrictionCurve Friction()
        {
            WheelFrictionCurve curve = new WheelFrictionCurve();
            curve.extremumSlip = 1f;
            curve.extremumValue = 20000f;
            curve.asymptoteSlip = 2f;
            curve.asymptoteValue = 10000f;
            curve.stiffness = 1f;
            return curve;
        }

        static WheelHit Wheel()
        {
            WheelHit hit = new WheelHit();
            hit.point = new Vector3(0f, -0.5f, 0f);
            hit.normal = new Vector3(0f, 1f, 0f);
            hit.forwardDir = new Vector3(0f, 0f, 1f);
            hit.sidewaysDir = new Vector3(1f, 0f, 0f);
            hit.force = 1500f;
            hit.forwardSlip = 0.1f;
            hit.sidewaysSlip = -0.2f;
            return hit;
        }

        static NetworkPlayer Player(int index)
        {
            NetworkPlayer player = new NetworkPlayer();
            player.index = index;
            return player;
        }

        static NetworkViewID ViewID(int a, int b, int c)
        {
            NetworkViewID id = new NetworkViewID();
            id.a = a;
            id.b = b;
            id.c = c;
            return id;
        }

        static NetworkMessageInfo Message()
        {
            NetworkMessageInfo info = new NetworkMessageInfo();
            info.timestamp = 12.5;
            info.sender = Player(2);
            info.networkView = ViewID(1, 0, 5);
            return info;
        }

        static Particle Spark()
        {
            Particle particle = new Particle();
            particle.position = new Vector3(1f, 2f, 3f);
            particle.velocity = new Vector3(0f, 1f, 0f);
            particle.size = 0.5f;
            particle.energy = 2f;
            particle.color = new Color(1f, 1f, 1f, 1f);
            return particle;
        }

        static CacheIndex Cache()
        {
            CacheIndex index = new CacheIndex();
            index.name = "levels";
            index.bytesUsed = 2048;
            index.expires = 1700000000;
            return index;
        }

        static TreeInstance Tree()
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(10f, 0f, 20f);
            tree.widthScale = 1f;
            tree.heightScale = 1.5f;
            tree.color = new Color32(255, 255, 255, 255);
            tree.lightmapColor = new Color32(128, 128, 128, 255);
            tree.index = 3;
            return tree;
        }

        static CombineInstance Combine()
        {
            CombineInstance combine = new CombineInstance();
            combine.subMeshIndex = 1;
            combine.transform = ScaleAndMove();
            return combine;
        }
    }
}
