namespace Helpers
{
    public static class Helper
    {
        public static int Value()
        {
            return 1;
        }
    }
}
