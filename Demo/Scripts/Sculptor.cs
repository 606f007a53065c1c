using System;
using QuarnEngine;

// The lit scene's shapes: the primitives made by script on a ground plane, the crate stored
// (compressed) in the data shown on one of them, a wall of cubes combined into one mesh, and
// a sheet whose own copy of the plane mesh ripples every frame.
public class Sculptor : MonoBehaviour
{
    public Mesh crate;
    // The unit cube among the primitives, the one nearest the lamp (the surveyor measures
    // its shadows).
    public MeshFilter cube;

    Mesh sheet;
    Vector3[] rest;
    int frame;

    void Start()
    {
        GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Plane);
        ground.transform.position = new Vector3(0, -0.5f, 8);

        PrimitiveType[] shapes = { PrimitiveType.Sphere, PrimitiveType.Capsule, PrimitiveType.Cylinder, PrimitiveType.Cube };
        for (int i = 0; i < shapes.Length; ++i)
        {
            GameObject shape = GameObject.CreatePrimitive(shapes[i]);
            shape.transform.position = new Vector3(-3 + 2 * i, 1, 6);
            if (shapes[i] == PrimitiveType.Cube)
                this.cube = FilterOf(shape);
        }

        GameObject crateShape = GameObject.CreatePrimitive(PrimitiveType.Cube);
        crateShape.transform.position = new Vector3(4, 0.5f, 9);
        FilterOf(crateShape).sharedMesh = crate;

        // Five cubes side by side, combined into one mesh drawn by a single renderer.
        GameObject wall = GameObject.CreatePrimitive(PrimitiveType.Cube);
        Mesh cube = FilterOf(wall).sharedMesh;
        CombineInstance[] bricks = new CombineInstance[5];
        for (int i = 0; i < bricks.Length; ++i)
        {
            bricks[i].mesh = cube;
            bricks[i].transform = Translation(1.1f * i, 0, 0);
        }
        Mesh combined = new Mesh();
        combined.name = "Wall";
        combined.CombineMeshes(bricks);
        FilterOf(wall).sharedMesh = combined;
        wall.transform.position = new Vector3(-2.2f, 0, 12);

        GameObject cloth = GameObject.CreatePrimitive(PrimitiveType.Plane);
        cloth.transform.position = new Vector3(0, 3, 14);
        cloth.transform.localScale = new Vector3(0.3f, 1, 0.3f);
        sheet = FilterOf(cloth).mesh;
        rest = sheet.vertices;

        Debug.Log("Sculptor: " + (shapes.Length + 4) + " shapes, ground mesh " + FilterOf(ground).sharedMesh.name +
                  ", crate " + crate.vertexCount + " vertices, wall " + combined.vertexCount + " vertices in " +
                  combined.subMeshCount + " sub-mesh, sheet " + rest.Length + " vertices");
    }

    void Update()
    {
        if (sheet == null)
            return;
        ++frame;
        Vector3[] moved = new Vector3[rest.Length];
        for (int i = 0; i < rest.Length; ++i)
        {
            moved[i] = rest[i];
            moved[i].y = 0.4f * (float)Math.Sin(rest[i].x + 0.1 * frame);
        }
        sheet.vertices = moved;
        sheet.RecalculateNormals();
    }

    static MeshFilter FilterOf(GameObject shape)
    {
        return (MeshFilter)shape.GetComponent(typeof(MeshFilter));
    }

    static Matrix4x4 Translation(float x, float y, float z)
    {
        Matrix4x4 matrix = new Matrix4x4();
        matrix.m00 = matrix.m11 = matrix.m22 = matrix.m33 = 1;
        matrix.m03 = x;
        matrix.m13 = y;
        matrix.m23 = z;
        return matrix;
    }
}
