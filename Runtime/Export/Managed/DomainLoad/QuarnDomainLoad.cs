using System;
using System.IO;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Runs in the root domain. The engine creates each script domain through it and
    // learns the new domain from the internal call made inside that domain.
    public static class QuarnDomainLoad
    {
        static AppDomain s_ScriptDomain;

        // Running the loader as the root domain's program makes it the entry assembly, so
        // the engine finds its class in the root domain afterwards.
        static int Main(string[] args)
        {
            return 0;
        }

        public static void CreateDomainAndLoad(string loaderPath)
        {
            AppDomainSetup setup = new AppDomainSetup();
            // The new domain loads this assembly again to run RegisterInDomain.
            setup.ApplicationBase = Path.GetDirectoryName(loaderPath);
            s_ScriptDomain = AppDomain.CreateDomain("Quarn Script Domain", null, setup);
            s_ScriptDomain.DoCallBack(RegisterInDomain);
        }

        public static void UnloadDomain()
        {
            AppDomain domain = s_ScriptDomain;
            s_ScriptDomain = null;
            if (domain != null)
                AppDomain.Unload(domain);
        }

        static void RegisterInDomain()
        {
            RegisterDomainAndLoadAssemblies();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void RegisterDomainAndLoadAssemblies();
    }
}
