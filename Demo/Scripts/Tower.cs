using System.Collections.Generic;
using QuarnEngine;

// How the tower goes about its turning, stored with the tower.
[System.Serializable]
public class TowerSettings
{
    public int laps = 1;
    public string motto = "none";
    public bool clockwise;
}

// Turns the tower about the world's up axis at its speed while its animation plays nothing,
// and says where it faces when someone inspects it; the scene sets its speed, colour,
// waypoints and settings. Its animation sways it from the start; the second inspection
// cross-fades to the turning clip, whose event the tower reports.
public class Tower : MonoBehaviour
{
    const float kRadiansPerDegree = (float)(System.Math.PI / 180.0);

    public float speed = 10.0f;
    public string colourName = "grey";
    public List<Vector3> waypoints;
    public TowerSettings settings;
    public Counter counter;
    public List<AnimationClip> clips;

    int m_Inspections;

    void Start()
    {
        Debug.Log("Tower: turning at " + speed + " degrees a second, painted " + colourName);
        string route = "";
        foreach (Vector3 point in waypoints)
            route += " (" + point.x + ", " + point.y + ", " + point.z + ")";
        Debug.Log("Tower: " + waypoints.Count + " waypoints:" + route);
        Debug.Log("Tower: " + settings.laps + " laps " + (settings.clockwise ? "clockwise" : "anticlockwise") +
                  ", motto \"" + settings.motto + "\"");
        Debug.Log("Tower: my counter sits on " + (counter != null ? counter.gameObject.name : "nothing"));
        foreach (AnimationClip clip in clips)
            Debug.Log("Tower: clip " + clip.name + " lasts " + clip.length + " s at " + clip.frameRate +
                      " frames a second, wrap mode " + clip.wrapMode);
    }

    void Update()
    {
        // The clips pose the tower while they play.
        if (animation != null && animation.isPlaying)
            return;
        float direction = settings.clockwise ? 1.0f : -1.0f;
        transform.RotateAround(new Vector3(0, direction, 0), speed * kRadiansPerDegree * Time.deltaTime);
    }

    void OnInspected(string visitor)
    {
        // The animation has not stepped yet this frame: the pose is of its clip's time now.
        Debug.Log("Tower: " + visitor + " finds me facing " + Heading() + " degrees" + Posed("TowerSway", 0.0f));
        if (++m_Inspections == 2)
            animation.CrossFade("TowerTurn", 0.5f);
    }

    void OnTurnEvent(string mark)
    {
        Debug.Log("Tower: turn event " + mark + ", facing " + Heading() + " degrees at height " +
                  transform.localPosition.y + Posed("TowerTurn", Time.deltaTime));
    }

    // How far the clip had played by the game's clock when the pose was sampled, which
    // decides where the tower faces: an event comes while the clip steps on, before the
    // pose of the new time is sampled, so its pose is one step back.
    string Posed(string clip, float stepSinceSampled)
    {
        AnimationState state = animation[clip];
        return state != null ? ", " + clip + " at " + (state.time - stepSinceSampled).ToString("F4") + " s" : "";
    }

    double Heading()
    {
        return System.Math.Round(transform.localEulerAngles.y);
    }
}
