using QuarnEngine;

// Drops a crate onto the ground: measures the drop with a ray beside the crate, counts the
// fixed steps until the crate lands and reports what it landed on and where it rests.
public class Physicist : MonoBehaviour
{
    int fixedSteps;
    int landings;

    void Start()
    {
        Vector3 beside = transform.position;
        beside.x += 3;
        RaycastHit hit;
        if (Physics.Raycast(beside, new Vector3(0, -1, 0), out hit))
            Debug.Log("Physicist: the ground is " + hit.distance.ToString("0.00") + " below the crate's centre, on " +
                      hit.collider.name);
        else
            Debug.Log("Physicist: no ground below");
    }

    void FixedUpdate()
    {
        ++fixedSteps;
    }

    void OnCollisionEnter(Collision collision)
    {
        ++landings;
        if (landings == 1)
        {
            Debug.Log("Physicist: the crate landed on " + collision.collider.name + " in fixed step " + fixedSteps);
            Invoke("ReportRest", 1.0f);
        }
    }

    void ReportRest()
    {
        Debug.Log("Physicist: a second later the crate rests with its centre at height " +
                  transform.position.y.ToString("0.000"));
    }
}
