using QuarnEngine;

// Steps its transform one unit along x every frame.
public class Mover : MonoBehaviour
{
    // A property, not a field: the data holds no script fields for it.
    public int Updates { get; private set; }

    void Awake()
    {
        Debug.Log("Mover: Awake (frame " + Time.frameCount + ")");
    }

    void Start()
    {
        Debug.Log("Mover: Start (frame " + Time.frameCount + ")");
    }

    void Update()
    {
        ++Updates;
        Vector3 local = transform.localPosition;
        transform.localPosition = new Vector3(local.x + 1, local.y, local.z);
    }
}
