using QuarnEngine;

// Logs each mouse message with its game object's name.
public class MouseLog : MonoBehaviour
{
    void Add(string message)
    {
        GUIAndTextScripts.Scene.Log += message + " " + name + ",";
    }

    void OnMouseEnter() { Add("Enter"); }
    void OnMouseOver() { Add("Over"); }
    void OnMouseExit() { Add("Exit"); }
    void OnMouseDown() { Add("Down"); }
    void OnMouseDrag() { Add("Drag"); }
    void OnMouseUp() { Add("Up"); }
}

namespace GUIAndTextScripts
{
    // GUI layers, GUI elements, fonts and text meshes as a game's scripts use them; results
    // come back as text. The elements are the tests' own native class, whose screen rect is
    // its position's x and y and its scale's x and y (in pixels), moved by the pixel rect's
    // origin of the camera it is asked for, and whose depth is its position's z.
    public static class Scene
    {
        public static string Log = "";

        public static string TakeLog()
        {
            string taken = Log;
            Log = "";
            return taken;
        }
        public static Camera Eye;
        public static Camera Top;

        static string R(Rect r)
        {
            return r.x + " " + r.y + " " + r.width + " " + r.height;
        }

        static string Name(Object o)
        {
            return o == null ? "null" : o.name;
        }

        // A GUI texture without a texture: its rectangle is the pixel inset, moved by the
        // position's share of the camera's pixel size (the transform's scale is 0).
        static GameObject Element(string name, Vector3 position, Rect inset, int layer)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.layer = layer;
            gameObject.transform.position = position;
            gameObject.transform.localScale = new Vector3(0, 0, 1);
            GUITexture element = (GUITexture)gameObject.AddComponent("GUITexture");
            element.pixelInset = inset;
            gameObject.AddComponent("MouseLog");
            return gameObject;
        }

        // Cameras render in turn, so that the GUI layers take in the elements added since.
        public static void Render()
        {
            Eye.Render();
            Top.Render();
        }

        // The eye at the origin looks down +z over the whole screen and sees every layer but
        // 8; the top camera (depth 1) shows the right quarter and sees layer 8 only. Both
        // have a GUI layer. A unit box sits at (0, 0, 5), partly under "Cover".
        public static void Build()
        {
            Log = "";
            GameObject eye = new GameObject("Eye");
            Eye = (Camera)eye.AddComponent("Camera");
            Eye.cullingMask = ~(1 << 8);
            eye.AddComponent("GUILayer");
            GameObject top = new GameObject("Top");
            top.transform.position = new Vector3(0, 100, 0);
            Top = (Camera)top.AddComponent("Camera");
            Top.depth = 1;
            Top.rect = new Rect(0.75f, 0, 0.25f, 1);
            Top.cullingMask = 1 << 8;
            top.AddComponent("GUILayer");

            GameObject box = new GameObject("Box");
            box.transform.position = new Vector3(0, 0, 5);
            box.AddComponent("BoxCollider");
            box.AddComponent("MouseLog");
            // Centred in the camera's picture: (300, 220) on the whole screen.
            Element("Cover", new Vector3(0.5f, 0.5f, 0), new Rect(-20, -20, 40, 40), 0);
            Element("Under", new Vector3(0, 0, 5), new Rect(490, 90, 100, 100), 0);
            // Asked for the top camera, at (140, 100) in that camera's element space: its
            // viewport spread over the whole screen.
            Element("Overlay", new Vector3(0, 0, 0), new Rect(140, 100, 50, 50), 8);
        }

        public static void DisableTopLayer()
        {
            ((GUILayer)Top.GetComponent(typeof(GUILayer))).enabled = false;
        }

        // A layer without elements finds none; GetScreenRect and HitTest with and without a
        // camera; the layers' hit tests: deeper wins, layer 2 never, outside the camera's
        // viewport nothing.
        public static string Elements()
        {
            GameObject third = new GameObject("Third");
            Camera thirdCamera = (Camera)third.AddComponent("Camera");
            thirdCamera.rect = new Rect(0.5f, 0.5f, 0.5f, 0.5f);
            GUILayer thirdLayer = (GUILayer)third.AddComponent("GUILayer");
            thirdCamera.Render();
            string text = Name(thirdLayer.HitTest(new Vector3(400, 300, 0))) + "|";

            Build();
            Render();
            GUIElement cover = (GUIElement)GameObject.Find("Cover").GetComponent(typeof(GUIElement));
            text += R(cover.GetScreenRect(null)) + "|" + R(cover.GetScreenRect(thirdCamera)) + "|" +
                    cover.HitTest(new Vector3(310, 230, 99), null) + " " + cover.HitTest(new Vector3(350, 230, 0), null) + " " +
                    cover.HitTest(new Vector3(150, 110, 0), thirdCamera) + " " +
                    cover.HitTest(new Vector3(310, 230, 0), thirdCamera) + "|";

            GUILayer eyeLayer = (GUILayer)Eye.GetComponent(typeof(GUILayer));
            text += Name(eyeLayer.HitTest(new Vector3(310, 230, 0))) + " " + Name(eyeLayer.HitTest(new Vector3(520, 120, 0))) +
                    " " + Name(eyeLayer.HitTest(new Vector3(5, 5, 0))) + " ";
            GameObject.Find("Cover").layer = 2;
            text += Name(eyeLayer.HitTest(new Vector3(310, 230, 0))) + " ";
            GUILayer topLayer = (GUILayer)Top.GetComponent(typeof(GUILayer));
            text += Name(topLayer.HitTest(new Vector3(520, 120, 0))) + " " + Name(topLayer.HitTest(new Vector3(150, 120, 0)));
            return text;
        }

        // A font's material, characters and offset pair.
        public static string Fonts(Font font, Material material)
        {
            string text = (font.material == null) + " ";
            font.material = material;
            text += (font.material == material) + " ";
            font.material = null;
            text += (font.material == null) + "|";
            text += font.HasCharacter('A') + " " + font.HasCharacter(' ') + " " + font.HasCharacter('\u001f') + " " +
                    font.HasCharacter('\u0141') + "|";
            font.hackedOffset = new Vector2(1.5f, -2);
            text += font.hackedOffset.x + " " + font.hackedOffset.y;
            font.material = material;
            return text;
        }

        public static bool HasNoMaterial(Font font)
        {
            return font.material == null;
        }

        // A text mesh's text and font.
        public static string TextMeshes(Font font)
        {
            GameObject sign = new GameObject("Sign");
            TextMesh mesh = (TextMesh)sign.AddComponent("TextMesh");
            mesh.font = font;
            mesh.text = "h\u00e9llo\n\u0141";
            string text = mesh.text + "|" + (mesh.font == font) + " ";
            mesh.text = null;
            text += (mesh.text == "") + " ";
            mesh.font = null;
            text += Name(mesh.font) + "|";
            mesh.font = font;
            mesh.text = "AB";
            return text;
        }
    }
}
