using System;
using System.Globalization;
using QuarnEngine;

namespace CameraScripts
{
    // Cameras, lights, render and quality settings and the screen as a game's scripts use
    // them; results come back as text.
    public static class Scene
    {
        public static Light Kept;

        static string N(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string R(float value)
        {
            return value.ToString("0.00", CultureInfo.InvariantCulture);
        }

        static string R(Vector3 v)
        {
            return "(" + R(v.x) + "," + R(v.y) + "," + R(v.z) + ")";
        }

        static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + (exception.Message.StartsWith(" Array") ? ":" + exception.Message : "");
            }
            return "none";
        }

        static Light MakeLight(LightType type)
        {
            Light light = (Light)new GameObject("light").AddComponent("Light");
            light.type = type;
            return light;
        }

        // Clamps of the light setters, the light queries and the pixel light count shared with
        // the quality settings.
        public static string Lights()
        {
            Light light = MakeLight(LightType.Spot);
            string text = "";
            float[] intensities = { 12f, -1f, float.NaN, 3f };
            foreach (float value in intensities)
            {
                light.intensity = value;
                text += N(light.intensity) + " ";
            }
            float[] ranges = { -5f, float.NaN, 7f };
            foreach (float value in ranges)
            {
                light.range = value;
                text += N(light.range) + " ";
            }
            float[] angles = { 200f, 0f, 45f };
            foreach (float value in angles)
            {
                light.spotAngle = value;
                text += N(light.spotAngle) + " ";
            }
            light.color = new Color(1f, 0.5f, 0.25f, 1f);
            light.attenuate = false;
            light.renderMode = LightRenderMode.ForceVertex;
            light.shadows = LightShadows.Soft;
            light.shadowStrength = 0.5f;
            text += N(light.color.g) + " " + light.attenuate + " " + light.renderMode + " " + light.shadows + " "
                + N(light.shadowStrength) + "|";

            Light sun = MakeLight(LightType.Directional);
            Light lowSun = MakeLight(LightType.Directional);
            lowSun.cullingMask = 1 << 1;
            text += Light.GetLights(LightType.Directional, 31).Length + " " + Light.GetLights(LightType.Directional, 1).Length
                + " " + Light.GetLights(LightType.Directional, 33).Length + " " + Light.GetLights(LightType.Point, 0).Length
                + " " + (Light.GetLights(LightType.Directional, 31)[0] == sun) + "|";

            Light.pixelLightCount = 3;
            text += QualitySettings.pixelLightCount + " ";
            QualitySettings.pixelLightCount = 5;
            text += Light.pixelLightCount;
            Kept = light;
            return text;
        }

        // The settings managers: fog and ambient, quality levels at their ends and the frame queue.
        public static string Settings()
        {
            RenderSettings.fog = true;
            RenderSettings.fogDensity = 0.25f;
            RenderSettings.fogColor = new Color(0.1f, 0.2f, 0.3f, 1f);
            RenderSettings.ambientLight = new Color(0.5f, 0.5f, 0.5f, 1f);
            string text = RenderSettings.fog + " " + N(RenderSettings.fogDensity) + " " + N(RenderSettings.fogColor.b)
                + " " + N(RenderSettings.ambientLight.r) + "|";

            QualitySettings.currentLevel = 5;
            QualitySettings.IncreaseLevel();
            text += QualitySettings.currentLevel + " ";
            QualitySettings.currentLevel = 0;
            QualitySettings.DecreaseLevel();
            text += QualitySettings.currentLevel + " ";
            QualitySettings.IncreaseLevel();
            text += QualitySettings.currentLevel + "|";

            QualitySettings.maxQueuedFrames = 50;
            text += QualitySettings.maxQueuedFrames + " ";
            QualitySettings.maxQueuedFrames = -7;
            text += QualitySettings.maxQueuedFrames + " ";
            QualitySettings.maxQueuedFrames = 2;
            text += QualitySettings.maxQueuedFrames + "|";

            int width = Screen.width;
            Screen.SetResolution(width + 100, 300, false);
            text += (Screen.width == width) + " ";
            Screen.showCursor = false;
            text += Screen.showCursor;
            Screen.showCursor = true;
            return text;
        }

        // The display's resolutions and the present one.
        public static string Resolutions()
        {
            Resolution[] all = Screen.resolutions;
            string text = all.Length + " ";
            foreach (Resolution r in all)
                text += r.width + "x" + r.height + "@" + r.refreshRate + " ";
            Resolution current = Screen.currentResolution;
            return text + current.width + "x" + current.height + "@" + current.refreshRate + "|";
        }

        // A camera's properties, conversions, frustum planes, cull distances and listing.
        public static string Cameras()
        {
            Camera camera = (Camera)new GameObject("eye").AddComponent("Camera");
            camera.fieldOfView = 90f;
            camera.nearClipPlane = 1f;
            camera.farClipPlane = 100f;
            camera.rect = new Rect(0f, 0f, 0.5f, 1f);
            camera.clearFlags = CameraClearFlags.Depth;
            camera.depthTextureMode = DepthTextureMode.Depth;
            string text = N(camera.fieldOfView) + " " + N(camera.rect.width) + " " + camera.clearFlags + " "
                + camera.depthTextureMode + " " + N(camera.pixelWidth) + "x" + N(camera.pixelHeight) + "|";

            // The camera at the origin looks along +z: a point straight ahead lands mid-view.
            text += R(camera.WorldToViewportPoint(new Vector3(0f, 0f, 10f))) + " ";
            Ray ray = camera.ViewportPointToRay(new Vector3(0.5f, 0.5f, 0f));
            text += R(ray.direction) + "|";

            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(camera);
            Bounds ahead = new Bounds(new Vector3(0f, 0f, 10f), new Vector3(1f, 1f, 1f));
            Bounds behind = new Bounds(new Vector3(0f, 0f, -10f), new Vector3(1f, 1f, 1f));
            text += planes.Length + " " + GeometryUtility.TestPlanesAABB(planes, ahead) + " "
                + GeometryUtility.TestPlanesAABB(planes, behind) + "|";

            float[] distances = camera.layerCullDistances;
            distances[3] = 25f;
            camera.layerCullDistances = distances;
            text += distances.Length + " " + N(camera.layerCullDistances[3]) + " ";
            text += Catch(() => camera.layerCullDistances = new float[31]) + " ";
            text += Catch(() => camera.layerCullDistances = null) + "|";

            Camera hidden = (Camera)new GameObject("hidden").AddComponent("Camera");
            hidden.enabled = false;
            Camera[] all = Camera.allCameras;
            text += all.Length + " " + (all.Length > 0 && all[0] == camera) + " " + (Camera.current == null) + "|";

            // A copy takes the settings and the transform, not the layer cull distances;
            // copying from null changes nothing.
            Camera copy = (Camera)new GameObject("copy").AddComponent("Camera");
            camera.transform.position = new Vector3(1f, 2f, 3f);
            camera.gameObject.layer = 4;
            copy.CopyFrom(camera);
            copy.CopyFrom(null);
            text += N(copy.fieldOfView) + " " + N(copy.farClipPlane) + " " + N(copy.rect.width) + " " + copy.clearFlags
                + " " + copy.depthTextureMode + " " + R(copy.transform.position) + " " + copy.gameObject.layer + " "
                + N(copy.layerCullDistances[3]);
            return text;
        }

        // Three lights into the first vertex light slots; null elements take no slot.
        // The asset-valued properties: the level's skybox, a skybox component's material, a
        // light's cookie and a camera's target texture, each set, read back and cleared.
        public static string Assets()
        {
            Material sky = new Material("Shader \"Test/Sky\" { SubShader { Pass { } } }");
            RenderSettings.skybox = sky;
            string text = (RenderSettings.skybox == sky) + " ";
            RenderSettings.skybox = null;
            text += (RenderSettings.skybox == null) + "|";

            GameObject holder = new GameObject("camera");
            Camera camera = (Camera)holder.AddComponent("Camera");
            Skybox skybox = (Skybox)holder.AddComponent("Skybox");
            text += (skybox.material == null) + " ";
            skybox.material = sky;
            text += (skybox.material == sky) + "|";

            Light light = MakeLight(LightType.Spot);
            Texture2D cookie = new Texture2D(4, 4);
            text += (light.cookie == null) + " ";
            light.cookie = cookie;
            text += (light.cookie == cookie) + "|";

            RenderTexture target = new RenderTexture(16, 16, 0);
            camera.targetTexture = target;
            text += (camera.targetTexture == target) + " ";
            camera.targetTexture = null;
            text += (camera.targetTexture == null) + "|";

            // Cube renders refuse a null cube map and a render texture that is no cube map.
            text += camera.RenderToCubemap((Cubemap)null) + " " + camera.RenderToCubemap(target) + "|";

            // A render puts the current camera back; one that does not restore leaves itself
            // current, until SetupCurrent(null) clears it.
            camera.SetReplacementShader(sky.shader, "RenderType");
            camera.RenderWithShader(sky.shader, "");
            camera.ResetReplacementShader();
            camera.Render();
            text += (Camera.current == null) + " ";
            camera.RenderDontRestore();
            text += (Camera.current == camera) + " ";
            Camera.SetupCurrent(null);
            text += (Camera.current == null) + "|";

            // Null clears a light's flare; calls on a null projector or lens flare meet a
            // null wrapper.
            light.flare = null;
            Projector projector = null;
            LensFlare lensFlare = null;
            text += (light.flare == null) + " " + Catch(() => projector.nearClipPlane = 2f) + " "
                + Catch(() => lensFlare.brightness = 2f);
            return text;
        }

        public static void VertexLights(Light first, Light second)
        {
            Graphics.SetupVertexLights(new Light[] { null, first, second });
        }
    }

    // Lens flares and one-frame draws from scripts.
    public static class Effects
    {
        public static string LensFlareRoundTrip(Flare flare)
        {
            GameObject gameObject = new GameObject("flare");
            LensFlare lensFlare = (LensFlare)gameObject.AddComponent(typeof(LensFlare));
            lensFlare.brightness = 0.25f;
            lensFlare.color = new Color(1f, 0.5f, 0f, 1f);
            lensFlare.flare = flare;
            string text = lensFlare.brightness + " " + lensFlare.color.g + " " + (lensFlare.flare == flare);
            lensFlare.flare = null;
            Light light = (Light)gameObject.AddComponent(typeof(Light));
            light.flare = flare;
            return text + " " + (lensFlare.flare == null) + " " + (light.flare == flare);
        }

        // One draw for every camera on layer 40, one for the camera with a block that the
        // script changes afterwards, and one without a mesh.
        public static void DrawMeshes(Mesh mesh, Material material, Camera camera)
        {
            Graphics.DrawMesh(mesh, new Vector3(1f, 2f, 3f), Quaternion.identity, material, 40);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.AddColor("_Color", new Color(1f, 0f, 0f, 1f));
            Graphics.DrawMesh(mesh, Matrix4x4.identity, material, 31, camera, 0, block, false, true);
            block.Clear();
            block.AddColor("_Color", new Color(0f, 1f, 0f, 1f));
            Graphics.DrawMesh(null, Matrix4x4.identity, material, 5, camera);
        }

        public static string NullBlitMaterials()
        {
            Graphics.Blit(null, null, null);
            Graphics.BlitMultiTap(null, null, null, new Vector2(1f, 0f));
            return "done";
        }

        // A texture drawn with a colour whose channels lie above, inside and below 0..1.
        public static void DrawTextureOutOfRangeColor(Material material)
        {
            Texture2D texture = new Texture2D(4, 4);
            Graphics.DrawTexture(new Rect(8f, 8f, 16f, 16f), texture, new Rect(0f, 0f, 1f, 1f), 0, 0, 0, 0,
                                 new Color(2f, 0.5f, -1f, 1f), material);
        }

        // Multi-tap blits with no offsets, a null offset array and thousands of offsets;
        // blits through passes the two-pass material lacks, from and to null textures; and a
        // mesh draw whose property block got eight colours though only six fit.
        public static string BadBlitsAndAFullBlock(Material material, Mesh mesh, Camera camera)
        {
            Texture2D picture = new Texture2D(4, 4);
            RenderTexture target = new RenderTexture(16, 16, 0);
            Graphics.BlitMultiTap(picture, null, material);
            Graphics.BlitMultiTap(null, target, material, (Vector2[])null);
            Vector2[] offsets = new Vector2[5000];
            for (int i = 0; i < offsets.Length; ++i)
                offsets[i] = new Vector2(i, -i);
            Graphics.BlitMultiTap(picture, target, material, offsets);
            Graphics.Blit(null, null, material, 2);
            Graphics.Blit(picture, target, material, -2);
            Graphics.Blit(null, null, material, 1);
            Graphics.Blit(null, null, material);
            Graphics.Blit(null, null);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            for (int i = 0; i < 8; ++i)
                block.AddColor("_Tap" + i, new Color(i, 0f, 0f, 1f));
            Graphics.DrawMesh(mesh, Matrix4x4.identity, material, 0, camera, 0, block);
            return "done";
        }
    }
}
