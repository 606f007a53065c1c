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

    // The frames a second with a change switched on and with it off, within one run: the
    // change is switched every half second in the order on, off, off, on, on, off, ..., so
    // that a steady drift of the machine's pace weighs on both alike, and the frames right
    // after each switch are left out. Prints "frames_per_second_with <value>" and
    // "frames_per_second_without <value>". switchOn(true) turns the change on.
    public static IEnumerator PrintPairedFramesPerSecond(double measuredSeconds, System.Action<bool> switchOn)
    {
        const double BlockSeconds = 0.5;
        const int SettlingFrames = 2;
        // Index 1 counts the frames with the change, 0 those without.
        double[] seconds = new double[2];
        int[] frames = new int[2];
        int blocks = System.Math.Max(4, (int)(measuredSeconds / BlockSeconds) / 4 * 4);
        for (int block = 0; block < blocks; ++block)
        {
            int on = (block + 1) / 2 % 2 == 0 ? 1 : 0;
            switchOn(on == 1);
            for (int i = 0; i < SettlingFrames; ++i)
                yield return new WaitForEndOfFrame();
            double start = Seconds();
            while (Seconds() - start < BlockSeconds)
            {
                yield return new WaitForEndOfFrame();
                ++frames[on];
            }
            seconds[on] += Seconds() - start;
        }
        System.Console.WriteLine("frames_per_second_with " +
                                 (frames[1] / seconds[1]).ToString("F2", CultureInfo.InvariantCulture));
        System.Console.WriteLine("frames_per_second_without " +
                                 (frames[0] / seconds[0]).ToString("F2", CultureInfo.InvariantCulture));
    }
}
