using QuarnEngine;

// Reports the screen's size and mode whenever they change, from the first frame on.
public class ScreenReporter : MonoBehaviour
{
    int width = -1;
    int height = -1;
    bool fullScreen;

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
