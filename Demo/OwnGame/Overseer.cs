using QuarnEngine;

// The camera: swings once about the yard's centre and then keeps the player in view.
public class Overseer : MonoBehaviour
{
    public Transform target;
    public float swingDegrees = 30f;

    void Start()
    {
        transform.RotateAround(Vector3.zero, Vector3.up, swingDegrees);
    }

    void LateUpdate()
    {
        transform.LookAt(target);
    }
}
