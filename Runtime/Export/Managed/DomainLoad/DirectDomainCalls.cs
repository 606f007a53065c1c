using System;
using System.Reflection;

namespace QuarnEngine
{
    // AppDomain.CreateDomain hands back a remoting proxy of the new domain, and the first
    // proxy brings up the runtime's whole remoting and serialization machinery, every
    // method of it compiled on the spot: nine tenths of the player's start-up went there.
    // The runtime's own calls behind CreateDomain, behind the proxy's switch into the
    // domain and behind AppDomain.Unload make, enter and unload a domain without any of it.
    static class DirectDomainCalls
    {
        const BindingFlags kRuntimeCall = BindingFlags.NonPublic | BindingFlags.Static;

        static readonly MethodInfo s_Create = typeof(AppDomain).GetMethod("createDomain", kRuntimeCall);
        static readonly MethodInfo s_InvokeIn = typeof(AppDomain).GetMethod("InvokeInDomain", kRuntimeCall);
        static readonly MethodInfo s_Unload = typeof(AppDomain).GetMethod("InternalUnload", kRuntimeCall);

        // Makes the domain, runs inside it a static method without parameters that answers
        // the domain's ID, and answers that ID. The domain's object is not kept: it lives in
        // the new domain and must not outlive it in a static of this one.
        public static int CreateAndRun(string name, AppDomainSetup setup, MethodInfo method)
        {
            AppDomain domain = (AppDomain)s_Create.Invoke(null, new object[] { name, setup });
            return (int)s_InvokeIn.Invoke(null, new object[] { domain, method, null, null });
        }

        public static void Unload(int domainID)
        {
            s_Unload.Invoke(null, new object[] { domainID });
        }
    }
}
