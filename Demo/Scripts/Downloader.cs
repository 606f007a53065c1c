using System;
using System.Collections;
using System.Globalization;
using QuarnEngine;

// The demo's download level: downloads a picture and a sound and shows how far each has
// come. With QUARN_DEMO_DOWNLOADS set to a server's address (Tools/run-demo.sh starts one
// on the data folder's "Downloads" folder) the files come from it in paced pieces; without
// it, from that folder by file:// URLs. The picture goes on a quad in front of the camera,
// the sound plays from this object's audio source as soon as it can while the rest still
// arrives, a bar drawn with GL over the bottom of the screen follows each download's
// progress, and log lines report it at every tenth up to 1. Beside the picture it fetches a
// tower of textured crates as an asset bundle through the download cache (WWW(url,
// version)): loaded on the loading thread and built to the left of the screen, with a
// beacon from the game's resources up to the right. The stored prefabs are inactive, so only
// their clones are in the scene. The player prints "starting www download" and then
// "loading from cache" when the cache lacks the bundle, and neither when it holds it. Once
// everything is done and the sound has ended, the finale level ends the game.
public class Downloader : MonoBehaviour
{
    public string picture = "Sunset.jpg";
    public string sound = "Tone.ogg";
    public string tower = "Crates.quarn3d";
    public int towerVersion = 1;
    // The server's pace, in bytes per piece and seconds between pieces.
    public int pieceBytes = 256;
    public float pieceSeconds = 0.05f;
    // Bounds a run whose downloads never end, so the game still ends.
    public float giveUpAfter = 60.0f;
    // Where a screenshot of the frame with both downloads done goes; none when empty.
    public string screenshot = "";

    // Heights as shares of the screen's, from the bottom.
    const float kBarBottom = 0.04f;
    const float kBarHeight = 0.03f;
    const float kBarGap = 0.02f;
    static readonly Color kTrackColour = new Color(0.15f, 0.15f, 0.2f, 1);
    static readonly Color[] kBarColours = { new Color(0.9f, 0.6f, 0.2f, 1), new Color(0.3f, 0.8f, 0.5f, 1) };

    WWW[] downloads = new WWW[0];
    bool towerDone;
    Material flat;
    float started;

    static void Log(string text)
    {
        Debug.Log("Downloader: " + text);
    }

    static string F(float value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    // The server's paced URL of a file when a server is named, else the file's own URL.
    string Url(string name)
    {
        string server = Environment.GetEnvironmentVariable("QUARN_DEMO_DOWNLOADS");
        if (!string.IsNullOrEmpty(server))
            return server.TrimEnd('/') + "/paced/" + name + "?chunk=" + pieceBytes + "&delay=" +
                   F(pieceSeconds);
        return "file://" + Application.dataPath + "/Downloads/" + name;
    }

    // The bundle's URL: whole from the server when one is named, else its file's own URL.
    string BundleUrl(string name)
    {
        string server = Environment.GetEnvironmentVariable("QUARN_DEMO_DOWNLOADS");
        if (!string.IsNullOrEmpty(server))
            return server.TrimEnd('/') + "/files/" + name;
        return "file://" + Application.dataPath + "/Downloads/" + name;
    }

    // The tower from the bundle, its prefab loaded on the loading thread, and the beacon.
    IEnumerator BuildTower()
    {
        WWW download = new WWW(BundleUrl(tower), towerVersion);
        yield return download;
        if (download.error != null)
        {
            Log(tower + " failed: " + download.error);
            towerDone = true;
            yield break;
        }
        AssetBundleRequest request = download.assetBundle.LoadAsync("Tower", typeof(GameObject));
        yield return request;
        GameObject built = (GameObject)Instantiate(request.asset, new Vector3(-1.9f, -0.9f, 1.0f), Quaternion.identity);
        Log(tower + " built: " + built.transform.childCount + " crates");
        GameObject beacon = (GameObject)Resources.Load("Props/Beacon", typeof(GameObject));
        if (beacon != null)
        {
            Instantiate(beacon, new Vector3(2.2f, 1.2f, 0.5f), Quaternion.identity);
            Log("prop " + beacon.name + " from the resources");
        }
        towerDone = true;
    }

    // Logs the download's progress at every tenth it reaches, the last time at 1.
    IEnumerator Follow(string name, WWW download)
    {
        int tenths = -1;
        while (true)
        {
            bool done = download.isDone;
            int reached = (int)Math.Floor(download.progress * 10.0f);
            if (reached != tenths)
            {
                tenths = reached;
                Log(name + " progress " + F(download.progress));
            }
            if (done)
                break;
            yield return null;
        }
        if (download.error != null)
            Log(name + " failed: " + download.error);
    }

    // A quad of two units facing the camera, its picture unlit.
    GameObject MakeScreen()
    {
        GameObject screen = new GameObject("Screen");
        Mesh quad = new Mesh();
        quad.vertices = new Vector3[] { new Vector3(-1, -1, 0), new Vector3(1, -1, 0), new Vector3(1, 1, 0), new Vector3(-1, 1, 0) };
        quad.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
        quad.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        quad.RecalculateBounds();
        ((MeshFilter)screen.AddComponent("MeshFilter")).mesh = quad;
        MeshRenderer renderer = (MeshRenderer)screen.AddComponent("MeshRenderer");
        renderer.material = new Material("Shader \"Downloader/Unlit\" { Properties { _MainTex (\"Picture\", 2D) = \"white\" {} } " +
                                         "SubShader { Pass { Lighting Off SetTexture [_MainTex] { combine texture } } } }");
        return screen;
    }

    IEnumerator Start()
    {
        started = Time.realtimeSinceStartup;
        flat = QuadPainter.MakeFlat();
        GameObject screen = MakeScreen();
        StartCoroutine(Paint());

        string pictureUrl = Url(picture);
        string soundUrl = Url(sound);
        Log("downloading " + pictureUrl + " and " + soundUrl);
        WWW pictureDownload = new WWW(pictureUrl);
        WWW soundDownload = new WWW(soundUrl);
        downloads = new WWW[] { pictureDownload, soundDownload };
        StartCoroutine(Follow(picture, pictureDownload));
        StartCoroutine(Follow(sound, soundDownload));
        StartCoroutine(BuildTower());

        // The sound plays from the first moment it can, while the rest still arrives.
        AudioClip clip = soundDownload.audioClip;
        while (!clip.isReadyToPlay && soundDownload.error == null)
            yield return null;
        if (soundDownload.error == null)
        {
            audio.clip = clip;
            audio.Play();
            Log(sound + " playing at progress " + F(soundDownload.progress));
        }

        yield return pictureDownload;
        if (pictureDownload.error == null)
        {
            Texture2D texture = pictureDownload.texture;
            screen.renderer.material.mainTexture = texture;
            Log(picture + " on the screen, " + texture.width + "x" + texture.height);
        }
        yield return soundDownload;
        while (!towerDone)
            yield return null;
        if (screenshot != "")
        {
            // Both bars are full and the picture is on the quad in this frame.
            Application.CaptureScreenshot(screenshot);
            Log("screenshot " + screenshot + " requested");
            yield return null;
        }
        while (audio.isPlaying)
            yield return null;
        Log("done; on to the finale");
        Application.LoadLevel("Finale");
    }

    void Update()
    {
        if (Time.realtimeSinceStartup - started > giveUpAfter)
        {
            Log("gave up waiting");
            Application.Quit();
        }
    }

    // One bar a download along the bottom of the finished frame, filled to its progress.
    IEnumerator Paint()
    {
        while (true)
        {
            yield return new WaitForEndOfFrame();
            QuadPainter.BeginQuads(flat);
            for (int i = 0; i < downloads.Length; ++i)
            {
                float bottom = kBarBottom + i * (kBarHeight + kBarGap);
                QuadPainter.Rectangle(0.1f, 0.9f, bottom, bottom + kBarHeight, kTrackColour);
                QuadPainter.Rectangle(0.1f, 0.1f + 0.8f * downloads[i].progress, bottom, bottom + kBarHeight,
                                      kBarColours[i % kBarColours.Length]);
            }
            QuadPainter.EndQuads();
        }
    }
}
