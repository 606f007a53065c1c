using System.Collections;
using System.Globalization;
using QuarnEngine;

// The GUI of Tools/bench/imgui-vs-godot.sh: one "OnGUI" with 1 000 labels and 100 buttons
// at fixed rectangles in the built-in skin; GUI_BENCH_CHANGING=1 gives 100 of the labels
// a new text every frame. After a warm-up GUI_BENCH_MODE chooses what it prints: "fps"
// frames_per_second over 5 s; "memory" resident_kb_start, resident_kb_1000 and resident_kb
// (resident at the start, after 1 000 and after 10 000 frames) and peak_kb (the peak resident
// size); "draw_calls" runs 100 frames and prints "frames <count>" (every frame since the
// start), for counting draw calls a frame under apitrace.
public class GUIBench : MonoBehaviour
{
    const double WarmUpSeconds = 2.0;
    const double MeasuredSeconds = 5.0;
    const int DrawCallFrames = 100;

    bool m_Changing;
    string[] m_Texts = new string[1000];
    int m_AllFrames;

    void Update()
    {
        ++m_AllFrames;
    }

    void Start()
    {
        m_Changing = System.Environment.GetEnvironmentVariable("GUI_BENCH_CHANGING") == "1";
        for (int i = 0; i < m_Texts.Length; ++i)
            m_Texts[i] = "Label " + i;
        StartCoroutine(Measure());
    }

    void OnGUI()
    {
        if (m_Changing && Event.current.type == EventType.Layout)
        {
            for (int i = 0; i < 100; ++i)
                m_Texts[i] = "Changing " + i + " " + Time.frameCount;
        }
        for (int i = 0; i < 1000; ++i)
            GUI.Label(new Rect((i % 20) * 50f, (i / 20) * 12f, 50f, 12f), m_Texts[i]);
        for (int i = 0; i < 100; ++i)
            GUI.Button(new Rect((i % 10) * 100f, 620f + (i / 10) * 14f, 98f, 14f), "Button " + i);
    }

    // "VmRSS:" resident now, "VmHWM:" the peak.
    static long Kilobytes(string field)
    {
        foreach (string line in System.IO.File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith(field))
                return long.Parse(line.Substring(field.Length).Trim().Split(' ')[0], CultureInfo.InvariantCulture);
        return 0;
    }

    IEnumerator Measure()
    {
        string mode = System.Environment.GetEnvironmentVariable("GUI_BENCH_MODE") ?? "fps";
        if (mode == "memory")
        {
            // The first read of the status file and the first console line load and compile
            // their own code (file and console streams, encodings, number parsing): done once
            // here, that cost lands before the sample at frame 1 000 and not between the two.
            System.Console.WriteLine("resident_kb_start " + Kilobytes("VmRSS:"));
            for (int frame = 0; frame < 1000; ++frame)
                yield return null;
            System.Console.WriteLine("resident_kb_1000 " + Kilobytes("VmRSS:"));
            for (int frame = 1000; frame < 10000; ++frame)
                yield return null;
            System.Console.WriteLine("resident_kb " + Kilobytes("VmRSS:"));
            System.Console.WriteLine("peak_kb " + Kilobytes("VmHWM:"));
        }
        else if (mode == "draw_calls")
        {
            while (m_AllFrames < DrawCallFrames)
                yield return null;
            System.Console.WriteLine("frames " + m_AllFrames);
        }
        else
        {
            while (Time.time < WarmUpSeconds)
                yield return null;
            IEnumerator counting = FrameRateMeasure.PrintFramesPerSecond(MeasuredSeconds);
            while (counting.MoveNext())
                yield return counting.Current;
        }
        System.Console.Out.Flush();
        Application.Quit();
    }
}
