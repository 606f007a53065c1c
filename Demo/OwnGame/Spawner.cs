using System.Collections.Generic;
using QuarnEngine;

// Drops copies of an inactive crate onto the floor in its first physics step, lets them
// settle, reports where they rest and clears them away.
public class Spawner : MonoBehaviour
{
    public GameObject crate;
    public int count = 3;
    public float spacing = 2f;
    public float dropHeight = 2f;
    public int settleSteps = 100;

    readonly List<GameObject> dropped = new List<GameObject>();
    int fixedSteps;
    int clearedInFrame = -1;

    public bool Done { get; private set; }
    public int Rested { get; private set; }

    void FixedUpdate()
    {
        ++fixedSteps;
        if (fixedSteps == 1)
            Drop();
        else if (fixedSteps == settleSteps)
            Settle();
    }

    void Drop()
    {
        for (int i = 0; i < count; ++i)
        {
            // A little disorder: a random sideways nudge and a height from smooth noise.
            float x = (i - (count - 1) * 0.5f) * spacing + Random.Range(-0.25f, 0.25f);
            float y = dropHeight + Mathf.PerlinNoise(i * 0.37f + 0.1f, 0.5f);
            GameObject copy = (GameObject)Instantiate(crate, new Vector3(x, y, 4), Quaternion.identity);
            copy.name = "Crate " + (i + 1);
            copy.active = true;
            dropped.Add(copy);
        }
        Debug.Log("Spawner: dropped " + dropped.Count + " copies of " + crate.name);
    }

    void Settle()
    {
        foreach (GameObject copy in dropped)
        {
            Rigidbody body = copy.GetComponent<Rigidbody>();
            float height = copy.transform.position.y;
            if (Mathf.Abs(height - 0.5f) < 0.05f && body.velocity.magnitude < 0.01f)
                ++Rested;
            Debug.Log("Spawner: " + copy.name + " rests at height " + height.ToString("0.0") + " with speed " +
                      body.velocity.magnitude.ToString("0.0"));
        }
        int tagged = GameObject.FindGameObjectsWithTag("Respawn").Length;
        Debug.Log("Spawner: " + tagged + " crates tagged Respawn; clearing them");
        foreach (GameObject copy in dropped)
            Destroy(copy);
        dropped.Clear();
        clearedInFrame = Time.frameCount;
    }

    // Objects go at the end of the frame that destroys them: counted a frame later.
    void Update()
    {
        if (Done || clearedInFrame < 0 || Time.frameCount <= clearedInFrame)
            return;
        Debug.Log("Spawner: " + GameObject.FindGameObjectsWithTag("Respawn").Length + " crates left");
        Done = true;
    }
}
