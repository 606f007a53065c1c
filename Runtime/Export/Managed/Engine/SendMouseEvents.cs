namespace QuarnEngine
{
    // The mouse messages of scripts, sent once a frame by the player loop. The object under
    // the mouse is the GUI element that the enabled GUI layer of an on-screen camera finds
    // under it, else the collider hit by a ray through the mouse position. Either way the
    // cameras whose pixel rect holds the mouse are asked in turn, the camera drawn on top
    // first, and every camera's GUI layer before any camera's ray: GUI elements are drawn
    // over every camera's scene. The object's game object gets "OnMouseEnter" when the
    // mouse comes over it, "OnMouseOver" every frame the mouse is over it (the first one
    // included), and "OnMouseExit" when the mouse leaves it. Pressing the left button over
    // an object sends "OnMouseDown" to it, "OnMouseDrag" every later frame while the button
    // is held, wherever the mouse is, and "OnMouseUp" when it is released. Hover messages
    // come before the button's in a frame.
    internal static class SendMouseEvents
    {
        const int kLeftButton = 0;

        static GameObject s_Hovered;
        static GameObject s_Pressed;

        public static void DoSendMouseEvents()
        {
            GameObject hovered = FindObjectUnderMouse(Input.mousePosition);
            if (s_Hovered != hovered)
            {
                if (s_Hovered != null)
                    Send(s_Hovered, "OnMouseExit");
                s_Hovered = hovered;
                if (hovered != null)
                    Send(hovered, "OnMouseEnter");
            }
            if (hovered != null)
                Send(hovered, "OnMouseOver");

            if (Input.GetMouseButtonDown(kLeftButton))
            {
                s_Pressed = hovered;
                if (hovered != null)
                    Send(hovered, "OnMouseDown");
            }
            else if (Input.GetMouseButton(kLeftButton))
            {
                if (s_Pressed != null)
                    Send(s_Pressed, "OnMouseDrag");
            }
            // A press and its release may fall in one frame.
            if (Input.GetMouseButtonUp(kLeftButton))
            {
                if (s_Pressed != null)
                    Send(s_Pressed, "OnMouseUp");
                s_Pressed = null;
            }
        }

        // Cameras come in render order, lowest depth first: the last one is drawn on top.
        // Each ray reaches as far as its camera's far plane lies ahead of the camera and
        // sees the layers the camera draws, except "Ignore Raycast".
        static GameObject FindObjectUnderMouse(Vector3 mouse)
        {
            Camera[] cameras = Camera.allCameras;
            for (int i = cameras.Length - 1; i >= 0; --i)
            {
                if (!ShowsMouse(cameras[i], mouse))
                    continue;
                GUILayer layer = (GUILayer)cameras[i].GetComponent(typeof(GUILayer));
                if (layer == null || !layer.enabled)
                    continue;
                GUIElement element = layer.HitTest(mouse);
                if (element != null)
                    return element.gameObject;
            }
            for (int i = cameras.Length - 1; i >= 0; --i)
            {
                Camera camera = cameras[i];
                if (!ShowsMouse(camera, mouse))
                    continue;
                RaycastHit hit;
                int layers = camera.cullingMask & Physics.kDefaultRaycastLayers;
                if (Physics.Raycast(camera.ScreenPointToRay(mouse), out hit, camera.farClipPlane, layers) && hit.collider != null)
                    return hit.collider.gameObject;
            }
            return null;
        }

        static bool ShowsMouse(Camera camera, Vector3 mouse)
        {
            if (camera == null)
                return false;
            Rect rect = camera.pixelRect;
            return mouse.x >= rect.x && mouse.x < rect.x + rect.width && mouse.y >= rect.y && mouse.y < rect.y + rect.height;
        }

        // An earlier handler may have destroyed the target.
        static void Send(GameObject target, string message)
        {
            if (target != null)
                target.SendMessage(message, null, SendMessageOptions.DontRequireReceiver);
        }
    }
}
