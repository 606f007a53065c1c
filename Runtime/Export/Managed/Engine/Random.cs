namespace QuarnEngine
{
    // The engine's random generator, shared by every script.
    public sealed partial class Random
    {
        Random()
        {
        }

        // From min (inclusive) to max (exclusive); equal bounds give min.
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        public static Vector2 insideUnitCircle
        {
            get { return GetRandomUnitCircle(); }
        }
    }
}
