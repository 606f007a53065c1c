using System.Globalization;
using QuarnEngine;

// Watches the two skinned arms at a captured 50 frames a second. In each LateUpdate, once
// the animations have posed the bones, it logs the frame, the bending clip's time, both
// elbows' local rotations and the arm's renderer.bounds as the last skinning left them.
// The screenshot "arm.png" is taken at frame `kShotFrame`; at frame `kTurnFrame` the
// camera turns away and the arm stops being updated off screen; the player quits at frame
// `kLastFrame`.
public class ArmWatcher : MonoBehaviour
{
    const int kShotFrame = 25;
    const int kTurnFrame = 35;
    const int kLastFrame = 50;

    SkinnedMeshRenderer arm;
    AnimationState bend;
    Transform elbow;
    Transform lazyElbow;
    Transform eye;
    int frame;

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z);
    }

    static string Q(Quaternion q)
    {
        return F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w);
    }

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        GameObject shoulder = GameObject.Find("Shoulder");
        arm = (SkinnedMeshRenderer)shoulder.GetComponent(typeof(SkinnedMeshRenderer));
        bend = shoulder.animation["Bend"];
        elbow = GameObject.Find("Elbow").transform;
        lazyElbow = GameObject.Find("Lazy Elbow").transform;
        eye = GameObject.Find("Eye").transform;
    }

    void LateUpdate()
    {
        ++frame;
        Bounds bounds = arm.bounds;
        Debug.Log("ArmWatcher: frame " + frame + " clip " + F(bend.time) + " elbow " + Q(elbow.localRotation) +
                  " lazy " + Q(lazyElbow.localRotation) + " bounds " + V(bounds.min) + " " + V(bounds.max));
        if (frame == kShotFrame)
            Application.CaptureScreenshot("arm.png");
        if (frame == kTurnFrame)
        {
            eye.rotation = Quaternion.Euler(0, 180, 0);
            arm.updateWhenOffscreen = false;
        }
        if (frame == kLastFrame)
        {
            Debug.Log("ArmWatcher: done");
            Application.Quit();
        }
    }
}
