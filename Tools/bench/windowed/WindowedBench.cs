using System.Collections;
using QuarnEngine;

// Behaviours of the windowed comparisons (Tools/bench/windowed-vs-godot.sh). Each prints
// its figures on standard output, one line each, flushed at once, since the driver reads
// them while the player still runs.
static class BenchOutput
{
    public static void Line(string text)
    {
        System.Console.WriteLine(text);
        System.Console.Out.Flush();
    }

    // Seconds on the system clock; its ticks are 100 ns.
    public static double Seconds()
    {
        return System.DateTime.UtcNow.Ticks / 1e7;
    }
}

// Draws 2 000 vertex-coloured quads with the GL class after every frame, in a 50 x 40 grid
// over the whole screen. After a warm-up it counts the frames of the measured seconds,
// prints "frames_per_second <value>" and quits.
public class QuadStorm : MonoBehaviour
{
    const int Columns = 50;
    const int Rows = 40;
    const double WarmUpSeconds = 1.0;
    const double MeasuredSeconds = 5.0;

    Color[] corners = new Color[Columns * Rows * 4];

    void Start()
    {
        for (int quad = 0; quad < Columns * Rows; ++quad)
        {
            float shade = quad / (float)(Columns * Rows);
            corners[quad * 4 + 0] = new Color(shade, 0, 1 - shade, 1);
            corners[quad * 4 + 1] = new Color(0, shade, 1 - shade, 1);
            corners[quad * 4 + 2] = new Color(1 - shade, shade, 0, 1);
            corners[quad * 4 + 3] = new Color(1, 1, shade, 1);
        }
        StartCoroutine(Draw());
    }

    IEnumerator Draw()
    {
        double started = BenchOutput.Seconds();
        bool measuring = false;
        int frames = 0;
        double measureStart = 0;
        while (true)
        {
            yield return new WaitForEndOfFrame();
            DrawQuads();
            double now = BenchOutput.Seconds() - started;
            if (!measuring && now >= WarmUpSeconds)
            {
                measuring = true;
                measureStart = now;
                frames = 0;
                continue;
            }
            if (!measuring)
                continue;
            ++frames;
            if (now - measureStart >= MeasuredSeconds)
            {
                BenchOutput.Line("frames_per_second " + (frames / (now - measureStart)).ToString("F2"));
                Application.Quit();
                yield break;
            }
        }
    }

    void DrawQuads()
    {
        const float width = 1.0f / Columns;
        const float height = 1.0f / Rows;
        GL.Clear(true, true, new Color(0.1f, 0.1f, 0.2f, 1));
        GL.PushMatrix();
        GL.LoadOrtho();
        GL.Begin(GL.QUADS);
        int corner = 0;
        for (int row = 0; row < Rows; ++row)
        {
            float bottom = row * height;
            float top = bottom + height * 0.8f;
            for (int column = 0; column < Columns; ++column)
            {
                float left = column * width;
                float right = left + width * 0.8f;
                GL.Color(corners[corner++]);
                GL.Vertex3(left, bottom, 0);
                GL.Color(corners[corner++]);
                GL.Vertex3(right, bottom, 0);
                GL.Color(corners[corner++]);
                GL.Vertex3(right, top, 0);
                GL.Color(corners[corner++]);
                GL.Vertex3(left, top, 0);
            }
        }
        GL.End();
        GL.PopMatrix();
    }
}

// Prints "first_frame_unix_us <time>" at the start of the second frame's Update, which
// comes after the first frame was presented, and quits.
public class FirstFrame : MonoBehaviour
{
    int updates;

    void Update()
    {
        // Read before anything else, so that the printing is not counted.
        long ticks = System.DateTime.UtcNow.Ticks;
        if (++updates < 2)
            return;
        BenchOutput.Line("first_frame_unix_us " + (ticks - 621355968000000000L) / 10);
        Application.Quit();
    }
}

// Runs at a target of 60 frames per second and measures the periods between the starts of
// Update, after a warm-up: prints "pacing <frames> <mean ms> <deviation ms> <min ms> <max ms>",
// then keeps running. Reports the pause an inactive window brings with "paused".
public class Pacer : MonoBehaviour
{
    const int WarmUpFrames = 30;
    const int MeasuredFrames = 300;

    double[] periods = new double[MeasuredFrames];
    double previous = -1;
    int frame;

    void Awake()
    {
        Application.targetFrameRate = 60;
    }

    void Update()
    {
        double now = BenchOutput.Seconds() * 1000.0;
        int index = frame - WarmUpFrames;
        if (index >= 0 && index < MeasuredFrames)
            periods[index] = now - previous;
        previous = now;
        if (++frame - WarmUpFrames != MeasuredFrames)
            return;
        double sum = 0, min = double.MaxValue, max = 0;
        foreach (double period in periods)
        {
            sum += period;
            min = System.Math.Min(min, period);
            max = System.Math.Max(max, period);
        }
        double mean = sum / MeasuredFrames;
        double squares = 0;
        foreach (double period in periods)
            squares += (period - mean) * (period - mean);
        double deviation = System.Math.Sqrt(squares / MeasuredFrames);
        BenchOutput.Line("pacing " + MeasuredFrames + " " + mean.ToString("F4") + " " + deviation.ToString("F4") + " " +
                         min.ToString("F4") + " " + max.ToString("F4"));
    }

    void OnApplicationPause(bool paused)
    {
        if (paused)
            BenchOutput.Line("paused");
    }
}
