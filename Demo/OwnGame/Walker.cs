using QuarnEngine;

// The player: walks a fixed number of physics steps, each one a step forward and a turn,
// then reports where it stands, which way it faces and where its head lamp shines from.
public class Walker : MonoBehaviour
{
    public float stepLength = 0.1f;
    public float turnDegrees = 3f;
    public int steps = 40;
    // Where the lamp sits in the walker's own space.
    public Vector3 lampOffset = new Vector3(0, 0, 0.6f);

    int taken;

    public bool Done { get { return taken >= steps; } }

    // Physics steps come at a fixed rate, whatever the frame rate: the walk is the same on
    // every run.
    void FixedUpdate()
    {
        if (Done)
            return;
        transform.Translate(0, 0, stepLength);
        transform.Rotate(0, turnDegrees, 0);
        ++taken;
        if (Done)
            Report();
    }

    void Report()
    {
        Vector3 forward = transform.forward;
        float heading = Mathf.Atan2(forward.x, forward.z) * Mathf.Rad2Deg;
        Light lamp = GetComponentInChildren<Light>();
        Debug.Log("Walker: after " + taken + " steps at " + Readout.Point(transform.position) + " heading " +
                  Readout.Number(heading));
        Debug.Log("Walker: lamp " + lamp.name + " at " + Readout.Point(transform.TransformPoint(lampOffset)) +
                  ", its own position " + Readout.Point(lamp.transform.position));
    }
}
