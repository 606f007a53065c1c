namespace QuarnEngine
{
    // Messages from scripts to the log; the engine adds the script's stack trace.
    public sealed partial class Debug
    {
        const int kLog = 0;
        const int kWarning = 1;
        const int kError = 2;

        Debug()
        {
        }

        public static void Log(object message)
        {
            Internal_Log(kLog, Text(message), null);
        }

        public static void Log(object message, Object context)
        {
            Internal_Log(kLog, Text(message), context);
        }

        public static void LogWarning(object message)
        {
            Internal_Log(kWarning, Text(message), null);
        }

        public static void LogWarning(object message, Object context)
        {
            Internal_Log(kWarning, Text(message), context);
        }

        public static void LogError(object message)
        {
            Internal_Log(kError, Text(message), null);
        }

        public static void LogError(object message, Object context)
        {
            Internal_Log(kError, Text(message), context);
        }

        // Lines are an editor's view aid: a player draws nothing. DrawLine and DrawRay exist
        // so that scripts that use them run unchanged.
        public static void DrawLine(Vector3 start, Vector3 end)
        {
            DrawLine(start, end, Color.white);
        }

        public static void DrawRay(Vector3 start, Vector3 dir)
        {
            DrawLine(start, start + dir, Color.white);
        }

        // The line from start to start + dir.
        public static void DrawRay(Vector3 start, Vector3 dir, Color color)
        {
            DrawLine(start, start + dir, color);
        }

        static string Text(object message)
        {
            return message != null ? message.ToString() : "Null";
        }
    }
}
