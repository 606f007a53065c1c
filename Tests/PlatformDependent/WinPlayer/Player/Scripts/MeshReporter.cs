using QuarnEngine;

// Tells in "Awake" what each mesh its field refers to holds: counts, bounds, its second
// vertex and its second triangle, numbers written so that they read back exactly.
public class MeshReporter : MonoBehaviour
{
    public Mesh[] meshes;

    void Awake()
    {
        foreach (Mesh mesh in meshes)
        {
            int[] triangles = mesh.triangles;
            Vector3 vertex = mesh.vertices[1];
            Bounds bounds = mesh.bounds;
            Debug.Log("MeshReporter: " + mesh.name + " vertices " + mesh.vertexCount + " triangles " +
                      triangles.Length / 3 + " subMeshes " + mesh.subMeshCount + " centre " + Format(bounds.center) +
                      " size " + Format(bounds.size) + " vertex1 " + Format(vertex) + " triangle1 " +
                      triangles[3] + " " + triangles[4] + " " + triangles[5]);
        }
    }

    static string Format(Vector3 v)
    {
        return v.x.ToString("R") + " " + v.y.ToString("R") + " " + v.z.ToString("R");
    }
}
