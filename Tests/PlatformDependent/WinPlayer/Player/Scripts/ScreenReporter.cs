using QuarnEngine;

// Reports the screen's size and mode whenever they change, from the first frame on, under a
// camera that clears the screen to (0.2, 0.4, 0.6) every frame.
public class ScreenReporter : MonoBehaviour
{
    int width = -1;
    int height = -1;
    bool fullScreen;

    void Start()
    {
        Camera eye = (Camera)new GameObject("eye").AddComponent("Camera");
        eye.clearFlags = CameraClearFlags.SolidColor;
        eye.backgroundColor = new Color(0.2f, 0.4f, 0.6f, 1);
    }

    void Update()
    {
        if (Screen.width == width && Screen.height == height && Screen.fullScreen == fullScreen)
            return;
        width = Screen.width;
        height = Screen.height;
        fullScreen = Screen.fullScreen;
        Debug.Log("ScreenReporter: " + width + " x " + height + (fullScreen ? " full screen" : " windowed"));
    }
}
