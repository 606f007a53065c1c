namespace CustomPlugins
{
    public static class PluginDefaults
    {
        public const int Lives = 3;

        public static int StartingLives()
        {
            return Lives;
        }
    }
}
