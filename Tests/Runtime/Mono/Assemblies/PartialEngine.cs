using System;

// An engine assembly that lacks almost everything the engine looks up by name.
namespace QuarnEngine
{
    public class Object
    {
    }

    public class Component : Object
    {
    }

    // Named like an engine class, but no engine object: the class tables pass it over.
    public class Transform
    {
    }

    // Present without SetProjectFolder.
    public static class StackTraceUtility
    {
        public static string ExtractStackTrace()
        {
            return Environment.StackTrace;
        }
    }
}
