using QuarnEngine;

namespace Benchmarks
{
    // A script's frame of vector maths: the same work written with the engine's Vector3
    // members and written out by hand on floats, and moving a transform by Translate and by
    // the same arithmetic on its position. Each loop returns a value that depends on every
    // step, so none of it can be left out.
    public static class VectorLoops
    {
        static Transform mover;

        public static bool MakeMover()
        {
            mover = new GameObject("Mover").transform;
            return mover != null;
        }

        // Per step: a damped move towards a target, a cross product and a dot product.
        public static float Operators(int count)
        {
            Vector3 position = Vector3.zero;
            Vector3 velocity = new Vector3(0.5f, 0.25f, -0.125f);
            Vector3 target = new Vector3(3.0f, -2.0f, 1.0f);
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
            {
                velocity = velocity * 0.98f + (target - position) * 0.001f;
                position += velocity * 0.016f;
                Vector3 side = Vector3.Cross(velocity, Vector3.up);
                sum += Vector3.Dot(side, position);
            }
            return sum + position.x;
        }

        public static float Inline(int count)
        {
            float px = 0.0f, py = 0.0f, pz = 0.0f;
            float vx = 0.5f, vy = 0.25f, vz = -0.125f;
            float tx = 3.0f, ty = -2.0f, tz = 1.0f;
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
            {
                vx = vx * 0.98f + (tx - px) * 0.001f;
                vy = vy * 0.98f + (ty - py) * 0.001f;
                vz = vz * 0.98f + (tz - pz) * 0.001f;
                px += vx * 0.016f;
                py += vy * 0.016f;
                pz += vz * 0.016f;
                // The cross product with (0, 1, 0): (vy * 0 - vz * 1, vz * 0 - vx * 0, vx * 1 - vy * 0).
                float sx = vy * 0.0f - vz * 1.0f, sy = vz * 0.0f - vx * 0.0f, sz = vx * 1.0f - vy * 0.0f;
                sum += sx * px + sy * py + sz * pz;
            }
            return sum + px;
        }

        // Moves the transform by a small step along its own axes, count times.
        public static float Translate(int count)
        {
            mover.position = Vector3.zero;
            Vector3 step = new Vector3(0.001f, 0.0f, 0.0f);
            for (int i = 0; i < count; i++)
                mover.Translate(step);
            return mover.position.x;
        }

        // The same move written out: the step turned into the world and added to the position.
        public static float TranslateInline(int count)
        {
            mover.position = Vector3.zero;
            Vector3 step = new Vector3(0.001f, 0.0f, 0.0f);
            for (int i = 0; i < count; i++)
                mover.position = mover.position + mover.TransformDirection(step);
            return mover.position.x;
        }
    }
}
