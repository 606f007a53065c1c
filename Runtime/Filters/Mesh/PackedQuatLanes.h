#pragma once
// Packed quaternions unpacked several at a time in vector lanes: one body serves four
// 128-bit lanes (PackedBitVector.cpp) and eight 256-bit lanes (PackedQuatLanesAvx2.cpp,
// compiled for AVX2 and called only on processors that have it).
//
// Item layout: a 3-bit header (the omitted component in bits 0-1, the sign of its root in
// bit 2), then the three stored components in component order; the one after the omitted
// component takes 9 bits and the others 10, each mapped by value / (mask / 2) - 1.
//
// Everything but UnpackQuatsEightWide has internal linkage, so each of the two units keeps
// the instructions it was compiled for and the linker never picks an AVX2 copy for the rest
// of the program.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint32_t kMask9 = 0x1FFu;
constexpr std::uint32_t kMask10 = 0x3FFu;
constexpr float kHalf9 = static_cast<float>(kMask9) * 0.5f;
constexpr float kHalf10 = static_cast<float>(kMask10) * 0.5f;

struct FourLanes
{
    static constexpr int kCount = 4;
    typedef std::uint32_t UInt __attribute__((vector_size(16)));
    typedef std::int32_t Int __attribute__((vector_size(16)));
    typedef float Float __attribute__((vector_size(16)));
};

struct EightLanes
{
    static constexpr int kCount = 8;
    typedef std::uint32_t UInt __attribute__((vector_size(32)));
    typedef std::int32_t Int __attribute__((vector_size(32)));
    typedef float Float __attribute__((vector_size(32)));
};

// whenSet where the mask's lane is all ones, whenClear where it is zero.
template <class UInt>
[[gnu::always_inline]] inline UInt SelectLanes(UInt mask, UInt whenSet, UInt whenClear)
{
    return (whenSet & mask) | (whenClear & ~mask);
}

// Lanes::kCount items from bytes to output (four floats x, y, z, w per item), each lane
// computing exactly what the one-item unpacking computes with the same operations in the
// same order (IEEE division and root are exact per lane), so the results are bit-identical.
// The stored components are taken by their place among the three (slots 0-2): slot 0 starts
// at bit 3 and is 9 bits wide when x or w is omitted, slot 1 starts after it and is 9 bits
// wide when y is omitted, slot 2 takes the bits left.
template <class Lanes>
[[gnu::always_inline]] inline void UnpackQuatLanes(const std::uint8_t* bytes, void* output)
{
    typedef typename Lanes::UInt UInt;
    typedef typename Lanes::Int Int;
    typedef typename Lanes::Float Float;
    UInt item;
    std::memcpy(&item, bytes, sizeof(item));
    const UInt omitted = item & 3u;
    const UInt omitX = reinterpret_cast<UInt>(omitted == 0u), omitY = reinterpret_cast<UInt>(omitted == 1u);
    const UInt omitZ = reinterpret_cast<UInt>(omitted == 2u), omitW = reinterpret_cast<UInt>(omitted == 3u);
    const UInt slot0Nine = omitX | omitW;
    const UInt mask9 = UInt{} + kMask9, mask10 = UInt{} + kMask10;
    const UInt raw0 = (item >> 3) & SelectLanes(slot0Nine, mask9, mask10);
    const UInt raw1 = SelectLanes(slot0Nine, item >> 12, item >> 13) & SelectLanes(omitY, mask9, mask10);
    const UInt raw2 = SelectLanes(omitZ, item >> 23, item >> 22);
    const UInt half9 = reinterpret_cast<UInt>(Float{} + kHalf9), half10 = reinterpret_cast<UInt>(Float{} + kHalf10);
    const Float slot0 = __builtin_convertvector(reinterpret_cast<Int>(raw0), Float) /
                            reinterpret_cast<Float>(SelectLanes(slot0Nine, half9, half10)) - 1.0f;
    const Float slot1 = __builtin_convertvector(reinterpret_cast<Int>(raw1), Float) /
                            reinterpret_cast<Float>(SelectLanes(omitY, half9, half10)) - 1.0f;
    const Float slot2 = __builtin_convertvector(reinterpret_cast<Int>(raw2), Float) /
                            reinterpret_cast<Float>(SelectLanes(omitZ, half9, half10)) - 1.0f;
    Float sum = slot0 * slot0;
    sum += slot1 * slot1;
    sum += slot2 * slot2;
    const Float left = 1.0f - sum;
    // Each lane's correctly rounded square root, as std::sqrt gives it.
    Float roots;
    if constexpr (Lanes::kCount == 8)
        roots = __builtin_ia32_sqrtps256(left);
    else
    {
#if defined(__SSE__)
        roots = __builtin_ia32_sqrtps(left);
#else
        for (int lane = 0; lane < Lanes::kCount; ++lane)
            roots[lane] = __builtin_sqrtf(left[lane]);
#endif
    }
    const UInt root = reinterpret_cast<UInt>(roots) ^ ((item & 4u) << 29);
    const UInt bits0 = reinterpret_cast<UInt>(slot0), bits1 = reinterpret_cast<UInt>(slot1);
    const UInt bits2 = reinterpret_cast<UInt>(slot2);
    const Float x = reinterpret_cast<Float>(SelectLanes(omitX, root, bits0));
    const Float y = reinterpret_cast<Float>(SelectLanes(omitX, bits0, SelectLanes(omitY, root, bits1)));
    const Float z = reinterpret_cast<Float>(SelectLanes(omitX | omitY, bits1, SelectLanes(omitZ, root, bits2)));
    const Float w = reinterpret_cast<Float>(SelectLanes(omitW, root, bits2));

    // Lanes to quaternions: a 4 × 4 transpose within each 128-bit half, then, with eight
    // lanes, the two halves' quaternions put in order.
    if constexpr (Lanes::kCount == 8)
    {
        const Float xyLow = __builtin_shufflevector(x, y, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float zwLow = __builtin_shufflevector(z, w, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float xyHigh = __builtin_shufflevector(x, y, 2, 10, 3, 11, 6, 14, 7, 15);
        const Float zwHigh = __builtin_shufflevector(z, w, 2, 10, 3, 11, 6, 14, 7, 15);
        const Float first04 = __builtin_shufflevector(xyLow, zwLow, 0, 1, 8, 9, 4, 5, 12, 13);
        const Float first15 = __builtin_shufflevector(xyLow, zwLow, 2, 3, 10, 11, 6, 7, 14, 15);
        const Float first26 = __builtin_shufflevector(xyHigh, zwHigh, 0, 1, 8, 9, 4, 5, 12, 13);
        const Float first37 = __builtin_shufflevector(xyHigh, zwHigh, 2, 3, 10, 11, 6, 7, 14, 15);
        const Float quats[4] = {__builtin_shufflevector(first04, first15, 0, 1, 2, 3, 8, 9, 10, 11),
                                __builtin_shufflevector(first26, first37, 0, 1, 2, 3, 8, 9, 10, 11),
                                __builtin_shufflevector(first04, first15, 4, 5, 6, 7, 12, 13, 14, 15),
                                __builtin_shufflevector(first26, first37, 4, 5, 6, 7, 12, 13, 14, 15)};
        std::memcpy(output, quats, sizeof(quats));
    }
    else
    {
        const Float xyLow = __builtin_shufflevector(x, y, 0, 4, 1, 5);
        const Float zwLow = __builtin_shufflevector(z, w, 0, 4, 1, 5);
        const Float xyHigh = __builtin_shufflevector(x, y, 2, 6, 3, 7);
        const Float zwHigh = __builtin_shufflevector(z, w, 2, 6, 3, 7);
        const Float quats[4] = {
            __builtin_shufflevector(xyLow, zwLow, 0, 1, 4, 5), __builtin_shufflevector(xyLow, zwLow, 2, 3, 6, 7),
            __builtin_shufflevector(xyHigh, zwHigh, 0, 1, 4, 5), __builtin_shufflevector(xyHigh, zwHigh, 2, 3, 6, 7)};
        std::memcpy(output, quats, sizeof(quats));
    }
}
} // namespace

#if defined(__x86_64__)
// Items [0, count) (a multiple of 8) of bytes eight at a time, four floats per item to
// output. Needs AVX2.
void UnpackQuatsEightWide(const std::uint8_t* bytes, std::size_t count, float* output);
#endif
