using QuarnEngine;

// Two cameras, "Left" (depth 0) and "Right" (depth 1), and a cube in front of both. Frame by
// frame from the first rendered one, the cameras turn away and back, and every render-loop
// message the cameras and the cube receive is logged with that frame: in frame 0 both see
// the cube, in 1 only Left, in 2 neither, in 3 only Right and in 4 both again. From frame 5
// on nothing is logged.
public class Watcher : MonoBehaviour
{
    public static int firstFrame = -1;
    public static Camera left;
    public static Camera right;

    public static int Frame
    {
        get { return firstFrame < 0 ? -1 : Time.frameCount - firstFrame; }
    }

    public static void Log(string text)
    {
        int frame = Frame;
        if (frame >= 0 && frame < 5)
            Debug.Log("Watch: " + frame + " " + text);
    }

    void Start()
    {
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.name = "Cube";
        cube.transform.position = new Vector3(0, 0, 100);
        cube.AddComponent("Watched");
        left = MakeCamera("Left", 0);
        right = MakeCamera("Right", 1);
    }

    static Camera MakeCamera(string name, float depth)
    {
        GameObject eye = new GameObject(name);
        eye.transform.position = new Vector3(0, 0, 90);
        Camera camera = eye.AddComponent("Camera") as Camera;
        camera.depth = depth;
        camera.clearFlags = CameraClearFlags.Depth;
        eye.AddComponent("Eye");
        return camera;
    }

    // Runs before the frame's cameras render.
    void Update()
    {
        if (firstFrame < 0)
            firstFrame = Time.frameCount;
        int frame = Frame;
        Face(left, frame <= 1 || frame == 4);
        Face(right, frame == 0 || frame >= 3);
    }

    static void Face(Camera camera, bool towardsCube)
    {
        camera.transform.LookAt(new Vector3(0, 0, towardsCube ? 100 : 80), new Vector3(0, 1, 0));
    }
}

// The camera messages, on the camera's game object.
public class Eye : MonoBehaviour
{
    void OnPreCull() { Watcher.Log(name + " OnPreCull"); }
    void OnPreRender() { Watcher.Log(name + " OnPreRender"); }
    void OnPostRender() { Watcher.Log(name + " OnPostRender"); }
}

// The renderer's messages, on the cube; the camera being rendered names the one that sees it.
public class Watched : MonoBehaviour
{
    void OnBecameVisible() { Watcher.Log("Cube OnBecameVisible"); }
    void OnBecameInvisible() { Watcher.Log("Cube OnBecameInvisible"); }
    void OnWillRenderObject() { Watcher.Log("Cube OnWillRenderObject for " + Camera.current.name); }
}
