using System.Collections.Generic;

namespace QuarnEngine
{
    // The component that draws a TerrainData at its game object's position. While enabled it
    // owns the three native renderers and is a user of its terrain data, so it hears of every
    // change; each camera's culling has all enabled terrains queue their patches, details and
    // trees for that camera.
    public sealed class Terrain : MonoBehaviour
    {
        public TerrainData terrainData;
        // The largest error on screen, in pixels, before a patch is drawn finer.
        public float pixelError = 5;
        // The finest patch level drawn; 0 is full resolution.
        public int heightmapMaximumLOD;
        // Beyond this distance patches are drawn with the base map only.
        public float basemapDistance = 1000;
        // 0 vertex-lit, 1 lightmapped, 2 per-pixel.
        public int lighting;
        public bool castShadows = true;
        public float detailObjectDistance = 80;
        public float treeBillboardDistance = 50;
        public float treeDistance = 5000;
        public float treeCrossFadeLength = 5;
        public int treeMaximumFullLODCount = 50;

        // What OnTerrainChanged's argument says.
        const int kHeightmapChanged = 1;
        const int kPrototypesChanged = 2;
        const int kDetailsOrTreesChanged = 4;
        const int kSplatPrototypesChanged = 8;
        const int kAlphamapsChanged = 16;
        const int kDelayedHeightmapChanged = 32;
        const int kWillBeDestroyed = 128;

        // Enabled terrains in the order they were enabled.
        static readonly List<Terrain> s_ActiveTerrains = new List<Terrain>();

        TerrainRenderer m_TerrainRenderer;
        DetailRenderer m_DetailRenderer;
        TreeRenderer m_TreeRenderer;
        // The terrain data the renderers were made for, which scripts may replace.
        TerrainData m_RenderedData;
        bool m_BaseMapDirty;
        Terrain m_Left;
        Terrain m_Top;
        Terrain m_Right;
        Terrain m_Bottom;

        // The terrain enabled first among those still enabled; null without one.
        public static Terrain activeTerrain
        {
            get { return s_ActiveTerrains.Count != 0 ? s_ActiveTerrains[0] : null; }
        }

        // The terrain's height (in world units above its position) under a world position.
        public float SampleHeight(Vector3 worldPosition)
        {
            if (terrainData == null)
                return 0;
            Vector3 size = terrainData.size;
            Vector3 local = worldPosition - transform.position;
            float x = size.x != 0 ? local.x / size.x : 0;
            float z = size.z != 0 ? local.z / size.z : 0;
            return terrainData.GetInterpolatedHeight(x, z);
        }

        // Links the terrains around this one (null for none), so that patch levels and
        // normals continue across the borders of terrains of the same resolution.
        public void SetNeighbors(Terrain left, Terrain top, Terrain right, Terrain bottom)
        {
            m_Left = left;
            m_Top = top;
            m_Right = right;
            m_Bottom = bottom;
            LinkNeighbours();
        }

        void OnEnable()
        {
            s_ActiveTerrains.Add(this);
            CreateRenderers();
        }

        void OnDisable()
        {
            s_ActiveTerrains.Remove(this);
            DisposeRenderers();
            if (m_RenderedData != null)
                m_RenderedData.RemoveUser(gameObject);
            m_RenderedData = null;
        }

        void CreateRenderers()
        {
            m_RenderedData = terrainData;
            if (terrainData == null)
                return;
            terrainData.AddUser(gameObject);
            Vector3 position = transform.position;
            m_TerrainRenderer = new TerrainRenderer(terrainData, position);
            m_DetailRenderer = new DetailRenderer(terrainData, position);
            m_TreeRenderer = new TreeRenderer(terrainData, position);
            m_BaseMapDirty = true;
            LinkNeighbours();
            // Terrains that link to this one take its new patch renderer.
            foreach (Terrain other in s_ActiveTerrains)
            {
                if (other != this && (other.m_Left == this || other.m_Top == this || other.m_Right == this ||
                                      other.m_Bottom == this))
                    other.LinkNeighbours();
            }
        }

        void DisposeRenderers()
        {
            // Disposing a patch renderer also unlinks it from the renderers that link to it.
            if (m_TerrainRenderer != null)
                m_TerrainRenderer.Dispose();
            if (m_DetailRenderer != null)
                m_DetailRenderer.Dispose();
            if (m_TreeRenderer != null)
                m_TreeRenderer.Cleanup();
            m_TerrainRenderer = null;
            m_DetailRenderer = null;
            m_TreeRenderer = null;
        }

        static TerrainRenderer RendererOf(Terrain terrain)
        {
            return terrain != null ? terrain.m_TerrainRenderer : null;
        }

        void LinkNeighbours()
        {
            if (m_TerrainRenderer != null)
                m_TerrainRenderer.SetNeighbors(RendererOf(m_Left), RendererOf(m_Top), RendererOf(m_Right),
                                               RendererOf(m_Bottom));
        }

        void OnTerrainChanged(int flags)
        {
            if ((flags & kWillBeDestroyed) != 0)
            {
                DisposeRenderers();
                m_RenderedData = null;
                return;
            }
            if (m_TerrainRenderer == null)
                return;
            if ((flags & kHeightmapChanged) != 0)
            {
                // Sizes and heights of drawn patches change: their meshes are made anew.
                m_TerrainRenderer.ReloadAll();
                m_DetailRenderer.ReloadAllDetails();
            }
            else if ((flags & kDelayedHeightmapChanged) != 0)
            {
                // Pending patches are refilled every frame until their errors are computed.
                m_TerrainRenderer.ReloadPrecomputedError();
                m_TerrainRenderer.ReloadBounds();
            }
            if ((flags & kPrototypesChanged) != 0)
            {
                // The tree renderer's billboards and imposters belong to the old prototypes.
                m_TreeRenderer.Cleanup();
                terrainData.RefreshTreePrototypes();
                terrainData.RefreshTreeInstances();
                m_TreeRenderer = new TreeRenderer(terrainData, transform.position);
                m_DetailRenderer.ReloadAllDetails();
            }
            else if ((flags & kDetailsOrTreesChanged) != 0)
            {
                terrainData.RefreshTreeInstances();
                m_TreeRenderer.ReloadTrees();
            }
            if ((flags & kDetailsOrTreesChanged) != 0)
            {
                m_DetailRenderer.ReloadDirtyDetails();
                terrainData.ResetDirtyDetails();
            }
            if ((flags & kSplatPrototypesChanged) != 0)
                m_TerrainRenderer.ReloadAll();
            if ((flags & (kSplatPrototypesChanged | kAlphamapsChanged)) != 0)
            {
                terrainData.SetBaseMapDirty();
                m_BaseMapDirty = true;
            }
        }

        // A script gave the component other terrain data: the renderers follow it.
        void FollowTerrainData()
        {
            if (m_RenderedData == terrainData)
                return;
            DisposeRenderers();
            if (m_RenderedData != null)
                m_RenderedData.RemoveUser(gameObject);
            CreateRenderers();
        }

        // Called by each camera as it culls, with its culling mask: for every enabled terrain
        // of a layer in the mask, the patch renderers' three steps over all of them, then
        // details and trees.
        public static void CullAllTerrains(int cullingMask)
        {
            Camera camera = Camera.current;
            if (camera == null)
                return;
            List<Terrain> visible = new List<Terrain>();
            foreach (Terrain terrain in s_ActiveTerrains.ToArray())
            {
                if (((1 << terrain.gameObject.layer) & cullingMask) == 0)
                    continue;
                terrain.FollowTerrainData();
                if (terrain.m_TerrainRenderer != null)
                    visible.Add(terrain);
            }
            foreach (Terrain terrain in visible)
            {
                if (terrain.m_BaseMapDirty)
                {
                    terrain.terrainData.RecalculateBaseMapIfDirty();
                    terrain.m_BaseMapDirty = false;
                }
                terrain.m_TerrainRenderer.Internal_RenderStep1(camera, terrain.lighting, terrain.heightmapMaximumLOD,
                                                               terrain.pixelError, terrain.basemapDistance, 0);
            }
            foreach (Terrain terrain in visible)
                terrain.m_TerrainRenderer.RenderStep2();
            foreach (Terrain terrain in visible)
                terrain.m_TerrainRenderer.RenderStep3(camera, terrain.gameObject.layer, terrain.basemapDistance,
                                                      terrain.castShadows);
            foreach (Terrain terrain in visible)
            {
                int layer = terrain.gameObject.layer;
                Light[] lights = Light.GetLights(LightType.Directional, layer);
                bool useLightmap = terrain.lighting == 1;
                terrain.m_DetailRenderer.Render(camera, lights, terrain.detailObjectDistance, useLightmap, layer);
                terrain.m_TreeRenderer.Render(camera, lights, terrain.treeBillboardDistance, terrain.treeDistance,
                                              terrain.treeCrossFadeLength, terrain.treeMaximumFullLODCount,
                                              useLightmap, layer);
            }
        }

        // Called while a light's shadow map is made: the trees near the current camera that
        // it does not see still cast shadows into the view.
        public static void CullAllTerrainsShadowCaster(Light light)
        {
            Camera camera = Camera.current;
            if (camera == null || light == null)
                return;
            foreach (Terrain terrain in s_ActiveTerrains)
            {
                if (!terrain.castShadows || terrain.m_TreeRenderer == null ||
                    ((1 << terrain.gameObject.layer) & light.cullingMask) == 0)
                    continue;
                terrain.m_TreeRenderer.RenderShadowCasters(camera, terrain.treeDistance,
                                                           terrain.treeMaximumFullLODCount, terrain.gameObject.layer);
            }
        }
    }
}
