using System.Globalization;
using QuarnEngine;

// Looks after the demo's particle effects. Each frame, once the singer has moved, it ties
// the line from the tower to the singer and reports the line's and the trail's bounds with
// the singer's place; twice a second it reports the sparks' count and lowest particle. The
// glow takes its mesh from its filter; after `switchAt` seconds the filter switches to the
// crate's mesh, and the glow's particles are reported on each mesh. The puff's going is
// reported too. The player preference "capture framerate", when set, fixes the game time
// of each frame to one over it, as for recording the demo frame by frame.
public class Pyrotechnist : MonoBehaviour
{
    public ParticleEmitter sparks;
    public ParticleEmitter glow;
    public MeshFilter glowFilter;
    public Mesh crate;
    public LineRenderer line;
    public Transform tower;
    public Transform singer;
    public TrailRenderer trail;
    public float switchAt = 2.0f;

    float started;
    int frame;
    bool switched;
    bool reportedSphere;
    bool reportedCrate;
    bool puffGone;

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z);
    }

    static string B(Bounds b)
    {
        return V(b.min) + " " + V(b.max);
    }

    void Awake()
    {
        int captureFramerate = PlayerPrefs.GetInt("capture framerate", 0);
        if (captureFramerate > 0)
            Time.captureFramerate = captureFramerate;
    }

    void Start()
    {
        started = Time.time;
        Debug.Log("Pyrotechnist: the glow emits from " + glowFilter.sharedMesh.name + " of " +
                  glowFilter.sharedMesh.vertexCount + " vertices");
    }

    void ReportGlow()
    {
        Transform place = glow.transform;
        string positions = "";
        foreach (Particle particle in glow.particles)
            positions += " " + V(particle.position);
        Debug.Log("Pyrotechnist: glow on " + glowFilter.sharedMesh.name + " at " + V(place.position) + " scale " +
                  F(place.localScale.x) + ":" + positions);
    }

    void LateUpdate()
    {
        ++frame;
        float t = Time.time - started;
        // The trail's bounds as the last frame's drawing left them.
        Debug.Log("Pyrotechnist: frame " + frame + " time " + F(Time.time) + " singer " + V(singer.position) +
                  " trail " + B(trail.bounds));
        line.SetPosition(0, tower.position);
        line.SetPosition(1, singer.position);
        Debug.Log("Pyrotechnist: line " + V(tower.position) + " " + V(singer.position) + " bounds " +
                  B(line.renderer.bounds));

        if (frame % 30 == 0)
        {
            float lowest = float.MaxValue;
            foreach (Particle particle in sparks.particles)
                lowest = System.Math.Min(lowest, particle.position.y);
            Debug.Log("Pyrotechnist: sparks " + sparks.particleCount + " lowest " + F(lowest));
        }

        if (!reportedSphere && t >= switchAt - 0.5f)
        {
            reportedSphere = true;
            ReportGlow();
        }
        if (!switched && t >= switchAt)
        {
            switched = true;
            glowFilter.sharedMesh = crate;
        }
        // Particles from the sphere have died a second after the switch.
        if (!reportedCrate && t >= switchAt + 1.0f)
        {
            reportedCrate = true;
            ReportGlow();
        }

        if (!puffGone && GameObject.Find("Puff") == null)
        {
            puffGone = true;
            Debug.Log("Pyrotechnist: the puff is gone after " + F(t) + " s");
        }
    }
}
