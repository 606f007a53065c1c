using System;
using System.Reflection;

namespace QuarnEngine
{
    // Calls by name whose argument the engine could not convert itself: reflection's
    // binder converts it or reports that the method does not fit.
    public static class SetupCoroutine
    {
        const BindingFlags kInstanceMethod = BindingFlags.InvokeMethod | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance;
        const BindingFlags kStaticMethod = BindingFlags.InvokeMethod | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static;

        public static object InvokeMember(object behaviour, string name, object variable)
        {
            return behaviour.GetType().InvokeMember(name, kInstanceMethod, null, behaviour, Arguments(variable));
        }

        public static object InvokeStatic(Type klass, string name, object variable)
        {
            return klass.InvokeMember(name, kStaticMethod, null, null, Arguments(variable));
        }

        static object[] Arguments(object variable)
        {
            return variable != null ? new object[] { variable } : null;
        }
    }
}
