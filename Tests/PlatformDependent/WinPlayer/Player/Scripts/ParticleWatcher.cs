using System.Globalization;
using QuarnEngine;

// Watches the particle game at a captured 50 frames a second and logs, in each frame's
// Update, what the bindings read: the fountain's particle count beside the frame's delta
// time; the glow's particles, emitted on its mesh, before and after its filter's mesh is
// switched; the line from its anchor to the runner with its bounds; the runner's place and
// the trail's bounds; whether the puff still exists. A screenshot "particles.png" is taken
// at frame `kShotFrame`, and the player quits at frame `kLastFrame`.
public class ParticleWatcher : MonoBehaviour
{
    const int kShotFrame = 20;
    const int kLastFrame = 40;
    const int kSwitchFrame = 6;

    ParticleEmitter fountain;
    ParticleEmitter glow;
    LineRenderer line;
    Renderer trail;
    Transform runner;
    int frame;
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
        Time.captureFramerate = 50;
    }

    void Start()
    {
        fountain = GameObject.Find("Fountain").particleEmitter;
        glow = GameObject.Find("Glow").particleEmitter;
        line = (LineRenderer)GameObject.Find("Line").GetComponent(typeof(LineRenderer));
        GameObject runnerObject = GameObject.Find("Runner");
        runner = runnerObject.transform;
        trail = runnerObject.renderer;
        glow.Emit(glow.GetComponent<MeshFilter>().sharedMesh.vertexCount);
    }

    void LogGlow()
    {
        string positions = "";
        foreach (Particle particle in glow.particles)
            positions += " " + V(particle.position);
        Debug.Log("ParticleWatcher: glow " + glow.particleCount + positions);
    }

    void Update()
    {
        ++frame;
        Debug.Log("ParticleWatcher: frame " + frame + " dt " + F(Time.deltaTime) + " time " + F(Time.time) +
                  " fountain " + fountain.particleCount);

        // The trail's bounds as the last frame's drawing left them, before the runner moves.
        Debug.Log("ParticleWatcher: trail " + B(trail.bounds));
        runner.position = new Vector3(-3.0f + 0.15f * frame, -1.0f, 10.0f);
        Debug.Log("ParticleWatcher: runner " + V(runner.position));
        line.SetPosition(1, runner.position);
        Debug.Log("ParticleWatcher: line " + B(line.renderer.bounds));

        if (frame == kSwitchFrame - 1 || frame == kSwitchFrame + 2)
            LogGlow();
        if (frame == kSwitchFrame)
        {
            MeshFilter filter = glow.GetComponent<MeshFilter>();
            filter.sharedMesh = GameObject.Find("Spare").GetComponent<MeshFilter>().sharedMesh;
            glow.ClearParticles();
            glow.Emit(filter.sharedMesh.vertexCount);
        }

        GameObject puff = GameObject.Find("Puff");
        if (puff != null)
            Debug.Log("ParticleWatcher: puff " + puff.particleEmitter.particleCount);
        else if (!puffGone)
        {
            puffGone = true;
            Debug.Log("ParticleWatcher: no puff");
        }

        if (frame == kShotFrame)
            Application.CaptureScreenshot("particles.png");
        if (frame == kLastFrame)
        {
            Debug.Log("ParticleWatcher: done");
            Application.Quit();
        }
    }
}
