// Row routines for the six built-in colour layouts, with every shift and mask known at
// compile time, and bilinear routines that interpolate several packed channels at once.
#include "Runtime/GfxDevice/BlitConverter.h"

#include <bit>

namespace
{
// Masks apply to the pixel as an integer value; an alpha mask of 0 means the layout has no alpha.
struct LayoutMasks
{
    int bytes;
    std::uint32_t red, green, blue, alpha;
};

// In BuiltinPixelLayout order.
constexpr LayoutMasks kBuiltinMasks[kBuiltinColorLayoutCount] = {
    {1, 0xE0, 0x1C, 0x03, 0},
    {2, 0xF800, 0x07E0, 0x001F, 0},
    {3, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {2, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {2, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {4, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u},
};

// Derives at compile time the shift that lines up the top bits of a source and a destination
// channel. From 0xF800 to 0xFF0000 the bit widths are 16 and 24, so leftShift is 8 and the mask is
// 0xF80000; in reverse rightShift is 8 and the mask 0xF800.
struct ConstantStep
{
    std::uint32_t leftShift, rightShift, mask;

    constexpr ConstantStep(std::uint32_t s, std::uint32_t d) : leftShift(0), rightShift(0), mask(0)
    {
        // A channel missing on either side keeps mask 0, so Apply yields 0 for it.
        if (s == 0 || d == 0)
            return;
        const int k = std::bit_width(d) - std::bit_width(s);
        leftShift = k > 0 ? k : 0;
        rightShift = k > 0 ? 0 : -k;
        // Keeps just the destination bits that a source bit reaches, so a widened channel has zero
        // low bits.
        mask = d & ((s >> rightShift) << leftShift);
    }

    // With the mask repeated in both halves, two 16-bit pixels move at once: each mask
    // bit comes from a source bit of its own half.
    template <bool Pair>
    constexpr std::uint32_t Apply(std::uint32_t p) const
    {
        // The doubled mask also removes bits that the shift carried across from the other half. It
        // suits 2-byte layouts alone, whose masks fit in 16 bits.
        const std::uint32_t m = Pair ? (mask | mask << 16) : mask;
        return ((p >> rightShift) << leftShift) & m;
    }
};

template <int S, int D>
struct HandWrittenPair
{
    static constexpr LayoutMasks kS = kBuiltinMasks[S];
    static constexpr LayoutMasks kD = kBuiltinMasks[D];
    static constexpr ConstantStep kRed{kS.red, kD.red};
    static constexpr ConstantStep kGreen{kS.green, kD.green};
    static constexpr ConstantStep kBlue{kS.blue, kD.blue};
    static constexpr ConstantStep kAlpha{kS.alpha, kD.alpha};
    // A source without alpha yields an opaque pixel: from layout 1 to layout 5 this is 0xFF000000,
    // and 0xFFFF converts to 0xFFF8FCF8. It is 0 if the destination has no alpha either.
    static constexpr std::uint32_t kOr = kS.alpha == 0 ? kD.alpha : 0;

    template <bool Pair>
    static std::uint32_t Convert(std::uint32_t p)
    {
        // Alpha is left out of the common expression because its rule depends on the pair.
        // Multiplying spreads the bits: a 4-bit alpha of 0xA times 0x11 gives 0xAA, and a set
        // 1-bit alpha times 0xF000 fills a nibble, in both halves at once when Pair is set.
        constexpr std::uint32_t orConstant = Pair ? (kOr | kOr << 16) : kOr;
        std::uint32_t v = kRed.Apply<Pair>(p) | kGreen.Apply<Pair>(p) | kBlue.Apply<Pair>(p) | orConstant;
        // The 1-bit and 4-bit alphas widen to all ones rather than with zero low bits.
        if constexpr (S == kLayoutARGB1555 && D == kLayoutARGB4444)
            v |= ((p >> 15) & (Pair ? 0x00010001u : 1u)) * 0xF000u;
        else if constexpr (S == kLayoutARGB1555 && D == kLayoutARGB8888)
            v |= (p & 0x8000) ? 0xFF000000u : 0u;
        else if constexpr (S == kLayoutARGB4444 && D == kLayoutARGB8888)
            v |= ((p >> 12) & 0xF) * 0x11u << 24;
        else
            v |= kAlpha.Apply<Pair>(p);
        return v;
    }
};

template <int S, int D, bool Scaled>
void HandWrittenConvert(const BlitConverter&, const BlitRow& row)
{
    using Pair = HandWrittenPair<S, D>;
    constexpr int kSourceBytes = Pair::kS.bytes;
    constexpr int kDestinationBytes = Pair::kD.bytes;
    std::uint8_t* out = row.destination;
    int i = 0;
    // Pairs need source pixels that lie side by side, which a scaled walk does not promise.
    if constexpr (!Scaled && kSourceBytes == 2 && kDestinationBytes == 2)
    {
        for (; i + 2 <= row.count; i += 2)
        {
            // Widened before multiplying, so the byte offset is not computed in int.
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(i) * 2;
            WritePixel<4>(out + offset, Pair::template Convert<true>(ReadPixel<4>(row.source + offset)));
        }
    }
    // The walk starts at the row's beginning, so the unscaled case moves it past the pixels
    // already done in pairs. With a count of 5, the pair loop stops at i = 4 and one pixel
    // remains. A scaled row arrives here with i = 0.
    SourceWalk<kSourceBytes, Scaled> walk(row);
    if constexpr (!Scaled)
        walk.source += static_cast<std::ptrdiff_t>(i) * kSourceBytes;
    for (; i < row.count; ++i)
        WritePixel<kDestinationBytes>(out + static_cast<std::ptrdiff_t>(i) * kDestinationBytes,
                                      Pair::template Convert<false>(walk.Next()));
}

// Interpolates packed channels that each have room for value × weight total.
template <std::uint32_t Mask, int WeightBits>
inline std::uint32_t LerpPacked(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    // The weights sum to 1 << WeightBits, so a channel grows by at most WeightBits bits and cannot
    // reach its neighbour. With mask 0x00FF00FF and 8 bits, a lane peaks at 0xFF00. The last mask
    // clears the fraction bits that the shift drops into the gaps.
    return (((a & Mask) * ((1u << WeightBits) - w) + (b & Mask) * w) >> WeightBits) & Mask;
}

// Blends along x in both rows, then between the rows. Each stage truncates and masks, so the
// intermediate values have their spare bits free again for the second multiplication.
template <std::uint32_t Mask, int WeightBits>
inline std::uint32_t BilinearPacked(std::uint32_t p00, std::uint32_t p01, std::uint32_t p10, std::uint32_t p11,
                                    std::uint32_t wx, std::uint32_t wy)
{
    const std::uint32_t top = LerpPacked<Mask, WeightBits>(p00, p01, wx);
    const std::uint32_t bottom = LerpPacked<Mask, WeightBits>(p10, p11, wx);
    return LerpPacked<Mask, WeightBits>(top, bottom, wy);
}

// 8-bit channels with 8-bit weights: two channels per register, 16 bits apart.
struct Bilinear8888
{
    // In each filter this shift and the WeightBits given to BilinearPacked must add up to 16, so
    // that a 16-bit fraction becomes a weight below 1 << WeightBits.
    static constexpr int kFractionShift = 8;
    static std::uint32_t Filter(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t wx,
                                std::uint32_t wy)
    {
        const std::uint32_t blueRed = BilinearPacked<0x00FF00FF, 8>(a, b, c, d, wx, wy);
        // Shifting down by 8 puts the other two channels in the same lanes, so one mask serves
        // both halves of the pixel.
        const std::uint32_t greenAlpha = BilinearPacked<0x00FF00FF, 8>(a >> 8, b >> 8, c >> 8, d >> 8, wx, wy);
        return blueRed | greenAlpha << 8;
    }
};

// 5-bit weights; green moves to the upper half so each channel has 5 spare bits.
struct Bilinear565
{
    static constexpr int kFractionShift = 11;
    // Leaves blue at bit 0, red at bit 11 and green at bit 21. Green then ends at bit 26, and its
    // five weight bits just fit below bit 32.
    static std::uint32_t Spread(std::uint32_t p) { return (p | p << 16) & 0x07E0F81F; }
    static std::uint32_t Filter(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t wx,
                                std::uint32_t wy)
    {
        const std::uint32_t v = BilinearPacked<0x07E0F81F, 5>(Spread(a), Spread(b), Spread(c), Spread(d), wx, wy);
        // Red and blue are already in place; green comes back down from the upper half.
        return (v & 0xF81F) | ((v >> 16) & 0x07E0);
    }
};

// 5-bit weights for red, green and blue; the alpha bit is the current row's left pixel's.
struct Bilinear1555
{
    static constexpr int kFractionShift = 11;
    static std::uint32_t Spread(std::uint32_t p) { return (p | p << 16) & 0x03E07C1F; }
    static std::uint32_t Filter(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t wx,
                                std::uint32_t wy)
    {
        const std::uint32_t v = BilinearPacked<0x03E07C1F, 5>(Spread(a), Spread(b), Spread(c), Spread(d), wx, wy);
        // Alpha is copied from a whatever the weights are, since a single bit has no values in
        // between.
        return (v & 0x7C1F) | ((v >> 16) & 0x03E0) | (a & 0x8000);
    }
};

// 4-bit weights; each nibble gets a byte of its own.
struct Bilinear4444
{
    static constexpr int kFractionShift = 12;
    // 0xABCD becomes 0x0A0C0B0D; Filter's shift back by 12 restores the order. A nibble times 16
    // is at most 240, which fits its byte.
    static std::uint32_t Spread(std::uint32_t p) { return (p & 0x0F0F) | ((p & 0xF0F0) << 12); }
    static std::uint32_t Filter(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t wx,
                                std::uint32_t wy)
    {
        const std::uint32_t v = BilinearPacked<0x0F0F0F0F, 4>(Spread(a), Spread(b), Spread(c), Spread(d), wx, wy);
        return (v & 0x0F0F) | ((v >> 12) & 0xF0F0);
    }
};

// Walks the row as GenericBilinear does, but with weights cut to the filter's few bits, so the two
// can give slightly different results.
template <int Bytes, class Filter>
void HandWrittenBilinear(const BlitConverter&, const BlitRow& row)
{
    const std::uint32_t wy = row.fractionY >> Filter::kFractionShift;
    const std::ptrdiff_t last = row.sourceWidth - 1;
    std::int64_t x = row.sourceX;
    std::uint8_t* out = row.destination;
    for (int i = 0; i < row.count; ++i, out += Bytes, x += row.stepX)
    {
        const std::ptrdiff_t i0 = static_cast<std::ptrdiff_t>(x >> 16);
        // Past the last column the neighbour's weight is 0: the pixel itself stands in.
        const std::ptrdiff_t i1 = i0 < last ? i0 + 1 : i0;
        // With a shift of 11, a fraction of 0x8000 becomes 16 of 32, and fractions below 0x0800
        // become 0, which leaves the left pixel unblended.
        const std::uint32_t wx = static_cast<std::uint32_t>(x & 0xFFFF) >> Filter::kFractionShift;
        WritePixel<Bytes>(out, Filter::Filter(ReadPixel<Bytes>(row.source + i0 * Bytes),
                                              ReadPixel<Bytes>(row.source + i1 * Bytes),
                                              ReadPixel<Bytes>(row.nextSource + i0 * Bytes),
                                              ReadPixel<Bytes>(row.nextSource + i1 * Bytes), wx, wy));
    }
}

// Includes the case of equal layouts to keep indexing plain; GetHandWrittenConvertRoutine returns
// null before reaching those entries.
template <int S, bool Scaled>
constexpr BlitRowFunction kFromLayout[kBuiltinColorLayoutCount] = {
    HandWrittenConvert<S, 0, Scaled>, HandWrittenConvert<S, 1, Scaled>, HandWrittenConvert<S, 2, Scaled>,
    HandWrittenConvert<S, 3, Scaled>, HandWrittenConvert<S, 4, Scaled>, HandWrittenConvert<S, 5, Scaled>,
};

template <bool Scaled>
constexpr const BlitRowFunction* kHandWritten[kBuiltinColorLayoutCount] = {
    kFromLayout<0, Scaled>, kFromLayout<1, Scaled>, kFromLayout<2, Scaled>,
    kFromLayout<3, Scaled>, kFromLayout<4, Scaled>, kFromLayout<5, Scaled>,
};

// Layout 0 has no routine here, so callers must be ready for null even with a valid index. The
// 3-byte and 4-byte layouts share one filter because their colour masks are the same.
constexpr BlitRowFunction kHandWrittenBilinear[kBuiltinColorLayoutCount] = {
    nullptr,
    HandWrittenBilinear<2, Bilinear565>,
    HandWrittenBilinear<3, Bilinear8888>,
    HandWrittenBilinear<2, Bilinear1555>,
    HandWrittenBilinear<2, Bilinear4444>,
    HandWrittenBilinear<4, Bilinear8888>,
};

inline bool ValidLayout(int index)
{
    return index >= 0 && index < kBuiltinColorLayoutCount;
}
} // namespace

BlitRowFunction GetHandWrittenConvertRoutine(int sourceLayout, int destinationLayout, bool scaled)
{
    // Pairs of different layouts only; equal layouts never convert.
    if (!ValidLayout(sourceLayout) || !ValidLayout(destinationLayout) || sourceLayout == destinationLayout)
        return nullptr;
    return scaled ? kHandWritten<true>[sourceLayout][destinationLayout]
                  : kHandWritten<false>[sourceLayout][destinationLayout];
}

BlitRowFunction GetHandWrittenBilinearRoutine(int layout)
{
    return ValidLayout(layout) ? kHandWrittenBilinear[layout] : nullptr;
}
