using System.Collections;
using QuarnEngine;

// The retained GUI of Tools/bench/gui-vs-godot.sh over an empty scene: 1 000 pixel-correct
// GUI texts of 20 characters in the default font (DejaVu Sans Bold at 16 pixels), 20
// columns 40 pixels apart and 50 rows 15 pixels apart from the screen's top left corner,
// and 100 GUI textures of one flat 32 x 32 texture, 10 columns 100 pixels apart and 10 rows
// 76 pixels apart, drawn by the camera's GUI layer every frame. After a warm-up the
// behaviour counts the frames of the measured seconds, prints "frames_per_second <value>"
// and "frames <count>" (every frame since the start, for counting draw calls a frame) on
// standard output and quits.
public class GuiBench : MonoBehaviour
{
    const int Texts = 1000;
    const int Textures = 100;
    const double WarmUpSeconds = 1.0;
    const double MeasuredSeconds = 5.0;

    int allFrames;

    void Update()
    {
        ++allFrames;
    }

    void Start()
    {
        GameObject eye = new GameObject("eye");
        Camera camera = (Camera)eye.AddComponent("Camera");
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.1f, 0.1f, 0.2f, 1);
        eye.AddComponent("GUILayer");

        Texture2D flat = new Texture2D(32, 32);
        Color[] texels = new Color[32 * 32];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = new Color(0.2f, 0.6f, 0.9f, 1);
        flat.SetPixels(texels);
        flat.Apply();
        // Textures first: the texts, nearer the eye, draw over them.
        for (int i = 0; i < Textures; ++i)
        {
            GameObject holder = new GameObject("texture " + i);
            holder.transform.position = new Vector3(0, 1, 0);
            holder.transform.localScale = new Vector3(0, 0, 1);
            GUITexture texture = (GUITexture)holder.AddComponent("GUITexture");
            texture.texture = flat;
            texture.pixelInset = new Rect((i % 10) * 100, -(i / 10) * 76 - 32, 32, 32);
        }
        for (int i = 0; i < Texts; ++i)
        {
            GameObject holder = new GameObject("text " + i);
            holder.transform.position = new Vector3(0, 1, 1);
            GUIText text = (GUIText)holder.AddComponent("GUIText");
            text.text = "Label " + i.ToString("D4") + " of the UI";
            text.pixelOffset = new Vector2((i % 20) * 40, -(i / 20) * 15);
        }
        StartCoroutine(Count());
    }

    IEnumerator Count()
    {
        double started = FrameRateMeasure.Seconds();
        while (FrameRateMeasure.Seconds() - started < WarmUpSeconds)
            yield return new WaitForEndOfFrame();
        IEnumerator counting = FrameRateMeasure.PrintFramesPerSecond(MeasuredSeconds);
        while (counting.MoveNext())
            yield return counting.Current;
        System.Console.WriteLine("frames " + allFrames);
        System.Console.Out.Flush();
        Application.Quit();
    }
}
