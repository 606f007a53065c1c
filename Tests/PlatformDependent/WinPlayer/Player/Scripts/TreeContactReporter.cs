using QuarnEngine;

// On a ball: logs the first contact whose normal is nearly level (a tree's trunk rather
// than the ground), with the fixed step it came in, the point, the normal and the collider.
public class TreeContactReporter : MonoBehaviour
{
    bool reported;

    static string V(Vector3 v)
    {
        return v.x.ToString("R") + " " + v.y.ToString("R") + " " + v.z.ToString("R");
    }

    void OnCollisionStay(Collision collision)
    {
        Report(collision);
    }

    void OnCollisionEnter(Collision collision)
    {
        Report(collision);
    }

    void Report(Collision collision)
    {
        if (reported)
            return;
        foreach (ContactPoint contact in collision.contacts)
        {
            if (Mathf.Abs(contact.normal.y) > 0.5f)
                continue;
            reported = true;
            Debug.Log("TerrainWatcher: tree contact " + Time.fixedTime.ToString("R") + " " + V(contact.point) +
                      " normal " + V(contact.normal) + " collider " + collision.collider.name);
            return;
        }
    }
}
