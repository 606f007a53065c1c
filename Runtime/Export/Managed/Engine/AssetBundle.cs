using System;

namespace QuarnEngine
{
    // A set of data files downloaded together, with a directory of the assets they hold:
    // scripts load them by name, and unload the bundle with or without them.
    public partial class AssetBundle : Object
    {
        public Object Load(string name)
        {
            return Load(name, typeof(Object));
        }

        public Object[] LoadAll()
        {
            return LoadAll(typeof(Object));
        }
    }

    // The game's resources: objects of its data stored under lower-case names.
    public sealed partial class Resources
    {
        Resources()
        {
        }

        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }

        public static Object[] LoadAll(string path)
        {
            return LoadAll(path, typeof(Object));
        }
    }

    // Engine objects made by class name and objects of data files by path.
    public sealed partial class AssetUtility
    {
        AssetUtility()
        {
        }
    }
}
