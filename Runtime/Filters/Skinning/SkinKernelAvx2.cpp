// The eight-lane skinning kernels. This unit alone is compiled for AVX2 (see CMakeLists.txt);
// SelectSkinKernel calls it only when the processor reports AVX2.

#include "Runtime/Filters/Skinning/SkinKernel.h"

#if defined(__x86_64__)
void SkinVertexGroupsEightWide(int kernel, const SkinMeshInfo& info, const Matrix4x4f* skin, int groups,
                               SkinBounds& bounds)
{
    SkinKernelAt<SkinLanes8>(kernel)(info, skin, 0, groups, bounds);
}
#endif
