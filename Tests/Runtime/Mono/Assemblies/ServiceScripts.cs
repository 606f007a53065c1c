using System;
using QuarnEngine;
using Object = QuarnEngine.Object;

namespace BindingScripts
{
    // Scripts that read the player's global services: input, clocks, the application,
    // the machine and the profiler.
    public static class Inputs
    {
        // "True", "False" or "<exception class>|<message>".
        static string Answer(Func<bool> read)
        {
            bool value = false;
            string caught = Probe.Catch(delegate { value = read(); });
            return caught == "none" ? value.ToString() : caught;
        }

        public static string Key(int code) { return Answer(delegate { return Input.GetKey((KeyCode)code); }); }
        public static string KeyDown(int code) { return Answer(delegate { return Input.GetKeyDown((KeyCode)code); }); }
        public static string KeyUp(int code) { return Answer(delegate { return Input.GetKeyUp((KeyCode)code); }); }
        public static string NamedKey(string name) { return Answer(delegate { return Input.GetKey(name); }); }
        public static string NamedKeyDown(string name) { return Answer(delegate { return Input.GetKeyDown(name); }); }
        public static string NamedKeyUp(string name) { return Answer(delegate { return Input.GetKeyUp(name); }); }
        public static string Mouse(int button) { return Answer(delegate { return Input.GetMouseButton(button); }); }
        public static string MouseDown(int button) { return Answer(delegate { return Input.GetMouseButtonDown(button); }); }
        public static string MouseUp(int button) { return Answer(delegate { return Input.GetMouseButtonUp(button); }); }
        public static bool SpaceHeld() { return Input.GetKey(KeyCode.Space); }

        public static string State()
        {
            Vector3 mouse = Input.mousePosition;
            return mouse.x + "," + mouse.y + "," + mouse.z + "|" + Input.anyKey + "|" + Input.anyKeyDown + "|" + Input.inputString;
        }

        public static string Axes(string name)
        {
            return Input.GetAxis(name) + "|" + Input.GetAxisRaw(name) + "|" + Input.GetButton(name) + "|" + Input.GetButtonDown(name) + "|" + Input.GetButtonUp(name);
        }

        public static string Joysticks()
        {
            string[] names = Input.GetJoystickNames();
            return names == null ? "null" : names.Length + ":" + string.Join(",", names);
        }

        public static void Reset() { Input.ResetInputAxes(); }
    }

    public static class Layers
    {
        public static string Name(int layer) { return LayerMask.LayerToName(layer); }
        public static int Number(string name) { return LayerMask.NameToLayer(name); }
    }

    public static class Clocks
    {
        // Every clock in a fixed order; the counters are small enough to be exact as floats.
        public static float[] Read()
        {
            return new float[] { Time.time, Time.timeSinceLevelLoad, Time.deltaTime, Time.smoothDeltaTime, Time.fixedTime, Time.fixedDeltaTime, Time.timeScale, Time.frameCount, Time.renderedFrameCount, Time.captureFramerate };
        }

        public static float Realtime() { return Time.realtimeSinceStartup; }
        public static void SetTimeScale(float value) { Time.timeScale = value; }
        public static void SetFixedDeltaTime(float value) { Time.fixedDeltaTime = value; }
        public static void SetCaptureFramerate(int value) { Time.captureFramerate = value; }
    }

    public static class Applications
    {
        public static void Quit() { Application.Quit(); }
        public static void CancelQuit() { Application.CancelQuit(); }

        public static string Levels(int index, string name)
        {
            return Application.levelCount + "|" + Application.loadedLevel + "|" + Application.loadedLevelName + "|" + Application.GetStreamProgressForLevel(index) + "|" + Application.GetStreamProgressForLevel(name) + "|" + Application.CanStreamedLevelBeLoaded(index) + "|" + Application.CanStreamedLevelBeLoaded(name) + "|" + Application.streamedBytes + "|" + Application.isLoadingLevel;
        }

        public static void LoadLevel(int index) { Application.LoadLevel(index); }
        public static void LoadLevelAdditiveByName(string name) { Application.LoadLevelAdditive(name); }
        public static bool LoadLevelAsyncIsNull(string name) { return Application.LoadLevelAsync(name) == null; }

        public static string Identity()
        {
            return Application.quarnVersion + "|" + Application.GetBuildQuarnVersion() + "|" + Application.dataPath + "|" + Application.srcValue + "|" + Application.absoluteURL;
        }

        public static int NumericVersion(string version) { return Application.GetNumericQuarnVersion(version); }

        public static bool RunInBackground() { return Application.runInBackground; }
        public static void SetRunInBackground(bool value) { Application.runInBackground = value; }
        public static int TargetFrameRate(int value)
        {
            Application.targetFrameRate = value;
            return Application.targetFrameRate;
        }
        public static int LoadingPriority(int value)
        {
            Application.backgroundLoadingPriority = (QuarnEngine.ThreadPriority)value;
            return (int)Application.backgroundLoadingPriority;
        }
        public static void CaptureScreenshot(string name) { Application.CaptureScreenshot(name); }
        public static void KeepOnLoad(Object target) { Application.DontDestroyOnLoad(target); }

        static string s_Logged = "";

        static void Record(string condition, string stackTrace, LogType type)
        {
            s_Logged += type + ":" + condition + "@" + (stackTrace.Contains("BindingScripts.Applications:Warn(String)") ? "trace" : "none") + ";";
        }

        public static void StartRecording()
        {
            s_Logged = "";
            Application.RegisterLogCallback(Record);
        }

        // What the callback saw since recording started.
        public static string StopRecording()
        {
            Application.RegisterLogCallback(null);
            return s_Logged;
        }

        public static void Warn(string text) { Debug.LogWarning(text); }

        static void Throw(string condition, string stackTrace, LogType type)
        {
            throw new InvalidOperationException("callback failure");
        }

        public static void LogWithThrowingCallback(string text)
        {
            Application.RegisterLogCallback(Throw);
            Debug.Log(text);
            Application.RegisterLogCallback(null);
        }
    }

    public static class GraphicsInfo
    {
        public static string Describe()
        {
            return SystemInfo.graphicsDeviceName + "|" + SystemInfo.graphicsDeviceVendor + "|" + SystemInfo.graphicsDeviceVersion + "|" + SystemInfo.graphicsMemorySize + "|" + SystemInfo.graphicsShaderLevel + "|" + SystemInfo.supportsVertexPrograms;
        }

        public static string RenderTargets()
        {
            return SystemInfo.supportsRenderTextures + "|" + SystemInfo.supportsShadows + "|" + SystemInfo.supportsImageEffects + "|" + SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.ARGB32) + "|" + SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.Depth) + "|" + SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)7);
        }
    }

    public static class Profiling
    {
        public static string Use()
        {
            Profiler.enabled = true;
            Profiler.logFile = "profile.log";
            Profiler.BeginSample("sample");
            Profiler.EndSample();
            Debug.DrawLine(new Vector3(), new Vector3(), new Color());
            return Profiler.enabled + "|" + (Profiler.logFile == null ? "null" : Profiler.logFile);
        }
    }

    // Immediate-mode drawing on a 64 x 64 pixel window.
    public static class Drawing
    {
        // Red on the left half, a green triangle over the lower right quarter.
        public static void DrawQuadAndTriangle()
        {
            GL.Clear(true, true, new Color(0, 0, 1, 1));
            GL.PushMatrix();
            GL.LoadPixelMatrix(0, 64, 0, 64);
            GL.Begin(GL.QUADS);
            GL.Color(new Color(1, 0, 0, 1));
            GL.Vertex3(0, 0, 0);
            GL.Vertex3(32, 0, 0);
            GL.Vertex3(32, 64, 0);
            GL.Vertex(new Vector3(0, 64, 0));
            GL.End();
            GL.LoadOrtho();
            GL.Begin(GL.TRIANGLES);
            GL.Color(new Color(0, 1, 0, 1));
            GL.Vertex3(0.5f, 0, 0);
            GL.Vertex3(1, 0, 0);
            GL.Vertex3(1, 0.5f, 0);
            GL.End();
            GL.PopMatrix();
        }

        // A 64 x 64 texture whose neighbouring texels differ by 40/255 or more in every
        // channel, filtered bilinearly, drawn over the window through the pixel matrix of
        // left, right, bottom and top (the GUI's when asked): a sample half a pixel off
        // would mix neighbours.
        public static void DrawPatternInPixels(float left, float right, float bottom, float top, bool gui)
        {
            Texture2D pattern = new Texture2D(64, 64, TextureFormat.ARGB32, false);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    pattern.SetPixel(x, y, new Color(x * 40 % 256 / 255f, (y * 72 + 16) % 256 / 255f,
                                                     ((x + 2 * y) * 56 + 8) % 256 / 255f, 1));
            pattern.filterMode = FilterMode.Bilinear;
            pattern.wrapMode = TextureWrapMode.Clamp;
            pattern.Apply();
            Material show = new Material("Shader \"Test/Show\" { Properties { _MainTex (\"\", 2D) = \"\" {} } " +
                                         "SubShader { Pass { ZTest Always ZWrite Off Cull Off Fog { Mode Off } " +
                                         "SetTexture [_MainTex] { combine texture } } } }");
            show.mainTexture = pattern;
            GL.Clear(true, true, new Color(0, 0, 0, 1));
            GL.PushMatrix();
            if (gui)
                GUIClip.LoadPixelMatrix(left, right, top, bottom, Matrix4x4.identity);
            else
                GL.LoadPixelMatrix(left, right, bottom, top);
            show.SetPass(0);
            GL.Begin(GL.QUADS);
            GL.TexCoord2(0, 0);
            GL.Vertex3(0, 0, 0);
            GL.TexCoord2(0, 1);
            GL.Vertex3(0, 64, 0);
            GL.TexCoord2(1, 1);
            GL.Vertex3(64, 64, 0);
            GL.TexCoord2(1, 0);
            GL.Vertex3(64, 0, 0);
            GL.End();
            GL.PopMatrix();
        }

        public static string BeginWithMode(int mode)
        {
            try
            {
                GL.Begin(mode);
                GL.End();
                return "begun";
            }
            catch (QuarnException exception)
            {
                return exception.Message;
            }
        }

        public static void SetViewport(float x, float y, float width, float height)
        {
            GL.Viewport(new Rect(x, y, width, height));
        }

        // The modelview set, multiplied and read back, inside a push and pop.
        public static string ModelviewRoundTrip()
        {
            GL.PushMatrix();
            Matrix4x4 scale = new Matrix4x4();
            scale.m00 = 2;
            scale.m11 = 1;
            scale.m22 = 1;
            scale.m33 = 1;
            GL.modelview = scale;
            GL.MultMatrix(scale);
            string inside = GL.modelview.m00 + "," + GL.modelview.m11;
            GL.PopMatrix();
            GL.LoadIdentity();
            return inside + "|" + GL.modelview.m00;
        }

        // Outside a camera's rendering there is no pixel rectangle to load.
        public static void LoadCameraPixelMatrix()
        {
            GL.LoadPixelMatrix();
        }
    }
}
