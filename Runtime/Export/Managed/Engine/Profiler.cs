namespace QuarnEngine
{
    // The profiler is not part of this player: its switches report that and stay off.
    public sealed partial class Profiler
    {
        Profiler()
        {
        }
    }
}
