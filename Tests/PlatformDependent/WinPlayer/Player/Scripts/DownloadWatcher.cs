using System;
using System.Collections;
using System.Globalization;
using System.Text;
using QuarnEngine;

// Downloads from the test's own servers, whose addresses come in environment variables, and
// logs what each download gives: text over HTTP and HTTPS, bytes, a picture put on the
// quad "Screen" with its pixels and its progress, an Ogg sound played on the audio source
// as soon as it can play while it still downloads, an Ogg movie, a web-data stream whole
// and cut short, a POST echo, a 404, a refused connection, a cancelled download and the
// download cache's settings. It quits with one download still stalled.
public class DownloadWatcher : MonoBehaviour
{
    string plain;
    string secure;

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static void Log(string text)
    {
        Debug.Log("DownloadWatcher: " + text);
    }

    static string Hex(byte[] bytes)
    {
        StringBuilder text = new StringBuilder();
        foreach (byte b in bytes)
            text.Append(b.ToString("x2"));
        return text.ToString();
    }

    static string OneLine(string text)
    {
        return text == null ? "null" : text.Replace("\r", "\\r").Replace("\n", "\\n");
    }

    static int Byte(float channel)
    {
        return (int)Math.Round(channel * 255.0f);
    }

    // Logs the progress each frame until the download is done.
    IEnumerator Follow(string name, WWW download)
    {
        while (!download.isDone)
        {
            Log(name + " progress " + F(download.progress));
            yield return null;
        }
        Log(name + " progress " + F(download.progress) + " done");
    }

    // Bounds a run whose downloads never end (a fault), so the player still quits.
    void Update()
    {
        if (Time.realtimeSinceStartup > 120.0f)
        {
            Log("gave up waiting");
            Application.Quit();
        }
    }

    IEnumerator Start()
    {
        plain = Environment.GetEnvironmentVariable("QUARN_TEST_DOWNLOADS");
        secure = Environment.GetEnvironmentVariable("QUARN_TEST_SECURE_DOWNLOADS");

        WWW text = new WWW(plain + "/files/hello.txt");
        yield return text;
        Log("text " + OneLine(text.data) + " error " + OneLine(text.error));
        WWW secureText = new WWW(secure + "/files/hello.txt");
        yield return secureText;
        Log("secure text " + OneLine(secureText.data) + " error " + OneLine(secureText.error));
        WWW bytes = new WWW(plain + "/nolength/bytes.bin");
        yield return bytes;
        Log("bytes " + Hex(bytes.bytes) + " size " + bytes.size);

        WWW picture = new WWW(secure + "/paced/picture.png?chunk=24&delay=0.02");
        yield return StartCoroutine(Follow("picture", picture));
        Texture2D texture = picture.texture;
        texture.filterMode = FilterMode.Point;
        StringBuilder pixels = new StringBuilder();
        for (int y = 0; y < texture.height; ++y)
            for (int x = 0; x < texture.width; ++x)
            {
                Color c = texture.GetPixel(x, y);
                pixels.Append(" " + Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b));
            }
        Log("picture " + texture.width + " " + texture.height + pixels);
        GameObject.Find("Screen").renderer.material.mainTexture = texture;

        // The sound plays from the first moment it can, while the rest still arrives.
        WWW tune = new WWW(plain + "/paced/tone.ogg?chunk=1024&delay=0.02");
        AudioClip clip = tune.audioClip;
        while (!clip.isReadyToPlay)
            yield return null;
        AudioSource source = GameObject.Find("Speaker").audio;
        source.clip = clip;
        source.Play();
        Log("sound play at " + Time.time.ToString("R", CultureInfo.InvariantCulture) + " progress " + F(tune.progress));

        WWW film = new WWW(plain + "/paced/film.ogv?chunk=2048&delay=0.02");
        MovieTexture movie = film.movie;
        while (!movie.isReadyToPlay)
            yield return null;
        movie.Play();
        Log("movie ready progress " + F(film.progress));
        yield return film;
        Log("movie done playing " + movie.isPlaying + " error " + OneLine(film.error));

        WWW web = new WWW(plain + "/paced/game.web?chunk=512&delay=0.01");
        yield return StartCoroutine(Follow("web", web));
        Log("web error " + OneLine(web.error));
        web.LoadQuarnWeb();
        WWW cut = new WWW(plain + "/cut/game.web");
        yield return cut;
        Log("cut web error " + OneLine(cut.error));

        WWW echo = new WWW(plain + "/echo", Encoding.ASCII.GetBytes("ping=1"));
        yield return echo;
        Log("echo " + OneLine(echo.data));
        WWW missing = new WWW(plain + "/missing");
        yield return missing;
        Log("missing " + OneLine(missing.data) + " error " + OneLine(missing.error));
        WWW refused = new WWW(Environment.GetEnvironmentVariable("QUARN_TEST_REFUSED_URL"));
        yield return refused;
        Log("refused error " + OneLine(refused.error));
        WWW stalled = new WWW(plain + "/stall");
        while (stalled.progress == 0.0f)
            yield return null;
        stalled.Dispose();
        Log("cancelled");

        Caching.expirationDelay = 20000000;
        StringBuilder caches = new StringBuilder();
        foreach (CacheIndex cache in Caching.index)
            caches.Append(" " + cache.name + " " + cache.bytesUsed);
        Log("cache expiration " + Caching.expirationDelay + " named ../x cleaned " + Caching.CleanNamedCache("../x") +
            " index" + caches);

        while (source.isPlaying)
            yield return null;
        Log("sound ended at " + Time.time.ToString("R", CultureInfo.InvariantCulture));

        yield return new WaitForSeconds(0.5f);
        Application.CaptureScreenshot("download.png");
        yield return null;
        yield return null;
        // A download left stalled as the player quits.
        WWW last = new WWW(plain + "/stall");
        while (last.progress == 0.0f)
            yield return null;
        Log("done");
        Application.Quit();
    }
}
