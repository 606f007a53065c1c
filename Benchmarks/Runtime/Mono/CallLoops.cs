using System.Runtime.CompilerServices;
using QuarnEngine;
using Object = QuarnEngine.Object;
using Random = QuarnEngine.Random;

namespace Benchmarks
{
    // Loops for the cost of one call into the engine against one plain managed call.
    public static class CallLoops
    {
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int ManagedGetter()
        {
            return 7;
        }

        public static int ManagedGetterLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += ManagedGetter();
            return sum;
        }

        // A static getter: the internal call's own cost.
        public static int EngineStaticGetterLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += Random.seed;
            return sum;
        }

        // The same engine function, registered as a raw internal call: no transitions of the
        // runtime's thread state around it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RawSeed();

        public static int EngineStaticGetterRawLoop(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += RawSeed();
            return sum;
        }

        // An instance getter: the call and the twin's cached pointer.
        public static int EngineInstanceGetterLoop(Object target, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += (int)target.hideFlags;
            return sum;
        }
    }
}
