using QuarnEngine;

// A camera at the origin looking down +z (depth 0, the whole screen) sees two unit boxes,
// "Left" at (-1.5, 0, 5) and "Right" at (1.5, 0, 5). A second camera (depth 1) draws the
// right quarter of the screen on top, looking at a wall "Far" of 50 x 50 at (100, 0, 10)
// from (100, 0, 0): wherever the mouse is in that quarter, the wall is under it. Every box
// logs the mouse messages it gets; "MouseWatcher: ready" once the scene stands.
public class MouseWatcher : MonoBehaviour
{
    int frames;

    void Start()
    {
        // The top camera is made first: its depth, not the order, puts it on top.
        GameObject overlayEye = new GameObject("OverlayEye");
        overlayEye.transform.position = new Vector3(100, 0, 0);
        Camera overlay = (Camera)overlayEye.AddComponent("Camera");
        overlay.depth = 1;
        overlay.rect = new Rect(0.75f, 0, 0.25f, 1);
        GameObject eye = new GameObject("Eye");
        eye.AddComponent("Camera");
        MakeBox("Left", new Vector3(-1.5f, 0, 5), new Vector3(1, 1, 1));
        MakeBox("Right", new Vector3(1.5f, 0, 5), new Vector3(1, 1, 1));
        MakeBox("Far", new Vector3(100, 0, 10), new Vector3(50, 50, 1));
    }

    static void MakeBox(string name, Vector3 position, Vector3 size)
    {
        GameObject box = new GameObject(name);
        box.transform.position = position;
        BoxCollider collider = (BoxCollider)box.AddComponent("BoxCollider");
        collider.size = size;
        box.AddComponent("MouseLogger");
    }

    void Update()
    {
        if (++frames == 3)
            Debug.Log("MouseWatcher: ready");
    }
}

// Logs each mouse message with its game object's name. "OnMouseOver" and "OnMouseDrag"
// come every frame: only the first of each unbroken run of frames is logged. "OnMouseUp"
// tells whether a drag message came in the frame before.
public class MouseLogger : MonoBehaviour
{
    int lastOverFrame = -10;
    int lastDragFrame = -10;

    void Log(string message)
    {
        Debug.Log("MouseLogger: " + message + " " + name);
    }

    void OnMouseEnter() { Log("OnMouseEnter"); }
    void OnMouseExit() { Log("OnMouseExit"); }
    void OnMouseDown() { Log("OnMouseDown"); }

    void OnMouseUp()
    {
        Log("OnMouseUp");
        Debug.Log("MouseLogger: dragged in the frame before the release " + (lastDragFrame == Time.frameCount - 1));
    }

    void OnMouseOver()
    {
        if (lastOverFrame != Time.frameCount - 1)
            Log("OnMouseOver");
        lastOverFrame = Time.frameCount;
    }

    void OnMouseDrag()
    {
        if (lastDragFrame != Time.frameCount - 1)
            Log("OnMouseDrag");
        lastDragFrame = Time.frameCount;
    }
}
