using QuarnEngine;

namespace Benchmarks
{
    // The character controller benchmark's walkers, made and moved from a script.
    public static class ControllerMoves
    {
        static CharacterController[] controllers;

        // Makes `count` walkers at (x, y, z) with z in lanes `spacing` apart around 0, each
        // with a controller of the given capsule, slope limit and step offset.
        public static void Make(int count, float x, float y, float spacing, float radius, float height,
                                float slopeLimit, float stepOffset)
        {
            controllers = new CharacterController[count];
            for (int i = 0; i < count; i++)
            {
                GameObject walker = new GameObject("Walker");
                walker.transform.position = new Vector3(x, y, (i - 0.5f * (count - 1)) * spacing);
                CharacterController controller = (CharacterController)walker.AddComponent("CharacterController");
                controller.radius = radius;
                controller.height = height;
                controller.slopeLimit = slopeLimit;
                controller.stepOffset = stepOffset;
                controllers[i] = controller;
            }
        }

        // Moves every walker by (x, y, z); answers how many ended the move on the ground.
        public static int MoveAll(float x, float y, float z)
        {
            Vector3 motion = new Vector3(x, y, z);
            int grounded = 0;
            for (int i = 0; i < controllers.Length; i++)
            {
                if ((controllers[i].Move(motion) & CollisionFlags.Below) != 0)
                    grounded++;
            }
            return grounded;
        }

        // The walkers' mean x.
        public static float MeanX()
        {
            float sum = 0.0f;
            for (int i = 0; i < controllers.Length; i++)
                sum += controllers[i].transform.position.x;
            return sum / controllers.Length;
        }
    }
}
