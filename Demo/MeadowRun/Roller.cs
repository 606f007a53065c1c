using QuarnEngine;

// The ball: each physics step it pushes itself over the ground towards the meadow's next
// gem, steering its velocity along the ground towards the way to the gem at its top speed
// (a force no stronger than "push"), and rolls on the terrain under gravity. It collects a
// gem by touching its trigger.
public class Roller : MonoBehaviour
{
    public Meadow meadow;
    public float push = 12f;
    public float topSpeed = 5f;

    void FixedUpdate()
    {
        Transform target = meadow.Target;
        if (target == null)
            return;
        Vector3 way = target.position - transform.position;
        way.y = 0f;
        Vector3 velocity = rigidbody.velocity;
        velocity.y = 0f;
        Vector3 force = (way.normalized * topSpeed - velocity) * rigidbody.mass / Time.fixedDeltaTime;
        if (force.magnitude > push)
            force = force.normalized * push;
        rigidbody.AddForce(force);
    }

    void OnTriggerEnter(Collider other)
    {
        meadow.Collect(other.gameObject);
    }
}
