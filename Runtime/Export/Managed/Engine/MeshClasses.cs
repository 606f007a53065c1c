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
    }
}
