using QuarnEngine;

// A HUD button: each click switches its texture's colour between its stored colour and
// the pressed one.
public class HudButton : MonoBehaviour
{
    static readonly Color kPressed = new Color(0.1f, 0.4f, 0.15f, 0.5f);

    Color released;
    bool pressed;

    void Start()
    {
        released = guiTexture.color;
    }

    void OnMouseDown()
    {
        pressed = !pressed;
        guiTexture.color = pressed ? kPressed : released;
        Color now = guiTexture.color;
        Debug.Log("HudButton: OnMouseDown, colour " + now.r + " " + now.g + " " + now.b + " " + now.a);
    }
}
