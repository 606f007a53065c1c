using System;
using System.Globalization;
using QuarnEngine;

// Builds a small yard of machines away from the rest of the demo (around z = 100) and
// reports what they do: its own body hangs by a fixed joint weaker than its weight, a
// hinged pendulum swings, three character controllers walk onto a low step, into a high
// one and up a mesh-collider ramp, and a cart on wheel colliders drives off on motor torque
// and coasts.
public class Mechanic : MonoBehaviour
{
    const float kPendulumLength = 1.0f;
    const float kBobRadius = 0.1f;
    const float kStartAngle = 5.0f;
    const float kWalkSpeed = 1.5f;
    const int kStandSteps = 10;
    const int kWalkSteps = 100;
    const int kMotorSteps = 50;
    const int kCoastReportStep = 100;
    const float kWheelRadius = 0.4f;

    int fixedSteps;
    bool jointBroke;

    Transform bob;
    float pivotX;
    float previousOffset;
    float firstCrossing = -1.0f;

    CharacterController[] walkers;
    string[] walkerGoals;
    float[] standingBottoms;

    Rigidbody cart;
    WheelCollider[] wheels;

    static string F(float value)
    {
        return value.ToString("0.000", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        FixedJoint hook = (FixedJoint)gameObject.AddComponent("FixedJoint");
        hook.breakForce = 10;
        Box("Yard", new Vector3(150, -0.5f, 100), new Vector3(200, 1, 100));
        BuildPendulum();
        BuildWalkers();
        BuildCart();
    }

    static GameObject Box(string name, Vector3 position, Vector3 size)
    {
        GameObject box = new GameObject(name);
        box.transform.position = position;
        ((BoxCollider)box.AddComponent("BoxCollider")).size = size;
        return box;
    }

    // A small ball a metre below a hinge, let go 5 degrees from the vertical.
    void BuildPendulum()
    {
        GameObject ball = new GameObject("Bob");
        float angle = kStartAngle * (float)Math.PI / 180.0f;
        pivotX = 100;
        ball.transform.position = new Vector3(pivotX + (float)Math.Sin(angle) * kPendulumLength,
                                              3 - (float)Math.Cos(angle) * kPendulumLength, 100);
        ((SphereCollider)ball.AddComponent("SphereCollider")).radius = kBobRadius;
        Rigidbody body = (Rigidbody)ball.AddComponent("Rigidbody");
        body.angularDrag = 0;
        HingeJoint hinge = (HingeJoint)ball.AddComponent("HingeJoint");
        hinge.axis = new Vector3(0, 0, 1);
        hinge.anchor = new Vector3(-(float)Math.Sin(angle) * kPendulumLength, (float)Math.Cos(angle) * kPendulumLength, 0);
        bob = ball.transform;
        previousOffset = bob.position.x - pivotX;
    }

    void BuildWalkers()
    {
        walkerGoals = new string[] { "the 0.25 step", "the 0.4 step", "the ramp" };
        walkers = new CharacterController[3];
        standingBottoms = new float[3];
        for (int i = 0; i < 3; ++i)
        {
            float z = 85 + 3 * i;
            GameObject walker = new GameObject("Walker" + i);
            walker.transform.position = new Vector3(60, 1.1f, z);
            walkers[i] = (CharacterController)walker.AddComponent("CharacterController");
            walkers[i].stepOffset = 0.3f;
            walkers[i].slopeLimit = 45;
        }
        Box("Low step", new Vector3(63, 0.125f, 85), new Vector3(4, 0.25f, 2));
        Box("High step", new Vector3(63, 0.2f, 88), new Vector3(4, 0.4f, 2));
        // A ramp rising 0.5 over 1 (27 degrees) from x = 60.8, then flat to x = 65.5.
        Mesh ramp = new Mesh();
        ramp.vertices = new Vector3[] { new Vector3(0.8f, 0, -1), new Vector3(1.8f, 0.5f, -1), new Vector3(0.8f, 0, 1),
                                        new Vector3(1.8f, 0.5f, 1), new Vector3(5.5f, 0.5f, -1), new Vector3(5.5f, 0.5f, 1) };
        ramp.triangles = new int[] { 0, 2, 1, 1, 2, 3, 1, 3, 4, 4, 3, 5 };
        GameObject rampObject = new GameObject("Ramp");
        rampObject.transform.position = new Vector3(60, 0, 91);
        ((MeshCollider)rampObject.AddComponent("MeshCollider")).sharedMesh = ramp;
    }

    // A 100 kg cart on four wheels, forward along z; the rear wheels drive.
    void BuildCart()
    {
        cart = (Rigidbody)Box("Cart", new Vector3(150, 0.95f, 100), new Vector3(2, 0.5f, 4)).AddComponent("Rigidbody");
        cart.mass = 100;
        wheels = new WheelCollider[4];
        for (int i = 0; i < 4; ++i)
        {
            GameObject wheel = new GameObject("Wheel" + i);
            wheel.transform.position = new Vector3(i % 2 == 0 ? 149.1f : 150.9f, 0.7f, i < 2 ? 101.5f : 98.5f);
            wheel.transform.parent = cart.transform;
            wheels[i] = (WheelCollider)wheel.AddComponent("WheelCollider");
            wheels[i].radius = kWheelRadius;
            wheels[i].suspensionDistance = 0.3f;
            JointSpring spring = new JointSpring();
            spring.spring = 5000;
            spring.damper = 1000;
            wheels[i].suspensionSpring = spring;
        }
    }

    void FixedUpdate()
    {
        ++fixedSteps;
        if (fixedSteps == 2)
            Debug.Log("Mechanic: the hook's joint is gone: " + (jointBroke && gameObject.GetComponent("FixedJoint") == null));
        TimePendulum();
        Walk();
        Drive();
    }

    void OnJointBreak(float impulse)
    {
        jointBroke = true;
        Debug.Log("Mechanic: the hook's joint broke in fixed step " + fixedSteps + " with impulse " + F(impulse));
    }

    // A full swing lies between two crossings of the vertical in the same direction; each
    // crossing is placed between the steps around it.
    void TimePendulum()
    {
        if (bob == null)
            return;
        float offset = bob.position.x - pivotX;
        if (previousOffset > 0 && offset <= 0)
        {
            float dt = Time.fixedDeltaTime;
            float crossing = (fixedSteps - 2 + previousOffset / (previousOffset - offset)) * dt;
            if (firstCrossing < 0)
                firstCrossing = crossing;
            else
            {
                Debug.Log("Mechanic: the pendulum swings with a period of " + F(crossing - firstCrossing) + " s");
                bob = null;
            }
        }
        previousOffset = offset;
    }

    void Walk()
    {
        for (int i = 0; i < walkers.Length; ++i)
        {
            CharacterController walker = walkers[i];
            float bottom = walker.transform.position.y - walker.height / 2;
            if (fixedSteps <= kStandSteps)
            {
                walker.SimpleMove(new Vector3(0, 0, 0));
                standingBottoms[i] = bottom;
            }
            else if (fixedSteps <= kStandSteps + kWalkSteps)
                walker.SimpleMove(new Vector3(kWalkSpeed, 0, 0));
            else if (fixedSteps == kStandSteps + kWalkSteps + 1)
                Debug.Log("Mechanic: the walker at " + walkerGoals[i] + " rose " + F(bottom - standingBottoms[i]) +
                          " and stopped at x " + F(walker.transform.position.x));
        }
    }

    void Drive()
    {
        float torque = fixedSteps <= kMotorSteps ? 50 : 0;
        wheels[2].motorTorque = torque;
        wheels[3].motorTorque = torque;
        if (fixedSteps == kCoastReportStep)
            Debug.Log("Mechanic: the cart coasts at " + F(cart.velocity.z) + " m/s; its front wheel turns at " +
                      F(wheels[0].rpm) + " rpm");
    }
}
