using QuarnEngine;

// Draws the demo's badge over the picture of the camera it sits on, once the camera has
// rendered: a square of the badge texture in screen pixels, its corner at the given place
// (pixels from the bottom left).
public class Badge : MonoBehaviour
{
    public Texture badge;
    public Vector2 corner = new Vector2(600, 380);
    public float size = 32;

    void OnPostRender()
    {
        GL.PushMatrix();
        GL.LoadPixelMatrix();
        Graphics.DrawTexture(new Rect(corner.x, corner.y, size, size), badge);
        GL.PopMatrix();
    }
}
