namespace QuarnEngine
{
    // The component that names the mesh a game object shows.
    public sealed partial class MeshFilter : Component
    {
    }

    // Draws the mesh of its game object's mesh filter.
    public partial class MeshRenderer : Renderer
    {
    }

    // Draws a mesh whose vertices follow a set of bone Transforms.
    public sealed partial class SkinnedMeshRenderer : Renderer
    {
    }

    // One input of Mesh.CombineMeshes: a mesh, one of its sub-meshes and its placement.
    public struct CombineInstance
    {
        public Mesh mesh;
        public int subMeshIndex;
        public Matrix4x4 transform;

        public override string ToString()
        {
            return ToString("F5");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("mesh", mesh),
                                   ValueText.Field("subMeshIndex", subMeshIndex),
                                   ValueText.Field("transform", "\n" + transform.ToString(format)));
        }
    }

    public sealed partial class Mesh
    {
        // Every input's sub-mesh becomes one sub-mesh of this mesh, placed by its transform.
        public void CombineMeshes(CombineInstance[] combine)
        {
            CombineMeshes(combine, true, true);
        }

        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes)
        {
            CombineMeshes(combine, mergeSubMeshes, true);
        }
    }

    public sealed partial class Graphics
    {
        // Draws every sub-mesh at once with the current pass.
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation)
        {
            Internal_DrawMeshNow1(mesh, position, rotation, -1);
        }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex)
        {
            Internal_DrawMeshNow1(mesh, position, rotation, materialIndex);
        }

        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix)
        {
            Internal_DrawMeshNow2(mesh, matrix, -1);
        }

        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex)
        {
            Internal_DrawMeshNow2(mesh, matrix, materialIndex);
        }

        // Draws the mesh this frame: for one camera, or without one for every camera that
        // renders. It casts and receives shadows unless told otherwise.
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer)
        {
            Internal_DrawMeshTR(mesh, position, rotation, material, layer, null, 0, null, true, true);
        }

        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera)
        {
            Internal_DrawMeshTR(mesh, position, rotation, material, layer, camera, 0, null, true, true);
        }

        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera, int submeshIndex)
        {
            Internal_DrawMeshTR(mesh, position, rotation, material, layer, camera, submeshIndex, null, true, true);
        }

        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera, int submeshIndex, MaterialPropertyBlock properties)
        {
            Internal_DrawMeshTR(mesh, position, rotation, material, layer, camera, submeshIndex, properties, true, true);
        }

        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera, int submeshIndex, MaterialPropertyBlock properties,
                                    bool castShadows, bool receiveShadows)
        {
            Internal_DrawMeshTR(mesh, position, rotation, material, layer, camera, submeshIndex, properties,
                                castShadows, receiveShadows);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer)
        {
            Internal_DrawMeshMatrix(mesh, matrix, material, layer, null, 0, null, true, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera)
        {
            Internal_DrawMeshMatrix(mesh, matrix, material, layer, camera, 0, null, true, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera,
                                    int submeshIndex)
        {
            Internal_DrawMeshMatrix(mesh, matrix, material, layer, camera, submeshIndex, null, true, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera,
                                    int submeshIndex, MaterialPropertyBlock properties)
        {
            Internal_DrawMeshMatrix(mesh, matrix, material, layer, camera, submeshIndex, properties, true, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera,
                                    int submeshIndex, MaterialPropertyBlock properties, bool castShadows,
                                    bool receiveShadows)
        {
            Internal_DrawMeshMatrix(mesh, matrix, material, layer, camera, submeshIndex, properties, castShadows,
                                    receiveShadows);
        }

        // Every pass of the material for -1, else that pass.
        public static void Blit(Texture source, RenderTexture dest, Material mat)
        {
            Internal_BlitMaterial(source, dest, mat, -1);
        }

        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            Internal_BlitMaterial(source, dest, mat, pass);
        }

        // Texture unit i reads the source moved by offsets[i] texels.
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }

        // The GUI texture shader doubles its colour: half grey leaves the texture unchanged.
        static readonly Color s_UnchangedColor = new Color(0.5f, 0.5f, 0.5f, 0.5f);

        public static void DrawTexture(Rect screenRect, Texture texture)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), 0, 0, 0, 0, s_UnchangedColor, null);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Material mat)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), 0, 0, 0, 0, s_UnchangedColor, mat);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder,
                        s_UnchangedColor, null);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, Material mat)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder,
                        s_UnchangedColor, mat);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder,
                                       int rightBorder, int topBorder, int bottomBorder)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder,
                        s_UnchangedColor, null);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder,
                                       int rightBorder, int topBorder, int bottomBorder, Material mat)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder,
                        s_UnchangedColor, mat);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder,
                                       int rightBorder, int topBorder, int bottomBorder, Color color)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, color,
                        null);
        }
    }
}
