using QuarnEngine;

// Reports each frame in which the named virtual button went down, so a test can tell
// which key the input manager binds to it.
public class ButtonReporter : MonoBehaviour
{
    public string button = "Horizontal";

    void Update()
    {
        if (Input.GetButtonDown(button))
            Debug.Log("ButtonReporter: " + button + " down");
    }
}
