using System.Globalization;
using QuarnEngine;

// Plays its animation component at a fixed 8 frames a second: "Step" from the start, a
// 0.25-second cross-fade to "Sway" on the third frame; logs each frame's pose, the two
// states' weights and the two fields the clips animate, and each step event; quits on the
// seventh frame.
public class Dancer : MonoBehaviour
{
    public float speed;
    public bool flag;

    int m_Frame;

    static string Number(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        Time.captureFramerate = 8;
        animation.Play("Step");
    }

    void Update()
    {
        if (m_Frame == 2)
            animation.CrossFade("Sway", 0.25f);
    }

    // The animation manager has posed the frame before late updates run.
    void LateUpdate()
    {
        AnimationState step = animation["Step"];
        AnimationState sway = animation["Sway"];
        Debug.Log("Dancer: frame " + m_Frame + " x " + Number(transform.localPosition.x) + " step " +
                  Number(step.weight) + " " + step.enabled + " sway " + Number(sway.weight) + " " + sway.enabled +
                  " speed " + Number(speed) + " flag " + flag);
        ++m_Frame;
        if (m_Frame == 7)
        {
            Debug.Log("Dancer: quits");
            Application.Quit();
        }
    }

    void OnStep(AnimationEvent evt)
    {
        Debug.Log("Dancer: step " + Number(evt.floatParameter) + " at " + Number(evt.time) + " by " +
                  evt.animationState.name + " in frame " + m_Frame);
    }
}
