namespace QuarnEngine
{
    // Engine classes that the script runtime looks up by name. Their script API arrives
    // with the bindings of their subsystems.
    public partial class Camera : Behaviour
    {
        // The first enabled camera on an active game object tagged "MainCamera", or null.
        public static Camera main
        {
            get
            {
                foreach (GameObject tagged in GameObject.FindGameObjectsWithTag("MainCamera"))
                {
                    Camera camera = tagged.camera;
                    if (camera != null && camera.enabled)
                        return camera;
                }
                return null;
            }
        }

        // Bit i of faceMask renders face i (+X, -X, +Y, -Y, +Z, -Z); all six by default.
        public bool RenderToCubemap(Cubemap cubemap)
        {
            return Internal_RenderToCubemapTexture(cubemap, 63);
        }

        public bool RenderToCubemap(Cubemap cubemap, int faceMask)
        {
            return Internal_RenderToCubemapTexture(cubemap, faceMask);
        }

        public bool RenderToCubemap(RenderTexture cubemap)
        {
            return Internal_RenderToCubemapRT(cubemap, 63);
        }

        public bool RenderToCubemap(RenderTexture cubemap, int faceMask)
        {
            return Internal_RenderToCubemapRT(cubemap, faceMask);
        }
    }

    public partial class Collider : Component
    {
    }

    public sealed partial class Mesh : Object
    {
        public Mesh()
        {
            Internal_Create(this);
        }
    }
}
