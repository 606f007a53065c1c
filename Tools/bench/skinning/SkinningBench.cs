using System.Globalization;
using QuarnEngine;

// The skinned meshes of Tools/bench/skinning-vs-godot.sh are in the scene; this behaviour
// measures them after a warm-up and quits, printing "frames_per_second" over 5 s of the
// clock on standard output.
public class SkinningBench : MonoBehaviour
{
    const double WarmUpSeconds = 2.5;
    const double MeasuredSeconds = 5.0;

    void Start()
    {
        StartCoroutine(Measure());
    }

    static double Seconds()
    {
        return System.DateTime.UtcNow.Ticks / 1e7;
    }

    System.Collections.IEnumerator Measure()
    {
        double warmUpStart = Seconds();
        while (Seconds() - warmUpStart < WarmUpSeconds)
            yield return null;
        double start = Seconds();
        int frames = 0;
        while (Seconds() - start < MeasuredSeconds)
        {
            yield return new WaitForEndOfFrame();
            ++frames;
        }
        System.Console.WriteLine("frames_per_second " +
                                 (frames / (Seconds() - start)).ToString("F2", CultureInfo.InvariantCulture));
        System.Console.Out.Flush();
        Application.Quit();
    }
}
