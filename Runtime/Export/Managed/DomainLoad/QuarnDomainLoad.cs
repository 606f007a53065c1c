using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Runs in the root domain. The engine creates each script domain through it and
    // learns the new domain from the internal call made inside that domain.
    public static class QuarnDomainLoad
    {
        // The script domain's ID; 0 while there is none (the root domain's ID is 1).
        static int s_ScriptDomainID;

        // Running the loader as the root domain's program makes it the entry assembly, so
        // the engine finds its class in the root domain afterwards.
        static int Main(string[] args)
        {
            return 0;
        }

        public static void CreateDomainAndLoad(string loaderPath)
        {
            AppDomainSetup setup = new AppDomainSetup();
            setup.ApplicationBase = FolderOf(loaderPath);
            // As AppDomain.CreateDomain would: the name of the root domain's configuration
            // file (the loader's path with ".config"), looked for in the new domain's folder.
            // Reading it from the root domain's set-up would cost half as much again as the
            // rest of the domain's creation.
            setup.ConfigurationFile = FileNameOf(loaderPath) + ".config";
            MethodInfo register = typeof(QuarnDomainLoad).GetMethod("RegisterInDomain", BindingFlags.NonPublic | BindingFlags.Static);
            s_ScriptDomainID = DirectDomainCalls.CreateAndRun("Quarn Script Domain", setup, register);
        }

        public static void UnloadDomain()
        {
            int domainID = s_ScriptDomainID;
            s_ScriptDomainID = 0;
            if (domainID != 0)
                DirectDomainCalls.Unload(domainID);
        }

        // Only code inside a domain can read its ID without a proxy.
        static int RegisterInDomain()
        {
            RegisterDomainAndLoadAssemblies();
            return AppDomain.CurrentDomain.Id;
        }

        // The text before, and after, the last separator. Path.GetDirectoryName would do,
        // but its first call compiles the class library's vectorised searches: a fifth of
        // the cost of the domain's creation.
        static string FolderOf(string path)
        {
            int separator = LastSeparator(path);
            return separator < 0 ? "" : path.Substring(0, separator);
        }

        static string FileNameOf(string path)
        {
            return path.Substring(LastSeparator(path) + 1);
        }

        static int LastSeparator(string path)
        {
            for (int i = path.Length - 1; i >= 0; --i)
            {
                if (path[i] == '/' || path[i] == '\\')
                    return i;
            }
            return -1;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void RegisterDomainAndLoadAssemblies();
    }
}
