namespace QuarnEngine
{
    // How much of the machine the loading thread may take from the game.
    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }

    public sealed partial class Application
    {
        // The level change happens at the start of the next frame.
        public static void LoadLevel(string name)
        {
            LoadLevelName(name, false);
        }

        public static void LoadLevelAdditive(string name)
        {
            LoadLevelName(name, true);
        }

        // The level loads on the loading thread; the operation tells when it is done.
        public static AsyncOperation LoadLevelAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, false);
        }

        public static AsyncOperation LoadLevelAsync(int index)
        {
            return LoadLevelAsync(null, index, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, true);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(int index)
        {
            return LoadLevelAsync(null, index, true);
        }

        public static float GetStreamProgressForLevel(string levelName)
        {
            return GetStreamProgressForLevelByName(levelName);
        }

        public static bool CanStreamedLevelBeLoaded(string levelName)
        {
            return CanStreamedLevelBeLoadedByName(levelName);
        }

        // Written as a PNG at the end of the frame; a relative name lands in the data folder.
        public static void CaptureScreenshot(string filename)
        {
            Internal_CaptureScreenshot(filename);
        }
    }
}
