#pragma once
// The skinning kernels: one template with the record's five choices (bounds, normals, the
// fixed layout, tangents, bones per vertex) and the lane width as compile-time parameters,
// so the vertex loop holds no branch on any of them. SkinMeshJob.cpp instantiates the
// scalar and four-lane forms, SkinKernelAvx2.cpp (compiled for AVX2) the eight-lane form.
//
// A lane width W skins W vertices per step: each lane gathers its own vertex's influences
// and bone matrices and computes exactly what the scalar form computes for that vertex,
// with the same operations in the same order (IEEE products, sums, roots and quotients are
// exact per lane, and no multiply-add is fused), so every width writes the same bits.
//
// Everything here has internal linkage, so each unit keeps the instructions it was compiled
// for; nothing here calls an inline function defined elsewhere, for the same reason.

#include "Runtime/Filters/Skinning/SkinMeshInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The box of skinned positions as minimum and maximum corners; starts empty (+∞, −∞).
struct SkinBounds
{
    float min[3];
    float max[3];
};

// The 30 kernels in one table: (bounds × 15) + (form × 3) + bones slot, where form is
// 0 positions only, 1 normals, 2 normals and tangents, 3 normals in the fixed layout,
// 4 normals and tangents in the fixed layout, and the bones slot is 0, 1, 2 for 1, 2, 4.
constexpr int kSkinKernelCount = 30;

namespace
{
struct SkinLanes1
{
    static constexpr int kCount = 1;
    typedef float Float;
};

struct SkinLanes4
{
    static constexpr int kCount = 4;
    typedef float Float __attribute__((vector_size(16)));
};

struct SkinLanes8
{
    static constexpr int kCount = 8;
    typedef float Float __attribute__((vector_size(32)));
};

// The fixed layout: position, normal at 12, one UV set at 24, the tangent (if any) at 32.
constexpr int kFixedNormalOffset = 12;
constexpr int kFixedCopyOffset = 24;
constexpr int kFixedTangentOffset = 32;

template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::Float SplatLanes(float value)
{
    if constexpr (Lanes::kCount == 1)
        return value;
    else
        return typename Lanes::Float{} + value;
}

template <class Lanes>
[[gnu::always_inline]] inline float LaneValue(const typename Lanes::Float& v, int lane)
{
    if constexpr (Lanes::kCount == 1)
        return v;
    else
        return v[lane];
}

// The float at offset within each lane's item, items stride bytes apart.
template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::Float LoadLanes(const std::uint8_t* items, int stride, int offset)
{
    typename Lanes::Float result;
    if constexpr (Lanes::kCount == 1)
        std::memcpy(&result, items + offset, sizeof(float));
    else
        for (int lane = 0; lane < Lanes::kCount; ++lane)
        {
            float value;
            std::memcpy(&value, items + lane * stride + offset, sizeof(float));
            result[lane] = value;
        }
    return result;
}

template <class Lanes>
[[gnu::always_inline]] inline void StoreLanes(std::uint8_t* items, int stride, int offset, const typename Lanes::Float& v)
{
    for (int lane = 0; lane < Lanes::kCount; ++lane)
    {
        const float value = LaneValue<Lanes>(v, lane);
        std::memcpy(items + lane * stride + offset, &value, sizeof(float));
    }
}

template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::Float SquareRootLanes(const typename Lanes::Float& v)
{
    if constexpr (Lanes::kCount == 1)
        return __builtin_sqrtf(v);
#if defined(__x86_64__)
    else if constexpr (Lanes::kCount == 4)
        return __builtin_ia32_sqrtps(v);
    else
        return __builtin_ia32_sqrtps256(v);
#else
    else
    {
        typename Lanes::Float result;
        for (int lane = 0; lane < Lanes::kCount; ++lane)
            result[lane] = __builtin_sqrtf(v[lane]);
        return result;
    }
#endif
}

// whenTrue where a < b, otherwise otherwise; lane by lane.
template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::Float SelectLess(const typename Lanes::Float& a, const typename Lanes::Float& b,
                                                               const typename Lanes::Float& whenTrue,
                                                               const typename Lanes::Float& otherwise)
{
    return a < b ? whenTrue : otherwise;
}

// v scaled to unit length by one single-precision root and one single-precision reciprocal;
// a vector whose squared length is 0 stays the zero vector rather than becoming NaN.
template <class Lanes>
[[gnu::always_inline]] inline void NormalizeLanes(typename Lanes::Float& x, typename Lanes::Float& y,
                                                  typename Lanes::Float& z)
{
    typedef typename Lanes::Float Float;
    const Float squared = x * x + y * y + z * z;
    const Float inverse = 1.0f / SquareRootLanes<Lanes>(squared);
    const Float zero = SplatLanes<Lanes>(0.0f);
    x = squared == zero ? zero : x * inverse;
    y = squared == zero ? zero : y * inverse;
    z = squared == zero ? zero : z * inverse;
}

// The direction (3 floats at offset) of each lane's vertex through the 3×3 part of the
// blended matrix, renormalised, from source to destination.
template <class Lanes>
[[gnu::always_inline]] inline void SkinDirectionLanes(const typename Lanes::Float (&blend)[12], const std::uint8_t* source,
                                                      int sourceStride, std::uint8_t* destination, int destinationStride,
                                                      int offset)
{
    typedef typename Lanes::Float Float;
    const Float dx = LoadLanes<Lanes>(source, sourceStride, offset);
    const Float dy = LoadLanes<Lanes>(source, sourceStride, offset + 4);
    const Float dz = LoadLanes<Lanes>(source, sourceStride, offset + 8);
    Float x = blend[0] * dx + blend[3] * dy + blend[6] * dz;
    Float y = blend[1] * dx + blend[4] * dy + blend[7] * dz;
    Float z = blend[2] * dx + blend[5] * dy + blend[8] * dz;
    NormalizeLanes<Lanes>(x, y, z);
    StoreLanes<Lanes>(destination, destinationStride, offset, x);
    StoreLanes<Lanes>(destination, destinationStride, offset + 4, y);
    StoreLanes<Lanes>(destination, destinationStride, offset + 8, z);
}

// The twelve used elements (rows 0-2 of the four columns) of each lane's skin matrix:
// element column * 3 + row of lane l is that matrix's (row, column).
template <class Lanes>
[[gnu::always_inline]] inline void GatherSkinMatrices(const Matrix4x4f* skin, const std::int32_t* index,
                                                      typename Lanes::Float (&out)[12])
{
    if constexpr (Lanes::kCount == 1)
    {
        const float* m = skin[index[0]].m_Data;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                out[column * 3 + row] = m[column * 4 + row];
    }
    else if constexpr (Lanes::kCount == 4)
    {
        typedef SkinLanes4::Float Float;
        for (int column = 0; column < 4; ++column)
        {
            Float a, b, c, d;
            std::memcpy(&a, skin[index[0]].m_Data + column * 4, sizeof(Float));
            std::memcpy(&b, skin[index[1]].m_Data + column * 4, sizeof(Float));
            std::memcpy(&c, skin[index[2]].m_Data + column * 4, sizeof(Float));
            std::memcpy(&d, skin[index[3]].m_Data + column * 4, sizeof(Float));
            const Float abLow = __builtin_shufflevector(a, b, 0, 4, 1, 5);
            const Float cdLow = __builtin_shufflevector(c, d, 0, 4, 1, 5);
            const Float abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7);
            const Float cdHigh = __builtin_shufflevector(c, d, 2, 6, 3, 7);
            out[column * 3 + 0] = __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5);
            out[column * 3 + 1] = __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7);
            out[column * 3 + 2] = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5);
        }
    }
    else
    {
        SkinLanes4::Float low[12], high[12];
        GatherSkinMatrices<SkinLanes4>(skin, index, low);
        GatherSkinMatrices<SkinLanes4>(skin, index + 4, high);
        for (int element = 0; element < 12; ++element)
            out[element] = __builtin_shufflevector(low[element], high[element], 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// Skins the vertices [first, first + groups × W) of the record with the kernel the template
// parameters name; with kBounds the box grows by every skinned position.
template <class Lanes, bool kBounds, bool kNormals, bool kFixedLayout, bool kTangents, int kBones>
void SkinVertexGroups(const SkinMeshInfo& info, const Matrix4x4f* skin, int first, int groups, SkinBounds& bounds)
{
    typedef typename Lanes::Float Float;
    constexpr int W = Lanes::kCount;
    constexpr int kEntrySize = kBones == 1 ? 4 : kBones == 2 ? 16 : 32;
    constexpr int kIndicesAt = kBones == 1 ? 0 : kBones == 2 ? 8 : 16;
    const int normalOffset = kFixedLayout ? kFixedNormalOffset : info.normalOffset;
    const int tangentOffset = kFixedLayout ? kFixedTangentOffset : info.tangentOffset;
    const int copyOffset = kFixedLayout ? kFixedCopyOffset : info.copyOffset;
    const int copyWords = kFixedLayout ? 2 : info.copySize / 4;
    const int sourceStride = info.sourceStride, destinationStride = info.destinationStride;

    const std::uint8_t* source = info.source + static_cast<std::ptrdiff_t>(first) * sourceStride;
    std::uint8_t* destination = info.destination + static_cast<std::ptrdiff_t>(first) * destinationStride;
    const std::uint8_t* influences = static_cast<const std::uint8_t*>(info.influences) + static_cast<std::ptrdiff_t>(first) * kEntrySize;

    Float boxMin[3], boxMax[3];
    if constexpr (kBounds)
        for (int axis = 0; axis < 3; ++axis)
        {
            boxMin[axis] = SplatLanes<Lanes>(__builtin_inff());
            boxMax[axis] = SplatLanes<Lanes>(-__builtin_inff());
        }

    for (int group = 0; group < groups; ++group)
    {
        std::int32_t index[kBones][W];
        for (int lane = 0; lane < W; ++lane)
            for (int k = 0; k < kBones; ++k)
                std::memcpy(&index[k][lane], influences + lane * kEntrySize + kIndicesAt + k * 4, 4);

        const Float px = LoadLanes<Lanes>(source, sourceStride, 0);
        const Float py = LoadLanes<Lanes>(source, sourceStride, 4);
        const Float pz = LoadLanes<Lanes>(source, sourceStride, 8);
        Float x, y, z;
        Float blend[12];
        if constexpr (!kNormals && kBones == 4)
        {
            // Each bone's transformed position, added by weight: the blended matrix's sum
            // in another order, without blending the matrices.
            Float m[12];
            GatherSkinMatrices<Lanes>(skin, index[0], m);
            Float weight = LoadLanes<Lanes>(influences, kEntrySize, 0);
            x = weight * (m[0] * px + m[3] * py + m[6] * pz + m[9]);
            y = weight * (m[1] * px + m[4] * py + m[7] * pz + m[10]);
            z = weight * (m[2] * px + m[5] * py + m[8] * pz + m[11]);
            for (int k = 1; k < 4; ++k)
            {
                GatherSkinMatrices<Lanes>(skin, index[k], m);
                weight = LoadLanes<Lanes>(influences, kEntrySize, k * 4);
                x += weight * (m[0] * px + m[3] * py + m[6] * pz + m[9]);
                y += weight * (m[1] * px + m[4] * py + m[7] * pz + m[10]);
                z += weight * (m[2] * px + m[5] * py + m[8] * pz + m[11]);
            }
        }
        else
        {
            if constexpr (kBones == 1)
                GatherSkinMatrices<Lanes>(skin, index[0], blend);
            else
                for (int k = 0; k < kBones; ++k)
                {
                    Float m[12];
                    GatherSkinMatrices<Lanes>(skin, index[k], m);
                    const Float weight = LoadLanes<Lanes>(influences, kEntrySize, k * 4);
                    for (int element = 0; element < 12; ++element)
                        blend[element] = k == 0 ? weight * m[element] : blend[element] + weight * m[element];
                }
            x = blend[0] * px + blend[3] * py + blend[6] * pz + blend[9];
            y = blend[1] * px + blend[4] * py + blend[7] * pz + blend[10];
            z = blend[2] * px + blend[5] * py + blend[8] * pz + blend[11];
        }
        StoreLanes<Lanes>(destination, destinationStride, 0, x);
        StoreLanes<Lanes>(destination, destinationStride, 4, y);
        StoreLanes<Lanes>(destination, destinationStride, 8, z);

        if constexpr (kNormals)
            SkinDirectionLanes<Lanes>(blend, source, sourceStride, destination, destinationStride, normalOffset);
        if constexpr (kNormals && kTangents)
        {
            SkinDirectionLanes<Lanes>(blend, source, sourceStride, destination, destinationStride, tangentOffset);
            for (int lane = 0; lane < W; ++lane)
                std::memcpy(destination + lane * destinationStride + tangentOffset + 12,
                            source + lane * sourceStride + tangentOffset + 12, 4);
        }

        // The unchanged bytes, a 32-bit word at a time.
        for (int lane = 0; lane < W; ++lane)
        {
            const std::uint8_t* from = source + lane * sourceStride + copyOffset;
            std::uint8_t* to = destination + lane * destinationStride + copyOffset;
            for (int word = 0; word < copyWords; ++word)
                std::memcpy(to + word * 4, from + word * 4, 4);
        }

        if constexpr (kBounds)
        {
            // A NaN position fails both comparisons and leaves the box as it was, in any
            // order of the vertices.
            boxMin[0] = SelectLess<Lanes>(x, boxMin[0], x, boxMin[0]);
            boxMin[1] = SelectLess<Lanes>(y, boxMin[1], y, boxMin[1]);
            boxMin[2] = SelectLess<Lanes>(z, boxMin[2], z, boxMin[2]);
            boxMax[0] = SelectLess<Lanes>(boxMax[0], x, x, boxMax[0]);
            boxMax[1] = SelectLess<Lanes>(boxMax[1], y, y, boxMax[1]);
            boxMax[2] = SelectLess<Lanes>(boxMax[2], z, z, boxMax[2]);
        }

        source += W * sourceStride;
        destination += W * destinationStride;
        influences += W * kEntrySize;
    }

    if constexpr (kBounds)
        for (int axis = 0; axis < 3; ++axis)
            for (int lane = 0; lane < W; ++lane)
            {
                const float low = LaneValue<Lanes>(boxMin[axis], lane), high = LaneValue<Lanes>(boxMax[axis], lane);
                bounds.min[axis] = low < bounds.min[axis] ? low : bounds.min[axis];
                bounds.max[axis] = bounds.max[axis] < high ? high : bounds.max[axis];
            }
}

template <class Lanes>
using SkinKernelFunction = void (*)(const SkinMeshInfo&, const Matrix4x4f*, int, int, SkinBounds&);

template <class Lanes, bool kBounds, bool kNormals, bool kFixedLayout, bool kTangents>
constexpr SkinKernelFunction<Lanes> kSkinKernelsByBones[3] = {
    &SkinVertexGroups<Lanes, kBounds, kNormals, kFixedLayout, kTangents, 1>,
    &SkinVertexGroups<Lanes, kBounds, kNormals, kFixedLayout, kTangents, 2>,
    &SkinVertexGroups<Lanes, kBounds, kNormals, kFixedLayout, kTangents, 4>};

template <class Lanes, bool kBounds>
constexpr const SkinKernelFunction<Lanes>* kSkinKernelsByForm[5] = {
    kSkinKernelsByBones<Lanes, kBounds, false, false, false>, kSkinKernelsByBones<Lanes, kBounds, true, false, false>,
    kSkinKernelsByBones<Lanes, kBounds, true, false, true>, kSkinKernelsByBones<Lanes, kBounds, true, true, false>,
    kSkinKernelsByBones<Lanes, kBounds, true, true, true>};

// The kernel with the given index (see kSkinKernelCount) for this lane width.
template <class Lanes>
SkinKernelFunction<Lanes> SkinKernelAt(int kernel)
{
    const int withBounds = kernel / 15, form = kernel % 15 / 3, bones = kernel % 3;
    return withBounds ? kSkinKernelsByForm<Lanes, true>[form][bones] : kSkinKernelsByForm<Lanes, false>[form][bones];
}
} // namespace

#if defined(__x86_64__)
// Vertices [0, groups × 8) of the record with the kernel of that index, eight at a time.
// Needs AVX2.
void SkinVertexGroupsEightWide(int kernel, const SkinMeshInfo& info, const Matrix4x4f* skin, int groups,
                               SkinBounds& bounds);
#endif
