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

        static Mesh Triangle(float x)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(x, 0, 0), new Vector3(x, 1, 0), new Vector3(x + 1, 0, 0) };
            mesh.triangles = new int[] { 0, 1, 2 };
            return mesh;
        }

        static Matrix4x4 Lifted(float y)
        {
            Matrix4x4 matrix = new Matrix4x4();
            matrix.m00 = matrix.m11 = matrix.m22 = matrix.m33 = 1;
            matrix.m13 = y;
            return matrix;
        }

        // Two triangles combined, merged and apart, then the refusals: the output among the
        // inputs, a missing input mesh, a destroyed output.
        public static string Combine()
        {
            Mesh a = Triangle(0), b = Triangle(5);
            CombineInstance[] combine = new CombineInstance[2];
            combine[0].mesh = a;
            combine[0].transform = Lifted(0);
            combine[1].mesh = b;
            combine[1].transform = Lifted(2);
            Mesh merged = new Mesh();
            merged.CombineMeshes(combine);
            string text = merged.vertexCount + " " + merged.subMeshCount + " [" + Join(merged.triangles) + "] " +
                          Number(merged.vertices[4].y) + " " + Number(merged.vertices[5].x);
            Mesh apart = new Mesh();
            apart.CombineMeshes(combine, false, false);
            text += " " + apart.subMeshCount + " " + Number(apart.vertices[4].y);
            a.CombineMeshes(combine);
            text += " " + a.vertexCount;
            combine[1].mesh = null;
            Mesh one = new Mesh();
            one.CombineMeshes(combine);
            text += " " + one.vertexCount;
            Mesh gone = new Mesh();
            QuarnEngine.Object.DestroyImmediate(gone);
            text += " " + Catch(() => gone.CombineMeshes(combine));
            foreach (Mesh mesh in new Mesh[] { a, b, merged, apart, one })
                QuarnEngine.Object.DestroyImmediate(mesh);
            return text;
        }

        // A filter's shared mesh, its own copy (made once, then shared), and null.
        public static string FilterMeshes()
        {
            GameObject owner = new GameObject("filter owner");
            MeshFilter filter = (MeshFilter)owner.AddComponent("MeshFilter");
            Mesh shared = Triangle(0);
            shared.name = "Shared";
            string text = (filter.sharedMesh == null) + " ";
            filter.sharedMesh = shared;
            text += (filter.sharedMesh == shared) + " ";
            Mesh own = filter.mesh;
            text += (own != shared) + " " + own.name + " " + own.vertexCount + " " + (filter.mesh == own) + " " +
                    (filter.sharedMesh == own);
            filter.mesh = null;
            text += " " + (filter.sharedMesh == null);
            QuarnEngine.Object.DestroyImmediate(own);
            QuarnEngine.Object.DestroyImmediate(shared);
            QuarnEngine.Object.DestroyImmediate(owner);
            return text;
        }

        // The shared mesh of the filter, which the test gives an ID of another class.
        public static bool HasSharedMesh(MeshFilter filter)
        {
            return filter.sharedMesh != null;
        }

        // A skinned mesh renderer's properties written and read back.
        public static string SkinnedRendererProperties()
        {
            GameObject owner = new GameObject("skinned owner");
            SkinnedMeshRenderer renderer = (SkinnedMeshRenderer)owner.AddComponent("SkinnedMeshRenderer");
            GameObject bone = new GameObject("bone");
            string text = renderer.bones.Length + " ";
            renderer.bones = new Transform[] { bone.transform, null };
            Transform[] bones = renderer.bones;
            text += bones.Length + " " + (bones[0] == bone.transform) + " " + (bones[1] == null) + " ";
            renderer.bones = null;
            text += renderer.bones.Length + " ";
            renderer.quality = 3;
            text += renderer.quality + " ";
            renderer.quality = -7;
            text += renderer.quality + " ";
            Mesh mesh = new Mesh();
            renderer.sharedMesh = mesh;
            text += (renderer.sharedMesh == mesh) + " ";
            renderer.sharedMesh = null;
            text += (renderer.sharedMesh == null) + " ";
            renderer.skinNormals = false;
            text += renderer.skinNormals + " " + renderer.updateWhenOffscreen + " ";
            renderer.updateWhenOffscreen = true;
            text += renderer.updateWhenOffscreen + " " + renderer.skinNormals;
            QuarnEngine.Object.DestroyImmediate(mesh);
            QuarnEngine.Object.DestroyImmediate(bone);
            QuarnEngine.Object.DestroyImmediate(owner);
            return text;
        }

        // How many of the renderer's bones read back as null, after turning on its update
        // off screen.
        public static int NullBonesAfterUpdateOffscreen(SkinnedMeshRenderer renderer)
        {
            renderer.updateWhenOffscreen = true;
            int nulls = 0;
            foreach (Transform bone in renderer.bones)
                if (bone == null)
                    ++nulls;
            return nulls;
        }

        public static string DrawNullMesh()
        {
            return Catch(() => Graphics.DrawMeshNow(null, new Vector3(), new Quaternion())) + " " +
                   Catch(() => Graphics.DrawMeshNow(null, new Matrix4x4(), 0));
        }
    }
}
