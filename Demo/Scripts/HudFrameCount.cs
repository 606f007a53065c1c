using QuarnEngine;

// Shows the number of frames drawn so far in the HUD's text, refreshed once a second.
public class HudFrameCount : MonoBehaviour
{
    void Start()
    {
        Show();
        InvokeRepeating("Show", 1.0f, 1.0f);
    }

    void Show()
    {
        guiText.text = "Frames " + Time.frameCount;
        Debug.Log("HudFrameCount: showing \"" + guiText.text + "\"");
    }
}
