using System;
using QuarnEngine;

namespace NoDebugScripts
{
    // Built without debug information: no frame of these methods names a file or a line.
    public static class Logger
    {
        public static void Say(string text)
        {
            Debug.Log(text);
        }

        public static void Fail()
        {
            throw new InvalidOperationException("failure without symbols");
        }
    }
}
