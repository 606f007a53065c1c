using System;
using QuarnEngine;
using Object = QuarnEngine.Object;

namespace WrapperScripts
{
    // "<exception class>|<message>" of what the action throws, or "none".
    public static class Catch
    {
        public static string Run(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
            return "none";
        }
    }

    public static class Components
    {
        public static string AddAndFind(GameObject target)
        {
            Component added = target.AddComponent("WrapperProbe");
            Component again = target.AddComponent("WrapperProbe");
            Component unknown = target.AddComponent("NoSuchComponent");
            Component byName = target.GetComponent("WrapperProbe");
            Component byNameMissing = target.GetComponent("WrapperProbeChild");
            Component transform = target.GetComponent(typeof(Transform));
            Component viaComponent = added.GetComponent(typeof(Transform));
            Component unregistered = target.GetComponent(typeof(Rigidbody));
            Component structType = target.GetComponent(typeof(Vector3));
            return (added != null) + "|" + (again == null) + "|" + (unknown == null) + "|" + (byName == added) + "|" +
                   (byNameMissing == null) + "|" + (transform == target.transform) + "|" + (viaComponent == transform) +
                   "|" + (unregistered == null) + "|" + (structType == null);
        }

        public static string ListAll(GameObject target)
        {
            Component[] all = target.GetComponents(typeof(Component));
            Component[] transforms = target.GetComponents(typeof(Transform));
            Component[] typed = target.GetComponentsWithCorrectReturnType(typeof(Transform));
            Component[] none = target.GetComponents(typeof(Rigidbody));
            return all.Length + "|" + (transforms is Transform[]) + "|" + (typed is Transform[]) + "|" + typed.Length +
                   "|" + none.Length + "|" + (target.GetComponents(typeof(int)) == null);
        }

        public static string Properties(GameObject target)
        {
            Transform transform = target.transform;
            return (transform != null) + "|" + (target.rigidbody == null) + "|" + (target.camera == null) + "|" +
                   (target.light == null) + "|" + (transform.renderer == null) + "|" + (transform.collider == null) + "|" +
                   (transform.transform == transform) + "|" + (transform.gameObject == target);
        }

        public static bool DestroyImmediateFirst(GameObject target, string className)
        {
            Component component = target.GetComponent(className);
            Object.DestroyImmediate(component);
            return component == null;
        }

        public static void Destroy(Object target) { Object.Destroy(target); }
        public static void DestroyImmediate(Object target) { Object.DestroyImmediate(target); }
    }

    public static class Creation
    {
        public static GameObject Unnamed() { return new GameObject(); }
        public static GameObject Named(string name) { return new GameObject(name); }
        public static string NameAndTransform(GameObject target)
        {
            return target.name + "|" + (target.transform != null) + "|" + target.active;
        }
        public static string CatchSample(GameObject target, AnimationClip clip)
        {
            return Catch.Run(delegate { target.SampleAnimation(clip, 0.5f); });
        }
        public static void PlayAnimation(GameObject target) { target.PlayAnimation(null); }
        public static GameObject MakePrimitive(int type) { return GameObject.CreatePrimitive((PrimitiveType)type); }
        // The primitive's name and whether it has a renderer.
        public static string PrimitiveParts(GameObject primitive)
        {
            return primitive.name + "|" + (primitive.renderer != null);
        }
        public static void KeepOnLevelLoad(Object target) { Object.DontDestroyOnLoad(target); }
    }

    public static class Finding
    {
        // The array's type, then the sorted names of the found objects that start with the prefix.
        public static string Names(int mode, string prefix, Type type)
        {
            Object[] found = mode == 0 ? Object.FindObjectsOfTypeIncludingAssets(type)
                           : mode == 2 ? Object.FindObjectsOfTypeAll(type)
                           : Object.FindObjectsOfType(type);
            if (found == null)
                return "null";
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            foreach (Object item in found)
            {
                if (item.name.StartsWith(prefix))
                    names.Add(item.name);
            }
            names.Sort(string.CompareOrdinal);
            string text = found.GetType().Name;
            foreach (string name in names)
                text += "|" + name;
            return text;
        }
        public static string NamesOfGameObjects(int mode, string prefix) { return Names(mode, prefix, typeof(GameObject)); }
        public static string NamesOfTransforms(int mode, string prefix) { return Names(mode, prefix, typeof(Transform)); }
        public static string NamesOfStrings() { return Names(1, "", typeof(string)); }
        public static string NamesOfReceivers(int mode, string prefix) { return Names(mode, prefix, typeof(WrapperReceiver)); }
        public static string NamesOfBehaviours(int mode, string prefix) { return Names(mode, prefix, typeof(MonoBehaviour)); }

        // Script components by their class: the first, all of them untyped and typed.
        public static string ScriptComponents(GameObject target)
        {
            Component first = target.GetComponent(typeof(WrapperReceiver));
            Component[] all = target.GetComponents(typeof(MonoBehaviour));
            Component[] receivers = target.GetComponentsWithCorrectReturnType(typeof(WrapperReceiver));
            return (first is WrapperReceiver) + "|" + all.Length + "|" + receivers.Length + "|" +
                   (receivers is WrapperReceiver[]) + "|" + (receivers[0] == first) + "|" +
                   (target.GetComponent(typeof(MonoBehaviour)) is WrapperMeddler);
        }
        public static string SceneAlias(string prefix)
        {
            int count = 0;
            foreach (Object item in Object.FindSceneObjectsOfType(typeof(GameObject)))
            {
                if (item.name.StartsWith(prefix))
                    count++;
            }
            return count.ToString();
        }

        public static string WithTag(string tag)
        {
            GameObject[] found = GameObject.FindGameObjectsWithTag(tag);
            GameObject first = GameObject.FindGameObjectWithTag(tag);
            return found.Length + "|" + (first == null ? "null" : first.name);
        }
        public static string CatchWithTag(string tag)
        {
            return Catch.Run(delegate { GameObject.FindGameObjectsWithTag(tag); }) + "&" +
                   Catch.Run(delegate { GameObject.FindGameObjectWithTag(tag); });
        }
    }

    public static class Messages
    {
        // Every variant and option on a game object whose scripts lack the method.
        public static string SendUnknown(GameObject target)
        {
            Component transform = target.transform;
            return Catch.Run(delegate
            {
                target.SendMessage("NoSuchMethod");
                target.SendMessage("NoSuchMethod", 3, SendMessageOptions.RequireReceiver);
                target.SendMessageUpwards("NoSuchMethod", SendMessageOptions.DontRequireReceiver);
                target.BroadcastMessage("NoSuchMethod", "text");
                transform.SendMessage("NoSuchMethod", 1.5f);
                transform.SendMessageUpwards("NoSuchMethod");
                transform.BroadcastMessage("NoSuchMethod", null, SendMessageOptions.RequireReceiver);
            });
        }
    }

    public static class Destroyed
    {
        // What every kind of call does on the wrappers of a destroyed game object and transform.
        public static string Calls(GameObject target, Transform transform)
        {
            return Catch.Run(delegate { string name = target.name; }) + "&" +
                   Catch.Run(delegate { target.AddComponent("WrapperProbe"); }) + "&" +
                   Catch.Run(delegate { target.GetComponent(typeof(Transform)); }) + "&" +
                   Catch.Run(delegate { target.SendMessage("Any"); }) + "&" +
                   Catch.Run(delegate { Vector3 p = transform.position; }) + "&" +
                   Catch.Run(delegate { transform.GetComponent(typeof(Transform)); }) + "&" +
                   Catch.Run(delegate { Object.Destroy(target); Object.DestroyImmediate(transform); }) + "&" +
                   (target == null) + "&" + (transform == null);
        }
    }

    public static class Transforms
    {
        // A script's own transform, as the script reads it.
        public static Transform Of(MonoBehaviour c) { return c.transform; }
        public static string CatchOf(MonoBehaviour c) { return Catch.Run(delegate { Transform t = c.transform; }); }
        public static string Text(Vector3 v) { return v.x.ToString("0.###") + "," + v.y.ToString("0.###") + "," + v.z.ToString("0.###"); }

        public static Vector3 Position(Transform t) { return t.position; }
        public static void SetPosition(Transform t, Vector3 v) { t.position = v; }
        public static Vector3 LocalPosition(Transform t) { return t.localPosition; }
        public static void SetLocalPosition(Transform t, Vector3 v) { t.localPosition = v; }
        public static Quaternion Rotation(Transform t) { return t.rotation; }
        public static void SetRotation(Transform t, Quaternion q) { t.rotation = q; }
        public static Quaternion LocalRotation(Transform t) { return t.localRotation; }
        public static void SetLocalRotation(Transform t, Quaternion q) { t.localRotation = q; }
        public static Vector3 LocalEulerAngles(Transform t) { return t.localEulerAngles; }
        public static void SetLocalEulerAngles(Transform t, Vector3 v) { t.localEulerAngles = v; }
        public static Vector3 LocalScale(Transform t) { return t.localScale; }
        public static void SetLocalScale(Transform t, Vector3 v) { t.localScale = v; }
        public static Vector3 LossyScale(Transform t) { return t.lossyScale; }
        public static Vector3 TransformPoint(Transform t, Vector3 v) { return t.TransformPoint(v); }
        public static Vector3 InverseTransformPoint(Transform t, Vector3 v) { return t.InverseTransformPoint(v); }
        public static Vector3 TransformDirection(Transform t, Vector3 v) { return t.TransformDirection(v); }
        public static Vector3 InverseTransformDirection(Transform t, Vector3 v) { return t.InverseTransformDirection(v); }
        public static void RotateAround(Transform t, Vector3 axis, float angle) { t.RotateAround(axis, angle); }
        public static void RotateAroundLocal(Transform t, Vector3 axis, float angle) { t.RotateAroundLocal(axis, angle); }
        public static void LookAt(Transform t, Vector3 target, Vector3 up) { t.LookAt(target, up); }
        public static Vector3 Forward(Transform t) { return t.TransformDirection(new Vector3(0, 0, 1)); }

        // The largest deviation of worldToLocal × localToWorld from the identity.
        public static float MatrixProductError(Transform t)
        {
            Matrix4x4 a = t.worldToLocalMatrix;
            Matrix4x4 b = t.localToWorldMatrix;
            float[] ma = Elements(a);
            float[] mb = Elements(b);
            float worst = 0;
            for (int row = 0; row < 4; row++)
            {
                for (int column = 0; column < 4; column++)
                {
                    float sum = 0;
                    for (int k = 0; k < 4; k++)
                        sum += ma[row + 4 * k] * mb[k + 4 * column];
                    worst = Math.Max(worst, Math.Abs(sum - (row == column ? 1 : 0)));
                }
            }
            return worst;
        }

        static float[] Elements(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                                 m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
        }

        public static Matrix4x4 LocalToWorld(Transform t) { return t.localToWorldMatrix; }

        public static void SetParent(Transform t, Transform parent) { t.parent = parent; }
        public static Transform Parent(Transform t) { return t.parent; }
        public static Transform Root(Transform t) { return t.root; }
        public static string Children(Transform t)
        {
            string text = t.childCount + "=" + t.GetChildCount();
            for (int i = 0; i < t.childCount; i++)
                text += "|" + t.GetChild(i).name;
            return text;
        }
        public static string CatchGetChild(Transform t, int index)
        {
            return Catch.Run(delegate { t.GetChild(index); });
        }
        public static Transform Find(Transform t, string path) { return t.Find(path); }
        public static bool IsChildOf(Transform t, Transform parent) { return t.IsChildOf(parent); }
        public static string CatchIsChildOf(Transform t, Transform parent)
        {
            return Catch.Run(delegate { t.IsChildOf(parent); });
        }
        public static void DetachChildren(Transform t) { t.DetachChildren(); }
    }
}

// Script components that record the messages they receive, and one whose handler changes
// the scene while a message is being delivered.
public class WrapperReceiver : MonoBehaviour
{
    public static string trace = "";

    void Ping()
    {
        trace += gameObject.name + ";";
    }

    void PingWith(int value)
    {
        trace += gameObject.name + "=" + value + ";";
    }
}

public class WrapperMeddler : MonoBehaviour
{
    public static Object victim;
    public static Transform wanderer;

    void Ping()
    {
        WrapperReceiver.trace += "meddler;";
        gameObject.AddComponent("WrapperProbe");
        Object.DestroyImmediate(victim);
        if (wanderer != null)
            wanderer.parent = null;
    }
}

namespace WrapperScripts
{
    public static class WrapperMessages
    {
        public static void Meddle(Object victim, Transform wanderer)
        {
            WrapperMeddler.victim = victim;
            WrapperMeddler.wanderer = wanderer;
        }

        public static string Take()
        {
            string trace = WrapperReceiver.trace;
            WrapperReceiver.trace = "";
            return trace;
        }

        public static void Send(GameObject target, string method) { target.SendMessage(method); }
        public static void SendWith(Component target, string method, int value) { target.SendMessage(method, value); }
        public static void Broadcast(GameObject target, string method) { target.BroadcastMessage(method); }
        public static void Upwards(Component target, string method) { target.SendMessageUpwards(method, SendMessageOptions.DontRequireReceiver); }
    }
}
