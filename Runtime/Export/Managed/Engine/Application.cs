namespace QuarnEngine
{
    // The kind of a log entry as scripts see it; the engine passes these values.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    public sealed partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        static LogCallback s_LogCallback;

        // The script that wants every log entry; null stops the calls.
        public static void RegisterLogCallback(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null);
        }

        // The engine calls this for every log entry it writes.
        static void CallLogCallback(string logString, string stackTrace, LogType type)
        {
            LogCallback callback = s_LogCallback;
            if (callback != null)
                callback(logString, stackTrace, type);
        }
    }
}
