using QuarnEngine;

// Flies its camera over the terrain: from the pose of `path`'s first five numbers to that of
// its last five (x, y, z, yaw and pitch in degrees, pitch downwards) in `flightSeconds`,
// then holds still. `shotSeconds` after the start it logs its pose and, when `screenshot`
// names a file (relative to the data folder), takes a screenshot of that frame.
public class Glider : MonoBehaviour
{
    public float[] path = new float[0];
    public float flightSeconds = 0.8f;
    public float shotSeconds = 1.0f;
    public string screenshot = "";

    float startTime;
    bool shot;

    static string F(float value)
    {
        return value.ToString("R");
    }

    static string V(Vector3 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z);
    }

    void Start()
    {
        startTime = Time.time;
        Place(0);
    }

    void Place(float t)
    {
        if (path.Length < 10)
            return;
        if (t > 1)
            t = 1;
        float[] pose = new float[5];
        for (int i = 0; i < 5; ++i)
            pose[i] = path[i] + (path[5 + i] - path[i]) * t;
        transform.position = new Vector3(pose[0], pose[1], pose[2]);
        transform.rotation = Quaternion.Euler(pose[4], pose[3], 0);
    }

    void Update()
    {
        float elapsed = Time.time - startTime;
        Place(flightSeconds > 0 ? elapsed / flightSeconds : 1);
        if (shot || elapsed < shotSeconds)
            return;
        shot = true;
        Debug.Log("Glider: shot at " + V(transform.position) + " forward " + V(transform.forward) + " up " +
                  V(transform.up) + " screen " + Screen.width + " " + Screen.height);
        if (screenshot != "")
            Application.CaptureScreenshot(screenshot);
    }
}
