using System;
using System.Globalization;
using System.Reflection;
using QuarnEngine;

namespace TerrainScripts
{
    // The terrain script API as a game's scripts use it; results come back as text.
    public static class Terrains
    {
        static string N(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (QuarnException exception)
            {
                return "QuarnException(" + exception.Message + ")";
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + "(" + exception.Message + ")";
            }
            return "none";
        }

        // A method scripts do not see, called as the engine's own wrappers call it.
        static void Hidden(object target, string method, params object[] arguments)
        {
            try
            {
                target.GetType().GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(target, arguments);
            }
            catch (TargetInvocationException exception)
            {
                throw exception.InnerException;
            }
        }

        static string Shape(Array array)
        {
            string text = "[";
            for (int i = 0; i < array.Rank; ++i)
                text += (i != 0 ? "," : "") + array.GetLength(i);
            return text + "]";
        }

        // A 33 x 33 terrain of 32 x 10 x 32 metres with two splat layers and details at
        // resolution 32 (4 patches a side).
        public static TerrainData Make()
        {
            TerrainData data = new TerrainData();
            data.size = new Vector3(32, 10, 32);
            data.Init(16, 32, 16);
            SplatPrototype first = new SplatPrototype();
            SplatPrototype second = new SplatPrototype();
            second.tileSize = new Vector2(3, 4);
            data.splatPrototypes = new SplatPrototype[] { first, second };
            DetailPrototype grass = new DetailPrototype();
            data.detailPrototypes = new DetailPrototype[] { grass };
            return data;
        }

        // A block at exactly the grid's edge is read; one sample past it is refused.
        public static string HeightBlocks()
        {
            TerrainData data = Make();
            float[,] all = data.GetHeights(0, 0, 33, 33);
            string text = data.heightmapWidth + " " + data.heightmapHeight + " " + Shape(all);
            text += " " + Catch(() => data.GetHeights(1, 0, 33, 1));
            text += " " + Catch(() => data.GetHeights(0, -1, 1, 1));
            text += " " + Catch(() => data.GetHeights(0, 0, -1, 1));
            // [height, width]: two rows of three samples from (4, 5).
            float[,] block = new float[2, 3];
            block[0, 0] = 1;
            block[1, 2] = 0.5f;
            data.SetHeights(4, 5, block);
            text += " " + N(data.GetHeight(4, 5)) + " " + N(data.GetHeight(6, 6)) + " " + N(data.GetHeight(6, 5));
            float[,] read = data.GetHeights(4, 5, 3, 2);
            text += " " + Shape(read) + " " + (read[1, 2] == 16383 * (1.0f / 32766)) + " " + read[0, 0];
            return text;
        }

        // The block calls besides GetHeights, each at the edge and one past it.
        public static string OtherBlocks()
        {
            TerrainData data = Make();
            string text = "";
            text += Catch(() => data.SetHeights(30, 0, new float[1, 3])) + ";";
            text += Catch(() => data.SetHeights(31, 0, new float[1, 3])) + ";";
            text += Catch(() => data.SetHeightsDelayLOD(0, 32, new float[2, 1])) + ";";
            text += Catch(() => Hidden(data, "Internal_SetHeights", 0, 0, 3, 2, new float[3, 2])) + ";";
            text += Catch(() => Hidden(data, "Internal_SetHeights", 0, 0, 1, 1, null)) + ";";
            text += Catch(() => data.GetAlphamaps(0, 0, 16, 16)) + ";";
            text += Catch(() => data.GetAlphamaps(15, 0, 2, 1)) + ";";
            text += Catch(() => data.SetAlphamaps(14, 14, new float[2, 2, 2])) + ";";
            text += Catch(() => data.SetAlphamaps(15, 14, new float[2, 2, 2])) + ";";
            text += Catch(() => Hidden(data, "Internal_SetAlphamaps", 0, 0, 1, 1, new float[1, 1, 3])) + ";";
            text += Catch(() => data.GetDetailLayer(0, 0, 32, 32, 0)) + ";";
            text += Catch(() => data.GetDetailLayer(0, 31, 1, 2, 0)) + ";";
            text += Catch(() => data.SetDetailLayer(31, 31, 0, new int[1, 1])) + ";";
            text += Catch(() => data.SetDetailLayer(-1, 0, 0, new int[1, 1])) + ";";
            text += Catch(() => Hidden(data, "Internal_SetDetailLayer", 0, 0, 2, 2, 0, new int[2, 1])) + ";";
            text += Catch(() => data.GetAlphamapTexture(data.alphamapTextureCount - 1)) + ";";
            text += Catch(() => data.GetAlphamapTexture(data.alphamapTextureCount)) + ";";
            text += Catch(() => data.GetAlphamapTexture(-1));
            return text;
        }

        // Alphamaps are [height, width, layers], details [height, width].
        public static string Shapes()
        {
            TerrainData data = Make();
            float[,,] weights = data.GetAlphamaps(2, 3, 4, 1);
            string text = data.alphamapLayers + " " + Shape(weights) + " " + weights[0, 3, 0] + "," + weights[0, 3, 1];
            float[,,] paint = new float[1, 2, 2];
            paint[0, 1, 1] = 1;
            paint[0, 0, 0] = 1;
            data.SetAlphamaps(5, 6, paint);
            float[,,] back = data.GetAlphamaps(5, 6, 2, 1);
            text += " " + back[0, 0, 0] + "," + back[0, 0, 1] + "," + back[0, 1, 0] + "," + back[0, 1, 1];

            int[,] density = new int[2, 3];
            density[1, 2] = 7;
            density[0, 0] = 300;
            data.SetDetailLayer(6, 7, 0, density);
            int[,] layer = data.GetDetailLayer(6, 7, 3, 2, 0);
            text += " " + Shape(layer) + " " + layer[1, 2] + " " + layer[0, 0] + " " + layer[0, 1];
            text += " " + data.detailWidth + " " + data.detailResolution + " " + data.patchCount;
            text += " " + data.GetSupportedLayers(0, 0, 8, 8).Length + " " + data.GetSupportedLayers(24, 24, 8, 8).Length;
            text += " " + data.IsPatchDirty(0, 0) + " " + data.IsPatchEmpty(3, 3);
            data.ResetDirtyDetails();
            text += " " + data.IsPatchDirty(0, 0);
            return text;
        }

        static TreeInstance Tree(float x, float z, int index)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(x, 0.25f, z);
            tree.widthScale = 1.5f;
            tree.heightScale = 2;
            tree.color = new Color32(10, 20, 30, 40);
            tree.lightmapColor = new Color32(50, 60, 70, 80);
            tree.index = index;
            return tree;
        }

        static string Text(TreeInstance tree)
        {
            return N(tree.position.x) + "," + N(tree.position.y) + "," + N(tree.position.z) + "," + N(tree.widthScale) +
                   "," + N(tree.heightScale) + "," + tree.color.r + "," + tree.color.a + "," + tree.lightmapColor.g +
                   "," + tree.index;
        }

        // Tree instances cross whole; positions are kept on the terrain and indices among the
        // prototypes.
        public static string TreeInstances()
        {
            TerrainData data = Make();
            TreePrototype oak = new TreePrototype();
            TreePrototype fir = new TreePrototype();
            data.treePrototypes = new TreePrototype[] { oak, fir };
            data.treeInstances = new TreeInstance[] { Tree(0.5f, 0.75f, 1), Tree(float.NaN, 2, 7) };
            TreeInstance[] back = data.treeInstances;
            string text = back.Length + " " + Text(back[0]) + " " + Text(back[1]);
            text += " " + Catch(() => data.treeInstances = null);
            data.RefreshTreeInstances();
            text += " " + data.HasTreeInstances();
            data.treeInstances = new TreeInstance[0];
            data.RefreshTreeInstances();
            text += " " + data.HasTreeInstances() + " " + data.treeInstances.Length;
            TreeInstance added = Tree(0.25f, 0.25f, 0);
            data.AddTree(ref added);
            text += " " + data.treeInstances.Length + " " + data.HasTreeInstances();
            data.RemoveTrees(new Vector2(0.25f, 0.25f), 0.01f, -1);
            text += " " + data.treeInstances.Length;
            return text;
        }

        // Prototypes both ways, references of the right class only.
        public static string Prototypes(Texture2D texture, GameObject prefab)
        {
            TerrainData data = Make();
            SplatPrototype splat = new SplatPrototype();
            splat.texture = texture;
            splat.tileSize = new Vector2(7, 8);
            data.splatPrototypes = new SplatPrototype[] { splat };
            SplatPrototype splatBack = data.splatPrototypes[0];
            string text = (splatBack.texture == texture) + " " + splatBack.tileSize.x + "," + splatBack.tileSize.y;

            TreePrototype tree = new TreePrototype();
            tree.prefab = prefab;
            tree.bendFactor = 0.25f;
            data.treePrototypes = new TreePrototype[] { tree, new TreePrototype() };
            TreePrototype[] trees = data.treePrototypes;
            text += " " + trees.Length + " " + (trees[0].prefab == prefab) + " " + N(trees[0].bendFactor) + " " +
                    (trees[1].prefab == null) + " " + N(trees[1].bendFactor);

            DetailPrototype detail = new DetailPrototype();
            detail.prototype = prefab;
            detail.prototypeTexture = texture;
            detail.healthyColor = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            detail.dryColor = new Color(0.5f, 0.6f, 0.7f, 0.8f);
            detail.minWidth = 2;
            detail.maxWidth = 3;
            detail.minHeight = 4;
            detail.maxHeight = 5;
            detail.noiseSpread = 6;
            detail.bendFactor = 7;
            detail.lightmapFactor = 8;
            detail.grayscaleLighting = 1;
            detail.renderMode = 0;
            detail.usePrototypeMesh = 1;
            data.detailPrototypes = new DetailPrototype[] { detail };
            DetailPrototype d = data.detailPrototypes[0];
            text += " " + (d.prototype == prefab) + " " + (d.prototypeTexture == texture) + " " + N(d.healthyColor.b) +
                    " " + N(d.dryColor.a) + " " + d.minWidth + d.maxWidth + d.minHeight + d.maxHeight + d.noiseSpread +
                    d.bendFactor + d.lightmapFactor + " " + d.grayscaleLighting + d.renderMode + d.usePrototypeMesh;
            return text;
        }

        // A null element fails the whole array: nothing of it is stored.
        public static string NullElements()
        {
            TerrainData data = Make();
            DetailPrototype first = new DetailPrototype();
            first.minWidth = 3;
            DetailPrototype second = new DetailPrototype();
            string text = Catch(() => data.detailPrototypes = new DetailPrototype[] { first, second, null });
            text += " " + data.detailPrototypes.Length + " " + data.detailPrototypes[0].minWidth;
            text += " " + Catch(() => data.detailPrototypes = null);
            text += " " + Catch(() => data.treePrototypes = new TreePrototype[] { null });
            text += " " + Catch(() => data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), null });
            text += " " + data.splatPrototypes.Length + " " + data.treePrototypes.Length;
            return text;
        }

        // Twenty lights, the fourth of them null.
        public static Light[] TwentyLights()
        {
            Light[] lights = new Light[20];
            for (int i = 0; i < lights.Length; ++i)
                lights[i] = i == 3 ? null : (Light)new GameObject("light " + i).AddComponent("Light");
            return lights;
        }

        // Destroyed terrain data and null arguments.
        public static string DeadAndNull(Camera camera)
        {
            TerrainData data = Make();
            TerrainData dead = Make();
            QuarnEngine.Object.DestroyImmediate(dead);
            string text = Catch(() => dead.heightmapWidth.ToString());
            text += " " + Catch(() => dead.GetHeights(0, 0, 1, 1));
            TerrainCollider collider = (TerrainCollider)new GameObject("collider").AddComponent("TerrainCollider");
            text += " " + (collider.terrainData == null);
            collider.terrainData = data;
            text += " " + (collider.terrainData == data);
            collider.terrainData = dead;
            text += " " + (collider.terrainData == null);

            TerrainRenderer renderer = new TerrainRenderer(data, Vector3.zero);
            text += " " + (renderer.terrainData == data);
            renderer.terrainData = null;
            text += " " + (renderer.terrainData == null);
            renderer.terrainData = data;
            Hidden(renderer, "Internal_RenderStep1", null, 0, 0, 5.0f, 1000.0f, 0);
            renderer.RenderStep2();
            renderer.RenderStep3(null, 0, 1000, true);
            DetailRenderer details = new DetailRenderer(data, Vector3.zero);
            details.Render(null, null, 80, false, 0);
            details.Render(camera, null, 80, false, 0);
            text += " " + Catch(() => new TreeRenderer(null, Vector3.zero));
            text += " " + Catch(() => new TreeRenderer(dead, Vector3.zero));
            TreeRenderer trees = new TreeRenderer(data, Vector3.zero);
            text += " " + Catch(() => trees.Render(null, null, 50, 500, 5, 50, false, 0));
            text += " " + Catch(() => trees.RenderShadowCasters(null, 50, 50, 0));
            trees.Cleanup();
            details.Dispose();
            renderer.Dispose();
            return text;
        }

        // Handles after Dispose and Cleanup do nothing; a second one is harmless.
        public static string Disposed(Camera camera)
        {
            TerrainData data = Make();
            TerrainRenderer renderer = new TerrainRenderer(data, Vector3.zero);
            TerrainRenderer neighbour = new TerrainRenderer(data, new Vector3(32, 0, 0));
            neighbour.SetNeighbors(renderer, null, null, null);
            renderer.Dispose();
            renderer.Dispose();
            renderer.ReloadAll();
            renderer.ReloadBounds();
            renderer.ReloadPrecomputedError();
            Hidden(renderer, "Internal_RenderStep1", camera, 0, 0, 5.0f, 1000.0f, 0);
            renderer.RenderStep2();
            renderer.RenderStep3(camera, 0, 1000, true);
            renderer.SetNeighbors(neighbour, null, null, null);
            renderer.terrainData = data;
            string text = (renderer.terrainData == null).ToString();
            // The neighbour no longer reaches the disposed renderer.
            Hidden(neighbour, "Internal_RenderStep1", camera, 0, 0, 5.0f, 1000.0f, 0);
            neighbour.RenderStep2();
            neighbour.Dispose();

            DetailRenderer details = new DetailRenderer(data, Vector3.zero);
            details.Dispose();
            details.Dispose();
            details.ReloadAllDetails();
            details.ReloadDirtyDetails();
            details.Render(camera, new Light[0], 80, false, 0);

            TreeRenderer trees = new TreeRenderer(data, Vector3.zero);
            trees.Cleanup();
            trees.Cleanup();
            trees.ReloadTrees();
            TreeInstance tree = Tree(0.5f, 0.5f, 0);
            trees.InjectTree(ref tree);
            trees.RemoveTrees(Vector3.zero, 1, -1);
            trees.InvalidateImposters();
            trees.Render(camera, null, 50, 500, 5, 50, false, 0);
            trees.RenderShadowCasters(camera, 50, 50, 0);
            return text + " done";
        }

        // Users: added and removed through the bindings.
        public static void Use(TerrainData data, GameObject user, bool add)
        {
            if (add)
                data.AddUser(user);
            else
                data.RemoveUser(user);
        }

        public static string Heightmap()
        {
            TerrainData data = Make();
            float[,] slope = new float[33, 33];
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    slope[y, x] = x / 32.0f;
            data.SetHeightsDelayLOD(0, 0, slope);
            int[] pending = data.ComputeDelayedLod();
            int[] none = data.ComputeDelayedLod();
            Bounds bounds = data.GetBounds(1, 0, 0);
            Bounds outside = data.GetBounds(2, 0, 0);
            return data.mipLevels + " " + data.GetTotalPatchCount() + " " + pending.Length + " " + none.Length + " " +
                   N(data.GetInterpolatedHeight(0.5f, 0.5f)) + " " + N(data.GetSteepness(0.5f, 0.5f)) + " " +
                   N(bounds.center.x) + " " + N(bounds.size.y) + " " + N(outside.size.x) + " " +
                   data.GetAdjustedSize(600) + " " + N(data.heightmapScale.x);
        }
    }

    // Sets the fields of a terrain component and reads what it drives.
    public static class Components
    {
        public static void Configure(Terrain terrain, TerrainData data, int maxLod)
        {
            terrain.terrainData = data;
            terrain.heightmapMaximumLOD = maxLod;
            terrain.pixelError = 1;
        }

        public static string Sample(Terrain terrain, Vector3 position)
        {
            return terrain.SampleHeight(position).ToString("R", CultureInfo.InvariantCulture) + " " +
                   (Terrain.activeTerrain == terrain);
        }

        public static void Link(Terrain terrain, Terrain right)
        {
            terrain.SetNeighbors(null, null, right, null);
            right.SetNeighbors(terrain, null, null, null);
        }
    }
}
