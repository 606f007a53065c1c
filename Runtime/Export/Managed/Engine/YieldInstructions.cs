using System;
using System.Collections;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // What a coroutine may yield besides null; the engine tells them apart by class.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    // The engine reads the delay from the first field.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // The engine creates it for a started coroutine; the first field points to the
    // engine's coroutine record, which the object keeps until it goes.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Coroutine : YieldInstruction
    {
        IntPtr m_Ptr;

        Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine();
        }
    }

    // The engine creates it for an operation it started; the first field points to the
    // engine's operation record, of which the object holds one reference until it goes.
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
        IntPtr m_Ptr;

        // Only the engine makes operations: one made by a script would hold no record.
        internal AsyncOperation()
        {
        }

        ~AsyncOperation()
        {
            InternalDestroy();
        }
    }

    // The asynchronous load of one asset of a bundle; once done, asset gives it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;

        internal AssetBundleRequest()
        {
        }

        public Object asset
        {
            get { return m_AssetBundle.Load(m_Path, m_Type); }
        }
    }

    // A download; the first field points to the engine's download record, of which the
    // object holds one reference until it is disposed or finalized.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WWW : YieldInstruction, IDisposable
    {
        IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
        }

        // The headers' names and values cross as strings, name then value.
        public WWW(string url, byte[] postData, Hashtable headers)
        {
            string[] flattened = new string[headers != null ? headers.Count * 2 : 0];
            int at = 0;
            if (headers != null)
            {
                foreach (DictionaryEntry entry in headers)
                {
                    flattened[at++] = entry.Key.ToString();
                    flattened[at++] = entry.Value.ToString();
                }
            }
            InitWWW(url, postData, flattened);
        }

        // Stops the download and lets go of it; error then reads "WWW request was cancelled".
        public void Dispose()
        {
            DestroyWWW(true);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }
    }
}
