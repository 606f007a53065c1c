using QuarnEngine;

namespace Benchmarks
{
    // The rays of the physics benchmarks cast from a script.
    public static class PhysicsRayLoops
    {
        // Casts `rays` rays straight down from `height`, their x and z spread over the box
        // grid as the native loop spreads them, through the public Physics.Raycast that
        // answers a hit; answers the sum of the hit distances.
        public static float CastDown(int rays, float height)
        {
            float sum = 0.0f;
            Vector3 down = new Vector3(0.0f, -1.0f, 0.0f);
            RaycastHit hit;
            for (int ray = 0; ray < rays; ray++)
            {
                Vector3 origin = new Vector3(-10.0f + 20.0f * (float)((ray * 37) % rays) / rays, height,
                                             -10.0f + 20.0f * (float)((ray * 61) % rays) / rays);
                if (Physics.Raycast(origin, down, out hit))
                    sum += hit.distance;
            }
            return sum;
        }
    }
}
