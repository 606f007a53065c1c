using System.Collections;
using System.Globalization;
using QuarnEngine;

// The particle systems of Tools/bench/particles-vs-godot.sh are in the scene; this behaviour
// measures them after a warm-up (the systems reach their steady state in 2 s of game time)
// and quits. PARTICLES_BENCH_MODE chooses what it prints on standard output:
// "fps" frames_per_second over 5 s of the clock (Tools/bench/FrameRateMeasure.cs counts
// them); "cpu" cpu_us_per_frame, the process's processor time per frame over 300 frames;
// "memory" resident_kb and live_particles.
public class ParticlesBench : MonoBehaviour
{
    const double WarmUpSeconds = 2.5;
    const double MeasuredSeconds = 5.0;
    const int MeasuredFrames = 300;

    void Start()
    {
        StartCoroutine(Measure());
    }

    static double ProcessorMicroseconds()
    {
        return System.Diagnostics.Process.GetCurrentProcess().TotalProcessorTime.Ticks / 10.0;
    }

    static long ResidentKilobytes()
    {
        foreach (string line in System.IO.File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith("VmRSS:"))
                return long.Parse(line.Substring(6).Trim().Split(' ')[0], CultureInfo.InvariantCulture);
        return 0;
    }

    static int LiveParticles()
    {
        int live = 0;
        foreach (ParticleEmitter emitter in FindObjectsOfType(typeof(ParticleEmitter)))
            live += emitter.particleCount;
        return live;
    }

    IEnumerator Measure()
    {
        string mode = System.Environment.GetEnvironmentVariable("PARTICLES_BENCH_MODE") ?? "fps";
        // The warm-up runs on game time, which the batch-mode player advances by the clock too.
        while (Time.time < WarmUpSeconds)
            yield return null;
        if (mode == "memory")
        {
            System.GC.Collect();
            System.Console.WriteLine("resident_kb " + ResidentKilobytes());
            System.Console.WriteLine("live_particles " + LiveParticles());
        }
        else if (mode == "cpu")
        {
            double start = ProcessorMicroseconds();
            for (int frame = 0; frame < MeasuredFrames; ++frame)
                yield return null;
            System.Console.WriteLine("cpu_us_per_frame " +
                                     ((ProcessorMicroseconds() - start) / MeasuredFrames).ToString("F1", CultureInfo.InvariantCulture));
        }
        else
        {
            IEnumerator counting = FrameRateMeasure.PrintFramesPerSecond(MeasuredSeconds);
            while (counting.MoveNext())
                yield return counting.Current;
        }
        System.Console.Out.Flush();
        Application.Quit();
    }
}
