using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace QuarnEngine
{
    // Stack traces as the engine logs them: one frame a line, "Namespace.Class:Method(Types)",
    // followed by " (at file:line)" when the runtime knows the source; files inside the
    // project folder are given relative to it.
    public static class StackTraceUtility
    {
        static string s_ProjectFolder = "";

        public static void SetProjectFolder(string folder)
        {
            s_ProjectFolder = folder == null ? "" : folder.Replace('\\', '/');
        }

        // The caller's stack, without this method.
        public static string ExtractStackTrace()
        {
            return ExtractFormattedStackTrace(new StackTrace(1, true));
        }

        // The message names the exception's type; the trace is where it was thrown, then each
        // exception it wraps with the line "Caused by" before its own frames.
        public static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an object that is not an exception");

            message = Describe(exception);
            StringBuilder trace = new StringBuilder(ExtractFormattedStackTrace(new StackTrace(exception, true)));
            for (Exception inner = exception.InnerException; inner != null; inner = inner.InnerException)
            {
                trace.Append("Caused by ");
                trace.Append(Describe(inner));
                trace.Append('\n');
                trace.Append(ExtractFormattedStackTrace(new StackTrace(inner, true)));
            }
            stackTrace = trace.ToString();
        }

        static string Describe(Exception exception)
        {
            string name = exception.GetType().Name;
            return string.IsNullOrEmpty(exception.Message) ? name : name + ": " + exception.Message;
        }

        static string ExtractFormattedStackTrace(StackTrace trace)
        {
            StringBuilder text = new StringBuilder(256);
            for (int i = 0; i < trace.FrameCount; i++)
            {
                StackFrame frame = trace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null || method.DeclaringType == null)
                    continue;
                Type type = method.DeclaringType;
                if (!string.IsNullOrEmpty(type.Namespace))
                {
                    text.Append(type.Namespace);
                    text.Append('.');
                }
                text.Append(type.Name);
                text.Append(':');
                text.Append(method.Name);
                text.Append('(');
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        text.Append(", ");
                    text.Append(parameters[p].ParameterType.Name);
                }
                text.Append(')');
                string file = frame.GetFileName();
                if (!string.IsNullOrEmpty(file))
                {
                    text.Append(" (at ");
                    text.Append(ProjectRelativePath(file));
                    text.Append(':');
                    text.Append(frame.GetFileLineNumber());
                    text.Append(')');
                }
                text.Append('\n');
            }
            return text.ToString();
        }

        static string ProjectRelativePath(string file)
        {
            string path = file.Replace('\\', '/');
            if (s_ProjectFolder.Length != 0 && path.StartsWith(s_ProjectFolder, StringComparison.Ordinal))
                return path.Substring(s_ProjectFolder.Length);
            return path;
        }
    }
}
