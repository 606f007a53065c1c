using System;
using System.Runtime.CompilerServices;

// Domain loaders that fail in each way the engine reports. The build compiles one per
// defined symbol.
namespace QuarnEngine
{
#if NO_LOADER_CLASS
    public static class OtherDomainLoad
#else
    public static class QuarnDomainLoad
#endif
    {
        static int Main(string[] args)
        {
            return 0;
        }

#if THROWING_LOADER
        public static void CreateDomainAndLoad(string loaderPath)
        {
            throw new InvalidOperationException("no domain for " + loaderPath);
        }
#elif SILENT_LOADER
        // Creates nothing and never tells the engine about a domain.
        public static void CreateDomainAndLoad(string loaderPath)
        {
        }
#endif

        public static void UnloadDomain()
        {
        }
    }
}
