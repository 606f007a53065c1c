using QuarnEngine;

// Counts the particle collisions its game object hears of: a particle system's bounces off
// any collider, or any system's bounces off this object's collider. Reports the count once
// after `reportAfter` seconds.
public class CollisionTally : MonoBehaviour
{
    public float reportAfter = 3.0f;

    int collisions;
    float started;
    bool reported;

    void Start()
    {
        started = Time.time;
    }

    void OnParticleCollision(GameObject other)
    {
        ++collisions;
    }

    void Update()
    {
        if (!reported && Time.time - started >= reportAfter)
        {
            reported = true;
            Debug.Log("CollisionTally: " + gameObject.name + " heard " + collisions + " particle collisions");
        }
    }
}
