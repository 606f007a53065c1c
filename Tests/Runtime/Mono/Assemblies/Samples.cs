using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;
using QuarnEngine;

namespace Samples
{
    // Managed code that the tests call into.
    public static class Thrower
    {
        // Kept out of its callers, so that its own frame shows in their traces.
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void Throw()
        {
            throw new InvalidOperationException("sample failure");
        }

        public static void ThrowWrapped()
        {
            try
            {
                Throw();
            }
            catch (Exception inner)
            {
                throw new QuarnException("wrapped", inner);
            }
        }

        // No script catches this one.
        public static void ThrowOnThread()
        {
            Thread thread = new Thread(Throw);
            thread.Start();
            thread.Join();
        }

        public static string StackFromHere()
        {
            return StackTraceUtility.ExtractStackTrace();
        }

        // Mono turns the fault of a null dereference into an exception only while it owns
        // the fault signals.
        public static bool CatchesNullReference()
        {
            try
            {
                string text = null;
                return text.Length == 0;
            }
            catch (NullReferenceException)
            {
                return true;
            }
        }
    }

    // Allocation-heavy work for threads the runtime did not start: every round keeps a set of
    // filled arrays alive while it makes short-lived strings, collects now and then, and counts
    // the arrays whose contents did not survive.
    public static class Churn
    {
        public static int DamagedArrays(int rounds)
        {
            int damaged = 0;
            for (int round = 0; round < rounds; ++round)
            {
                var kept = new int[64][];
                for (int i = 0; i < kept.Length; ++i)
                {
                    kept[i] = new int[16 + i];
                    for (int j = 0; j < kept[i].Length; ++j)
                        kept[i][j] = round * 1000 + i + j;
                    string passing = "array " + i + " of round " + round;
                    if (passing.Length == 0)
                        ++damaged;
                }
                if (round % 8 == 7)
                    GC.Collect();
                for (int i = 0; i < kept.Length; ++i)
                {
                    for (int j = 0; j < kept[i].Length; ++j)
                    {
                        if (kept[i][j] != round * 1000 + i + j)
                        {
                            ++damaged;
                            break;
                        }
                    }
                }
            }
            return damaged;
        }
    }

    public static class Output
    {
        public static void Print(string text)
        {
            Console.Out.Write(text);
            Console.Out.Flush();
        }
    }

    public static class LogListener
    {
        public static string lastLog;

        public static void Listen()
        {
            Application.RegisterLogCallback(Remember);
        }

        static void Remember(string condition, string stackTrace, LogType type)
        {
            lastLog = condition + "|" + stackTrace + "|" + type;
        }
    }

    // Native plug-ins that only the engine's plug-in finder can locate.
    public static class Plugins
    {
        [DllImport("QuarnTestPlugin")]
        static extern int quarn_test_plugin_answer();

        [DllImport("QuarnUnknownPlugin")]
        static extern int quarn_unknown_plugin_answer();

        public static int CallFoundPlugin()
        {
            return quarn_test_plugin_answer();
        }

        public static bool UnknownPluginIsMissing()
        {
            try
            {
                quarn_unknown_plugin_answer();
                return false;
            }
            catch (DllNotFoundException)
            {
                return true;
            }
        }
    }

    public class Counter : MonoBehaviour
    {
        public float total;
        int calls;

        void Add(float amount)
        {
            total += amount;
            calls++;
        }

        static float Twice(float value)
        {
            return value * 2;
        }
    }
}
