using System;
using System.Collections.Generic;
using QuarnEngine;
using Object = QuarnEngine.Object;

// A script component that the searches look for; the test finds it by its class name.
public class ObjectMarker : MonoBehaviour
{
}

namespace ObjectScripts
{
    public static class Texts
    {
        // "<exception class>|<message>" of what the action throws, or "none".
        public static string Catch(Action action)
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

        // The game object names of the components, "|"-separated, after the array's class.
        public static string Owners(Component[] components)
        {
            if (components == null)
                return "null";
            List<string> names = new List<string>();
            names.Add(components.GetType().Name);
            foreach (Component component in components)
                names.Add(component.gameObject.name);
            return string.Join("|", names.ToArray());
        }

        public static string Owner(Component component)
        {
            return component != null ? component.gameObject.name : "null";
        }
    }

    public static class Searches
    {
        // The first marker from the game object and from its transform, which must agree,
        // then the markers of the active objects and of all objects.
        public static string InChildren(GameObject root)
        {
            string first = Texts.Owner(root.GetComponentInChildren(typeof(ObjectMarker)));
            string viaComponent = Texts.Owner(root.transform.GetComponentInChildren(typeof(ObjectMarker)));
            if (first != viaComponent)
                return "the component's search found " + viaComponent + ", the game object's " + first;
            return first + " / " + Texts.Owners(root.GetComponentsInChildren(typeof(ObjectMarker))) + " / " +
                   Texts.Owners(root.transform.GetComponentsInChildren(typeof(ObjectMarker), true));
        }

        // Each generic form against its typed form, for one component type: "True" when both
        // give the same, else what differed.
        static string Agree<T>(GameObject root) where T : Component
        {
            Component child = root.transform;
            List<string> differences = new List<string>();
            if (root.GetComponent<T>() != root.GetComponent(typeof(T)))
                differences.Add("GameObject.GetComponent");
            if (child.GetComponent<T>() != child.GetComponent(typeof(T)))
                differences.Add("Component.GetComponent");
            if (root.GetComponentInChildren<T>() != root.GetComponentInChildren(typeof(T)))
                differences.Add("GameObject.GetComponentInChildren");
            if (child.GetComponentInChildren<T>() != child.GetComponentInChildren(typeof(T)))
                differences.Add("Component.GetComponentInChildren");
            if (!SameElements(root.GetComponents<T>(), root.GetComponents(typeof(T))))
                differences.Add("GameObject.GetComponents");
            if (!SameElements(child.GetComponents<T>(), child.GetComponents(typeof(T))))
                differences.Add("Component.GetComponents");
            return differences.Count == 0 ? "True" : string.Join(",", differences.ToArray());
        }

        static bool SameElements<T>(T[] typed, Component[] untyped) where T : Component
        {
            if (typed == null || untyped == null || typed.Length != untyped.Length)
                return false;
            for (int i = 0; i < typed.Length; ++i)
            {
                if (typed[i] != untyped[i])
                    return false;
            }
            return true;
        }

        // What the generic forms find on the game object (and in its children): the first
        // of each type's owner and how many the game object itself has, then whether every
        // generic form agrees with its typed form.
        public static string Generic(GameObject root)
        {
            return Texts.Owner(root.GetComponentInChildren<AudioSource>()) + " " + root.GetComponents<ObjectMarker>().Length +
                   " " + Texts.Owner(root.GetComponentInChildren<ObjectMarker>()) + " " + Agree<AudioSource>(root) + " " +
                   Agree<ObjectMarker>(root) + " " + Agree<Camera>(root);
        }

        // Components added by type, generic and not; then the typed search's answer for each.
        public static string AddByType(GameObject target)
        {
            AudioSource audio = target.AddComponent<AudioSource>();
            Component marker = target.AddComponent(typeof(ObjectMarker));
            ObjectMarker secondMarker = target.AddComponent<ObjectMarker>();
            Component notAComponent = target.AddComponent(typeof(Vector3));
            string nullType = Texts.Catch(delegate { target.AddComponent((Type)null); }).Split('|')[0];
            return (audio != null && audio == target.GetComponent(typeof(AudioSource))) + " " +
                   (marker is ObjectMarker && marker == target.GetComponent(typeof(ObjectMarker))) + " " +
                   (secondMarker != null && secondMarker != marker) + " " + (notAComponent == null) + " " + nullType;
        }

        // The engine's name lookups from a component, and the tag shorthand.
        public static string ByNameAndTag(Component component, string className, string tag)
        {
            return Texts.Owner(component.GetComponent(className)) + " " + Texts.Owner(GameObject.FindWithTag(tag).transform);
        }

        // Every search of a component that has no game object.
        public static string Unattached(Component component)
        {
            return Texts.Catch(delegate { component.GetComponent("Transform"); }) + "&" +
                   Texts.Catch(delegate { component.GetComponentInChildren(typeof(Transform)); }) + "&" +
                   Texts.Catch(delegate { component.GetComponentsInChildren(typeof(Transform)); }) + "&" +
                   Texts.Catch(delegate { component.GetComponent<Transform>(); });
        }
    }

    public static class Objects
    {
        public static string Text(Object target)
        {
            return target.ToString();
        }

        // A twin's text as Debug.Log writes it; must not raise for a destroyed object.
        public static string Logged(Object target)
        {
            return Texts.Catch(delegate { Debug.Log(target); });
        }

        public static Object FirstAudioSource()
        {
            return Object.FindObjectOfType(typeof(AudioSource));
        }

        public static Object FirstCamera()
        {
            return Object.FindObjectOfType(typeof(Camera));
        }
    }

    public static class Cameras
    {
        public static Camera Main()
        {
            return Camera.main;
        }
    }

    public static class Sounds
    {
        public static string PlayAt(AudioClip clip, Vector3 position, float volume)
        {
            return Texts.Catch(delegate { AudioSource.PlayClipAtPoint(clip, position, volume); });
        }

        public static string PlayAtFullVolume(AudioClip clip, Vector3 position)
        {
            return Texts.Catch(delegate { AudioSource.PlayClipAtPoint(clip, position); });
        }

        public static string OneShot(AudioSource source, AudioClip clip)
        {
            return Texts.Catch(delegate { source.PlayOneShot(clip); });
        }

        // Lines and rays draw nothing in the player; they only have to run.
        public static string Lines()
        {
            return Texts.Catch(delegate
            {
                Debug.DrawLine(Vector3.zero, Vector3.one);
                Debug.DrawRay(Vector3.zero, Vector3.one);
                Debug.DrawRay(Vector3.zero, Vector3.one, Color.red);
            });
        }
    }
}
