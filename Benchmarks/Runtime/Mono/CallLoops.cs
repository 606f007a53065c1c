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

    // A script's frame of material changes: one float of a material set again and again.
    public static class MaterialLoops
    {
        static Material material;

        // The material of a shader that declares the float; false when it is not declared.
        public static bool MakeMaterial()
        {
            material = new Material("Shader \"Benchmarks/Glow\" { Properties { _Glow (\"Glow\", Float) = 0 } " +
                                    "SubShader { Pass { } } }");
            return material.HasProperty("_Glow");
        }

        // Sets the float to 0, 1, ... count - 1; returns what the material then holds.
        public static float SetFloatLoop(int count)
        {
            for (int i = 0; i < count; i++)
                material.SetFloat("_Glow", i);
            return material.GetFloat("_Glow");
        }
    }
}
