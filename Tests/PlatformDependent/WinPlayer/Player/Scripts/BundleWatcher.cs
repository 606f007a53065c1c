using System;
using System.Collections;
using System.Globalization;
using QuarnEngine;
using Object = QuarnEngine.Object;

// Fetches the tower of crates from the test's server through the download cache, loads it
// asynchronously and instantiates it, logging each crate's position and texture size, the
// bundle's textures, the unloads without and with the loaded assets, the cache refusing to
// delete a loaded bundle, the game's resources, and a streamed level loaded by name. With
// QUARN_TEST_BUNDLE_RUN=2 the server is gone: the tower comes from the cache, and the cache
// entry is deleted once the bundle is unloaded.
public class BundleWatcher : MonoBehaviour
{
    bool finished;

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static void Log(string text)
    {
        Debug.Log("BundleWatcher: " + text);
    }

    static string OneLine(string text)
    {
        return text == null ? "null" : text.Replace("\r", "\\r").Replace("\n", "\\n");
    }

    static string Counts()
    {
        return "towers " + CountTowers() + " renderers " + FindObjectsOfType(typeof(MeshRenderer)).Length +
               " textures " + FindObjectsOfTypeIncludingAssets(typeof(Texture2D)).Length;
    }

    static int CountTowers()
    {
        int towers = 0;
        foreach (Object found in FindObjectsOfType(typeof(GameObject)))
        {
            if (found.name == "Tower(Clone)")
                ++towers;
        }
        return towers;
    }

    void Update()
    {
        if (finished || Time.realtimeSinceStartup > 120.0f)
        {
            if (!finished)
                Log("gave up waiting");
            Log("done");
            Application.Quit();
        }
    }

    void OnLevelWasLoaded(int level)
    {
        Log("level loaded " + level + " hall " + (GameObject.Find("Hall") != null) + " watcher kept");
        finished = true;
    }

    IEnumerator Start()
    {
        DontDestroyOnLoad(gameObject);
        string root = Environment.GetEnvironmentVariable("QUARN_TEST_DOWNLOADS");
        bool secondRun = Environment.GetEnvironmentVariable("QUARN_TEST_BUNDLE_RUN") == "2";
        string url = root + "/files/crates.quarn3d";

        WWW download = new WWW(url, 3);
        yield return download;
        Log("cached download error " + OneLine(download.error));
        AssetBundle bundle = download.assetBundle;
        AssetBundleRequest request = bundle.LoadAsync("Tower", typeof(GameObject));
        yield return request;
        Log("request done " + request.isDone + " progress " + F(request.progress));
        GameObject tower = (GameObject)Instantiate(request.asset);
        foreach (Transform crate in tower.transform)
        {
            Vector3 at = crate.position;
            Texture skin = crate.renderer.sharedMaterial.mainTexture;
            Log("crate " + crate.name + " at " + F(at.x) + " " + F(at.y) + " " + F(at.z) + " texture " + skin.name +
                " " + skin.width + " " + skin.height);
        }
        Log("bundle textures " + bundle.LoadAll(typeof(Texture2D)).Length);
        Log("delete while loaded " + Caching.DeleteFromCache(url));
        Log("loaded " + Counts());
        bundle.Unload(false);
        Log("unloaded keeping " + Counts());

        // The same bundle again, now from the cache; unloaded with everything it loaded.
        WWW again = new WWW(url, 3);
        yield return again;
        AssetBundle second = again.assetBundle;
        Instantiate(second.mainAsset);
        second.LoadAll(typeof(Texture2D));
        Log("loaded again " + Counts());
        second.Unload(true);
        Log("unloaded everything " + Counts());

        TextAsset beacon = (TextAsset)Resources.Load("Props/Beacon", typeof(TextAsset));
        Log("resource " + (beacon != null ? beacon.text : "null") + " props " + Resources.LoadAll("Props").Length);

        if (secondRun)
        {
            Log("deleted after unload " + Caching.DeleteFromCache(url));
            finished = true;
            yield break;
        }
        WWW level = new WWW(root + "/files/castle.quarn3d");
        yield return level;
        AssetBundle levelBundle = level.assetBundle;
        Log("level bundle " + (levelBundle != null));
        Application.LoadLevel("castle");
    }
}
