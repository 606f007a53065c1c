using System;
using System.Collections;
using QuarnEngine;

// Downloads as a game's scripts use them.
public static class Downloads
{
    public static WWW Get(string url)
    {
        return new WWW(url);
    }

    public static WWW Post(string url, byte[] body)
    {
        return new WWW(url, body);
    }

    // Headers given as a flat array, the way the constructor with a table hands them on.
    public static WWW WithHeaders(string url, string[] flat)
    {
        Hashtable headers = new Hashtable();
        for (int i = 0; i + 1 < flat.Length; i += 2)
            headers[flat[i]] = flat[i + 1];
        return new WWW(url, new byte[] { 1, 2, 3 }, headers);
    }

    // "isDone|error|text|bytes|size|progress"; error "null" when there is none.
    public static string Describe(WWW download)
    {
        return download.isDone + "|" + (download.error ?? "null") + "|" + download.data + "|" +
               download.bytes.Length + "|" + download.size + "|" + download.progress;
    }

    // A clip and a movie texture streamed from the download: "clip ready|movie ready|the
    // clip the movie plays is another".
    public static string Streamed(WWW download)
    {
        AudioClip clip = download.audioClip;
        MovieTexture movie = download.movie;
        return clip.isReadyToPlay + "|" + movie.isReadyToPlay + "|" + (movie.audioClip != null && movie.audioClip != clip);
    }

    // After Dispose: the error text, and what reading isDone raises.
    public static string AfterDispose(WWW download)
    {
        download.Dispose();
        download.Dispose();
        try
        {
            bool done = download.isDone;
            return download.error + "|read " + done;
        }
        catch (NullReferenceException exception)
        {
            return download.error + "|" + exception.Message;
        }
    }

    // After Dispose, what asking for a streamed clip raises.
    public static string ClipAfterDispose(WWW download)
    {
        download.Dispose();
        try
        {
            return download.audioClip == null ? "null" : "a clip";
        }
        catch (NullReferenceException exception)
        {
            return download.error + "|" + exception.Message;
        }
    }

    // A new texture of the download's image: "width x height|r,g,b,a;..." with the pixels
    // row by row from the bottom, each channel in 0-255.
    public static string Picture(WWW download)
    {
        Texture2D texture = download.texture;
        string text = texture.width + "x" + texture.height + "|";
        for (int y = 0; y < texture.height; ++y)
            for (int x = 0; x < texture.width; ++x)
            {
                Color c = texture.GetPixel(x, y);
                text += Mathf.RoundToInt(c.r * 255) + "," + Mathf.RoundToInt(c.g * 255) + "," +
                        Mathf.RoundToInt(c.b * 255) + "," + Mathf.RoundToInt(c.a * 255) + ";";
            }
        return text;
    }

    public static string Url(WWW download)
    {
        return download.url + "|" + download.threadPriority;
    }

    public static string GetURL(string url)
    {
        return WWW.GetURL(url);
    }
}

// Waits in a coroutine for the download it is given before it starts.
public class DownloadWaiter : MonoBehaviour
{
    static WWW s_Pending;

    public static void SetPending(WWW download)
    {
        s_Pending = download;
    }

    void Start()
    {
        StartCoroutine(Wait(s_Pending));
        s_Pending = null;
    }

    IEnumerator Wait(WWW download)
    {
        Record.Add("waiting:" + download.isDone);
        yield return download;
        Record.Add("resumed:" + download.isDone + "|" + download.data);
    }
}

// The download cache as scripts see it.
public static class CacheCalls
{
    // The delay asked for, as read back, then whether the name was deleted.
    public static string Clamp(int delay, string name)
    {
        Caching.expirationDelay = delay;
        return Caching.expirationDelay + "|" + Caching.CleanNamedCache(name);
    }

    // "name:bytes" per named cache, in listing order.
    public static string Index()
    {
        string text = "";
        foreach (CacheIndex entry in Caching.index)
            text += entry.name + ":" + entry.bytesUsed + ":" + (entry.expires > 0) + ";";
        return text + "|" + Caching.spaceUsed + "|" + Caching.enabled;
    }
}
