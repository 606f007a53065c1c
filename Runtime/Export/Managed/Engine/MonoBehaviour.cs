using System.Collections;

namespace QuarnEngine
{
    // The overloads through which scripts start and stop coroutines and invokes.
    public partial class MonoBehaviour
    {
        // The transform that this script's transform property handed out.
        internal Transform m_KeptTransform;

        // Scripts read their own transform most of all, so a script keeps the transform it
        // handed out and hands it out again for as long as both twins are still bound to their
        // engine objects: a component never changes game object and a game object keeps its
        // transform. Once either twin is not bound (a destroyed object, an unbound twin) the
        // engine is asked again, and raises what it raises for this component. Other
        // components, and a script read as a Component, ask every time, which keeps their
        // twins, and the transforms' own, one field smaller.
        public new Transform transform
        {
            get
            {
                Transform kept = m_KeptTransform;
                if ((object)kept != null && kept.m_CachedPtr != System.IntPtr.Zero && m_CachedPtr != System.IntPtr.Zero)
                    return kept;
                kept = base.transform;
                m_KeptTransform = kept;
                return kept;
            }
        }

        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        public void CancelInvoke()
        {
            Internal_CancelInvokeAll();
        }

        public bool IsInvoking()
        {
            return Internal_IsInvokingAll();
        }
    }
}
