namespace QuarnEngine
{
    // A set of data files downloaded together, with a directory of the assets they hold:
    // scripts load them by name, and unload the bundle with or without them.
    public partial class AssetBundle : Object
    {
    }
}
