using QuarnEngine;

// Shows the meshes of the game: the crate stored (compressed) in the data, and a roof
// built in code from its vertices, triangles and UVs, with normals computed for it.
public class Workshop : MonoBehaviour
{
    public Mesh crate;

    void Start()
    {
        Debug.Log("Workshop: crate " + crate.name + " has " + crate.vertexCount + " vertices and " +
                  crate.triangles.Length / 3 + " triangles, " + Describe(crate.bounds));

        // A roof: two slopes meeting at a ridge 1 unit up, 4 units long and 2 wide.
        Mesh roof = new Mesh();
        roof.vertices = new Vector3[] {
            new Vector3(-1, 0, 0), new Vector3(0, 1, 0), new Vector3(0, 1, 4), new Vector3(-1, 0, 4),
            new Vector3(1, 0, 0), new Vector3(1, 0, 4) };
        roof.uv = new Vector2[] {
            new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0),
            new Vector2(0, 0), new Vector2(1, 0) };
        roof.triangles = new int[] { 0, 2, 1, 0, 3, 2, 4, 1, 2, 4, 2, 5 };
        roof.RecalculateNormals();
        roof.Optimize();
        Vector3 ridge = roof.normals[1];
        Debug.Log("Workshop: roof has " + roof.vertexCount + " vertices and " + roof.triangles.Length / 3 +
                  " triangles, " + Describe(roof.bounds) + ", ridge normal " + Format(ridge));
    }

    static string Describe(Bounds bounds)
    {
        return "bounds centre " + Format(bounds.center) + " size " + Format(bounds.size);
    }

    static string Format(Vector3 v)
    {
        return "(" + v.x.ToString("0.##") + ", " + v.y.ToString("0.##") + ", " + v.z.ToString("0.##") + ")";
    }
}
