namespace QuarnEngine
{
    // Text from a data file, read as a string (up to its first zero byte) or as its bytes.
    public partial class TextAsset : Object
    {
    }
}
