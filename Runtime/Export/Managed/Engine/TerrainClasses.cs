using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The asset a terrain is made of: heights, splat layers, details and trees. Blocks are
    // arrays of [y, x] (and [y, x, layer] for alphamaps) starting at the given corner.
    public sealed partial class TerrainData : Object
    {
        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            Internal_SetHeights(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }

        // The touched patches' errors wait for ComputeDelayedLod.
        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            Internal_SetHeightsDelayLOD(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }

        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            Internal_SetDetailLayer(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }

        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            Internal_SetAlphamaps(x, y, map.GetLength(1), map.GetLength(0), map);
        }
    }

    public partial class TerrainCollider : Collider
    {
    }

    // The native renderers a Terrain drives. Each owns its native renderer through its first
    // field until Dispose (Cleanup for trees); a disposed one does nothing.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class TerrainRenderer
    {
        IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DetailRenderer
    {
        IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class TreeRenderer
    {
        IntPtr m_Ptr;
    }
}
