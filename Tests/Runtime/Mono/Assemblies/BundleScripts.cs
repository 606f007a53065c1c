using System;
using Object = QuarnEngine.Object;
using QuarnEngine;

// Asset bundles, resources and the asset utilities as a game's scripts use them.
public static class Bundles
{
    public static WWW Get(string url)
    {
        return new WWW(url);
    }

    public static WWW Cached(string url, int version)
    {
        return new WWW(url, version);
    }

    public static AssetBundle BundleOf(WWW download)
    {
        return download.assetBundle;
    }

    // "same bundle again|contains barrel|contains stone|crate's text|wrong type is null|
    // text assets|all|main asset's text"
    public static string Describe(WWW download)
    {
        AssetBundle bundle = download.assetBundle;
        AssetBundle again = download.assetBundle;
        TextAsset crate = (TextAsset)bundle.Load("CRATE", typeof(TextAsset));
        Object wrong = bundle.Load("Crate", typeof(Texture2D));
        return (bundle == again) + "|" + bundle.Contains("Barrel") + "|" + bundle.Contains("stone") + "|" + crate.text +
               "|" + (wrong == null) + "|" + bundle.LoadAll(typeof(TextAsset)).Length + "|" + bundle.LoadAll().Length +
               "|" + ((TextAsset)bundle.mainAsset).text;
    }

    public static AssetBundleRequest LoadAsync(AssetBundle bundle, string name)
    {
        return bundle.LoadAsync(name, typeof(TextAsset));
    }

    public static string RequestAsset(AssetBundleRequest request)
    {
        TextAsset asset = (TextAsset)request.asset;
        return request.isDone + "|" + (asset != null ? asset.text : "null");
    }

    // A second unload finds the bundle gone.
    public static string UnloadTwice(AssetBundle bundle)
    {
        bundle.Unload(true);
        try
        {
            bundle.Unload(true);
            return "unloaded again";
        }
        catch (NullReferenceException)
        {
            return "raised";
        }
    }

    public static string Resources()
    {
        TextAsset beacon = (TextAsset)QuarnEngine.Resources.Load("Props/BEACON", typeof(TextAsset));
        return (beacon != null ? beacon.text : "null") + "|" +
               (QuarnEngine.Resources.Load("props/beacon", typeof(Texture2D)) == null) + "|" +
               (QuarnEngine.Resources.Load("Props/Crate", typeof(Transform)) is Transform) + "|" +
               QuarnEngine.Resources.LoadAll("").Length + "|" + QuarnEngine.Resources.LoadAll("PROPS/").Length + "|" +
               QuarnEngine.Resources.LoadAll("pro", typeof(TextAsset)).Length + "|" +
               QuarnEngine.Resources.LoadAll("nothing").Length + "|" +
               (QuarnEngine.Resources.LoadAssetAtPath("Assets/sky.txt", typeof(Object)) == null);
    }

    // The names of what Resources.LoadAll finds below the path (or Load finds under it), of
    // the named engine type or of any type when the name is empty, in the order found: "null"
    // when Load finds nothing.
    public static string FoundResources(string path, string typeName, bool all)
    {
        Type type = typeName.Length == 0 ? null : typeof(Object).Assembly.GetType("QuarnEngine." + typeName);
        if (!all)
        {
            Object one = type == null ? QuarnEngine.Resources.Load(path) : QuarnEngine.Resources.Load(path, type);
            return one == null ? "null" : one.name;
        }
        Object[] found = type == null ? QuarnEngine.Resources.LoadAll(path) : QuarnEngine.Resources.LoadAll(path, type);
        string[] names = new string[found.Length];
        for (int i = 0; i < found.Length; ++i)
            names[i] = found[i].name;
        return string.Join(",", names);
    }

    public static string NullType()
    {
        try
        {
            QuarnEngine.Resources.Load("sky", null);
            return "loaded";
        }
        catch (NullReferenceException)
        {
            return "raised";
        }
    }

    // "objects in the file|the one at the count is null|the one at -1 is null|the first one's name"
    public static string FileObjects(string path)
    {
        int count = AssetUtility.GetObjectCountAtPath(path);
        return count + "|" + (AssetUtility.LoadWithPathAndFileID(path, count) == null) + "|" +
               (AssetUtility.LoadWithPathAndFileID(path, -1) == null) + "|" +
               AssetUtility.LoadWithPathAndFileID(path, 0).name;
    }

    public static string Utility()
    {
        Object made = AssetUtility.CreateEngineObject("TextAsset");
        Object unknown = AssetUtility.CreateEngineObject("NoSuchClass");
        AssetUtility.CreateAsset(made, "Assets/made.asset");
        AssetUtility.AddAssetToSameFile(made, made);
        AssetUtility.SaveAsset(made);
        return (made is TextAsset) + "|" + (unknown == null) + "|" +
               (AssetUtility.LoadWithPathAndFileID("mainData", -1) == null) + "|" +
               AssetUtility.GetObjectCountAtPath("nowhere");
    }
}
