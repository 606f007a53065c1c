using System.Collections;
using System.Globalization;
using QuarnEngine;

// The frame counting of the comparisons' bench behaviours: the frames drawn over a span of
// the clock, printed as "frames_per_second <value>" on standard output, which the
// comparison scripts read. A behaviour runs it after its own warm-up by passing on what it
// yields from its own coroutine.
public static class FrameRateMeasure
{
    // Seconds on the system clock; its ticks are 100 ns.
    public static double Seconds()
    {
        return System.DateTime.UtcNow.Ticks / 1e7;
    }

    public static IEnumerator PrintFramesPerSecond(double measuredSeconds)
    {
        double start = Seconds();
        int frames = 0;
        while (Seconds() - start < measuredSeconds)
        {
            yield return new WaitForEndOfFrame();
            ++frames;
        }
        System.Console.WriteLine("frames_per_second " +
                                 (frames / (Seconds() - start)).ToString("F2", CultureInfo.InvariantCulture));
    }
}
