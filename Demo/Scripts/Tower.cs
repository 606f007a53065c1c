using QuarnEngine;

// Turns the tower about the world's up axis at a steady rate and says where it faces
// when someone inspects it.
public class Tower : MonoBehaviour
{
    const float kDegreesPerSecond = 45.0f;
    const float kRadiansPerDegree = (float)(System.Math.PI / 180.0);

    void Start()
    {
        Debug.Log("Tower: turning at " + kDegreesPerSecond + " degrees a second");
    }

    void Update()
    {
        transform.RotateAround(new Vector3(0, 1, 0), kDegreesPerSecond * kRadiansPerDegree * Time.deltaTime);
    }

    void OnInspected(string visitor)
    {
        float heading = transform.localEulerAngles.y;
        Debug.Log("Tower: " + visitor + " finds me facing " + System.Math.Round(heading) + " degrees");
    }
}
