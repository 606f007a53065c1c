namespace QuarnEngine
{
    // The game's clocks, in seconds; the fixed step's while FixedUpdate runs.
    public sealed partial class Time
    {
        Time()
        {
        }
    }
}
