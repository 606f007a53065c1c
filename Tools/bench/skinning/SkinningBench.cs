using System.Collections;
using QuarnEngine;

// The skinned meshes of Tools/bench/skinning-vs-godot.sh are in the scene; this behaviour
// measures them after a warm-up and quits, printing "frames_per_second" over 5 s of the
// clock on standard output (Tools/bench/FrameRateMeasure.cs counts them).
public class SkinningBench : MonoBehaviour
{
    const double WarmUpSeconds = 2.5;
    const double MeasuredSeconds = 5.0;

    void Start()
    {
        StartCoroutine(Measure());
    }

    IEnumerator Measure()
    {
        double warmUpStart = FrameRateMeasure.Seconds();
        while (FrameRateMeasure.Seconds() - warmUpStart < WarmUpSeconds)
            yield return null;
        IEnumerator counting = FrameRateMeasure.PrintFramesPerSecond(MeasuredSeconds);
        while (counting.MoveNext())
            yield return counting.Current;
        System.Console.Out.Flush();
        Application.Quit();
    }
}
