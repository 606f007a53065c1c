using System;
using System.Globalization;
using QuarnEngine;

namespace MeshScripts
{
    // Meshes as a game's scripts build and read them; results come back as text.
    public static class Meshes
    {
        static string Number(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Join(int[] values)
        {
            string[] texts = new string[values.Length];
            for (int i = 0; i < values.Length; ++i)
                texts[i] = values[i].ToString(CultureInfo.InvariantCulture);
            return string.Join(",", texts);
        }

        // "<exception class>" of what the action throws, or "none".
        static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName;
            }
            return "none";
        }

        public static Mesh Built;

        // A quad built in code, described after each step.
        public static string BuildQuad()
        {
            Mesh mesh = new Mesh();
            Built = mesh;
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(2, 0, 0), new Vector3(0, 1, 0), new Vector3(2, 1, 0) };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1), new Vector2(1, 1) };
            mesh.triangles = new int[] { 0, 2, 1, 2, 3, 1 };
            mesh.RecalculateNormals();
            string text = mesh.vertexCount + " " + mesh.subMeshCount + " [" + Join(mesh.triangles) + "]";
            Bounds bounds = mesh.bounds;
            text += " " + Number(bounds.center.x) + " " + Number(bounds.extents.x) + " " + Number(bounds.size.y);
            text += " n" + Number(mesh.normals[3].z);
            mesh.colors = new Color[] { new Color(1, 0, 0, 1), new Color(0, 1, 0, 1), new Color(0, 0, 1, 1), new Color(1, 1, 1, 0) };
            text += " c" + Number(mesh.colors[0].r) + "," + Number(mesh.colors[3].a);
            mesh.Optimize();
            text += " strip[" + Join(mesh.GetTriangleStrip(0)) + "] list[" + Join(mesh.GetTriangles(0)) + "]";
            // A copy, not a view: changing the returned array leaves the mesh alone.
            Vector3[] vertices = mesh.vertices;
            vertices[0] = new Vector3(9, 9, 9);
            text += " v" + Number(mesh.vertices[0].x);
            mesh.uv = null;
            text += " uv" + mesh.uv.Length + " uv2" + mesh.uv2.Length;
            mesh.subMeshCount = 2;
            mesh.SetTriangles(new int[] { 0, 1, 2 }, 1);
            text += " sub" + mesh.subMeshCount + "[" + Join(mesh.GetTriangles(1)) + "]";
            return text;
        }

        public static string Refusals()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[3];
            string text = Catch(() => mesh.vertices = null) + " " + Catch(() => mesh.tangents = null);
            mesh.triangles = new int[] { 0, 1, -1 };
            text += " " + mesh.triangles.Length;
            mesh.SetTriangleStrip(new int[] { 0, 1, 2, 0 }, 0);
            text += " " + mesh.GetTriangleStrip(0).Length + " " + mesh.GetTriangles(5).Length;
            mesh.normals = new Vector3[2];
            text += " " + mesh.normals.Length;
            BoneWeight weight = new BoneWeight();
            weight.weight0 = 1;
            weight.boneIndex0 = 7;
            mesh.boneWeights = new BoneWeight[] { weight, weight, weight };
            mesh.bindposes = new Matrix4x4[2];
            text += " " + mesh.boneWeights[2].boneIndex0 + " " + mesh.bindposes.Length;
            Mesh gone = new Mesh();
            QuarnEngine.Object.DestroyImmediate(gone);
            text += " " + Catch(() => gone.Clear());
            return text;
        }
    }
}
