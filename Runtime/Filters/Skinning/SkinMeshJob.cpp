#include "Runtime/Filters/Skinning/SkinMeshJob.h"

#include "Runtime/Filters/Skinning/SkinKernel.h"
#include "Runtime/Filters/Skinning/SkinMeshInfo.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <cmath>
#include <memory>

namespace
{
// Skin matrices below this many bytes (up to 31 bones) stay on the job's stack.
constexpr int kStackMatrixBytes = 2000;
constexpr int kStackMatrixCount = (kStackMatrixBytes - 1) / static_cast<int>(sizeof(Matrix4x4f));

// The kernel's index in the table of SkinKernel.h, or -1 for bones per vertex other than
// 1, 2 or 4. The fixed layout and tangents count only with skin normals.
int SkinKernelIndex(const SkinMeshInfo& info)
{
    int bones;
    switch (info.bonesPerVertex)
    {
    case 1: bones = 0; break;
    case 2: bones = 1; break;
    case 4: bones = 2; break;
    default: return -1;
    }
    int form = 0;
    if (info.skinNormals)
    {
        const bool fixedLayout = info.copyOffset == kFixedCopyOffset && info.copySize == 8;
        form = (fixedLayout ? 3 : 1) + (info.skinTangents ? 1 : 0);
    }
    return (info.boundsOutput ? 15 : 0) + form * 3 + bones;
}

// Minimum and maximum to centre and extent. A box that holds no finite extent on some
// axis (no vertex, only NaN positions, or infinite ones) becomes the zero box, since ±∞
// would give NaN centres and extents. Adding +0 turns a minimum or maximum of -0 into +0, so the order in which the
// lanes met a -0 and a +0 does not show.
void StoreSkinnedBounds(const SkinBounds& bounds, AABB& output)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(bounds.min[axis] <= bounds.max[axis]) || !std::isfinite(bounds.min[axis]) ||
            !std::isfinite(bounds.max[axis]))
        {
            output.m_Center = Vector3f::zero;
            output.m_Extent = Vector3f::zero;
            return;
        }
    const MinMaxAABB box(Vector3f{bounds.min[0] + 0.0f, bounds.min[1] + 0.0f, bounds.min[2] + 0.0f},
                         Vector3f{bounds.max[0] + 0.0f, bounds.max[1] + 0.0f, bounds.max[2] + 0.0f});
    output.FromMinMaxAABB(box);
    // Corners near the float range overflow the sum and the difference: halved first, they
    // cannot.
    const Vector3f& c = output.m_Center;
    const Vector3f& e = output.m_Extent;
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(e.x) ||
        !std::isfinite(e.y) || !std::isfinite(e.z))
    {
        output.m_Center = box.min * 0.5f + box.max * 0.5f;
        output.m_Extent = box.max * 0.5f - box.min * 0.5f;
    }
}
} // namespace

void* SkinMeshJobThunk(void* userData)
{
    SkinMeshJob(*static_cast<const SkinMeshInfo*>(userData));
    return nullptr;
}

void SkinMeshJob(SkinMeshInfo info, SkinLaneWidth width)
{
    alignas(16) Matrix4x4f onStack[kStackMatrixCount];
    std::unique_ptr<Matrix4x4f[]> onHeap;
    if (info.boneCount <= 0)
        info.skinMatrices = nullptr;
    else if (info.boneCount <= kStackMatrixCount)
        info.skinMatrices = onStack;
    else
    {
        onHeap.reset(new Matrix4x4f[info.boneCount]);
        info.skinMatrices = onHeap.get();
    }
    CalculateSkinMatrices(info);
    SelectSkinKernel(info, width);
}

void CalculateSkinMatrices(const SkinMeshInfo& info)
{
    Matrix4x4f rootTimesBone;
    for (int bone = 0; bone < info.boneCount; ++bone)
    {
        MultiplyMatrices4x4(rootTimesBone, info.rootMatrix, info.boneWorldMatrices[bone]);
        MultiplyMatrices4x4(info.skinMatrices[bone], rootTimesBone, info.bindPoses[bone]);
    }
}

void SelectSkinKernel(const SkinMeshInfo& info, SkinLaneWidth width)
{
    SkinBounds bounds = {{__builtin_inff(), __builtin_inff(), __builtin_inff()},
                         {-__builtin_inff(), -__builtin_inff(), -__builtin_inff()}};
    const int kernel = SkinKernelIndex(info);
    // Without matrices there is nothing a bone index could name.
    if (kernel >= 0 && info.vertexCount > 0 && info.skinMatrices)
    {
        int done = 0;
#if defined(__x86_64__)
        if ((width == SkinLaneWidth::Widest || width == SkinLaneWidth::Eight) && ProcessorHasAVX2())
        {
            const int groups = info.vertexCount / 8;
            SkinVertexGroupsEightWide(kernel, info, info.skinMatrices, groups, bounds);
            done = groups * 8;
        }
#endif
        if (width != SkinLaneWidth::Scalar && info.vertexCount - done >= 4)
        {
            const int groups = (info.vertexCount - done) / 4;
            SkinKernelAt<SkinLanes4>(kernel)(info, info.skinMatrices, done, groups, bounds);
            done += groups * 4;
        }
        SkinKernelAt<SkinLanes1>(kernel)(info, info.skinMatrices, done, info.vertexCount - done, bounds);
    }
    if (info.boundsOutput)
        StoreSkinnedBounds(bounds, *info.boundsOutput);
}
