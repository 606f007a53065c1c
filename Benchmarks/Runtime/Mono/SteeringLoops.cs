using QuarnEngine;

namespace Benchmarks
{
    // A game-like frame of script maths: a flock of objects, each seeking a target that
    // circles the origin with a limited steering force, moving, and turning its rotation
    // about the vertical axis towards its velocity. Vectors and quaternions only; no engine
    // calls. Tools/bench/steering.gd does the same work in GDScript.
    public static class SteeringLoops
    {
        const float kMaxSpeed = 4.0f;
        const float kMaxForce = 2.0f;
        const float kTurnRate = 0.5f;

        static Vector3[] positions;
        static Vector3[] velocities;
        static Quaternion[] rotations;
        static float time;

        // Places count objects on a grid, at rest and facing forward.
        public static bool MakeFlock(int count)
        {
            positions = new Vector3[count];
            velocities = new Vector3[count];
            rotations = new Quaternion[count];
            for (int i = 0; i < count; i++)
            {
                positions[i] = new Vector3((i % 32) - 16.0f, 0.0f, (i / 32) - 16.0f);
                velocities[i] = Vector3.zero;
                rotations[i] = Quaternion.identity;
            }
            time = 0.0f;
            return true;
        }

        // One frame of deltaTime seconds for every object; returns a sum over all of them
        // so that none of the work can be left out.
        public static float Frame(float deltaTime)
        {
            time += deltaTime;
            Vector3 target = new Vector3(Mathf.Cos(time), 0.0f, Mathf.Sin(time)) * 10.0f;
            float sum = 0.0f;
            for (int i = 0; i < positions.Length; i++)
            {
                Vector3 toTarget = target - positions[i];
                float distance = toTarget.magnitude;
                Vector3 desired = toTarget * (kMaxSpeed / (distance + 0.001f));
                Vector3 steer = desired - velocities[i];
                float force = steer.magnitude;
                if (force > kMaxForce)
                    steer = steer * (kMaxForce / force);
                velocities[i] += steer * deltaTime;
                positions[i] += velocities[i] * deltaTime;

                Vector3 forward = rotations[i] * Vector3.forward;
                float half = Vector3.Cross(forward, velocities[i]).y * kTurnRate * deltaTime * 0.5f;
                Quaternion spin = new Quaternion(0.0f, Mathf.Sin(half), 0.0f, Mathf.Cos(half));
                rotations[i] = spin * rotations[i];
                sum += Vector3.Dot(forward, velocities[i]);
            }
            return sum;
        }
    }
}
