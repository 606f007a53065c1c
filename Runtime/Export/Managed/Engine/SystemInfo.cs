namespace QuarnEngine
{
    // What scripts may learn about the machine.
    public sealed partial class SystemInfo
    {
        SystemInfo()
        {
        }
    }
}
