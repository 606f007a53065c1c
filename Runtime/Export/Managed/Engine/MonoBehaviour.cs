using System.Collections;

namespace QuarnEngine
{
    // The overloads through which scripts start and stop coroutines and invokes.
    public partial class MonoBehaviour
    {
        // The transform that Component.transform handed out to this script.
        internal Transform m_KeptTransform;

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
