// Row routines that work from the converter's channel steps, for any integer layout.
#include "Runtime/GfxDevice/BlitConverter.h"

namespace
{
// Moves each pixel's value whole, with no channel step applied, so source and destination must
// share one layout. The converter parameter is unused and is there to fit the BlitRowFunction
// signature.
template <int Bytes>
void NearestCopy(const BlitConverter&, const BlitRow& row)
{
    SourceWalk<Bytes, true> walk(row);
    std::uint8_t* out = row.destination;
    for (int i = 0; i < row.count; ++i, out += Bytes)
        WritePixel<Bytes>(out, walk.Next());
}

template <int SourceBytes, int DestinationBytes, bool Scaled>
void GenericToMasks(const BlitConverter& c, const BlitRow& row)
{
    // The steps are copied to locals because out is a byte pointer, which may alias the converter;
    // read through c, they might have to be reloaded after each write.
    const ChannelStep red = c.red, green = c.green, blue = c.blue, alpha = c.alpha;
    const std::uint32_t orConstant = c.orConstant;
    SourceWalk<SourceBytes, Scaled> walk(row);
    std::uint8_t* out = row.destination;
    for (int i = 0; i < row.count; ++i, out += DestinationBytes)
    {
        const std::uint32_t p = walk.Next();
        WritePixel<DestinationBytes>(out, red.Apply(p) | green.Apply(p) | blue.Apply(p) | alpha.Apply(p) | orConstant);
    }
}

// Here the red, green and blue steps do not place bits in the destination: their results are the
// inputs of LuminanceOf, and the luminance step then moves its result into place. Alpha goes
// straight from source to destination.
template <int SourceBytes, int DestinationBytes, bool Scaled>
void GenericToLuminanceAlpha(const BlitConverter& c, const BlitRow& row)
{
    const ChannelStep red = c.red, green = c.green, blue = c.blue, alpha = c.alpha, luminance = c.luminance;
    const std::uint32_t orConstant = c.orConstant;
    const LuminanceEntry* table = GetLuminanceTable();
    SourceWalk<SourceBytes, Scaled> walk(row);
    std::uint8_t* out = row.destination;
    for (int i = 0; i < row.count; ++i, out += DestinationBytes)
    {
        const std::uint32_t p = walk.Next();
        const std::uint32_t l = LuminanceOf(table, red.Apply(p), green.Apply(p), blue.Apply(p));
        WritePixel<DestinationBytes>(out, luminance.Apply(l) | alpha.Apply(p) | orConstant);
    }
}

// The eight bits ending at the channel's top bit; a shift of 32 yields nothing.
inline std::uint32_t TakeOutByte(const ChannelStep& step, std::uint32_t p)
{
    // Widening to 64 bits makes a right shift of 32 defined. With rightShift 8, leftShift 0 and a
    // channel mask of 0xF800, pixel 0xFFE0 gives 0xFF, whose low three bits belong to the channel
    // below.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(p) >> step.rightShift) << step.leftShift) & 0xFF;
}

// Runs TakeOutByte's shifts in reverse, and the mask drops the bits borrowed from the channel
// below: the 0xFF of that example becomes 0xFF00, then 0xF800. leftShift must be under 32, as v is
// shifted in 32 bits.
inline std::uint32_t PutBackByte(const ChannelStep& step, std::uint32_t v)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v >> step.leftShift) << step.rightShift) & step.mask;
}

// Two stages with 16-bit fractions, each truncating.
inline std::uint32_t Bilinear16(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t fx,
                                std::uint32_t fy)
{
    // The two weights sum to 65536, so equal inputs come back unchanged, and byte inputs peak at
    // 255 * 65536, well inside 32 bits. With a = 0, b = 255 and fx = 32768 the top is 127, the
    // half being cut off.
    const std::uint32_t top = (a * (65536 - fx) + b * fx) >> 16;
    const std::uint32_t bottom = (c * (65536 - fx) + d * fx) >> 16;
    return (top * (65536 - fy) + bottom * fy) >> 16;
}

template <int Bytes, bool LuminanceAlpha>
void GenericBilinear(const BlitConverter& c, const BlitRow& row)
{
    constexpr int kChannels = LuminanceAlpha ? 2 : 4;
    // Luminance and alpha come first so that the two-channel loop ends before green and blue.
    const ChannelStep steps[4] = {LuminanceAlpha ? c.luminance : c.red, c.alpha, c.green, c.blue};
    const std::uint32_t fy = row.fractionY;
    const std::ptrdiff_t last = row.sourceWidth - 1;
    std::int64_t x = row.sourceX;
    std::uint8_t* out = row.destination;
    for (int i = 0; i < row.count; ++i, out += Bytes, x += row.stepX)
    {
        // x is 16.16 fixed point: 0x18000 gives column 1 and fraction 0x8000. i0 is not clamped,
        // so sourceX and stepX must keep it inside the row.
        const std::ptrdiff_t i0 = static_cast<std::ptrdiff_t>(x >> 16);
        // Past the last column the neighbour's weight is 0: the pixel itself stands in.
        const std::ptrdiff_t i1 = i0 < last ? i0 + 1 : i0;
        const std::uint32_t fx = static_cast<std::uint32_t>(x & 0xFFFF);
        const std::uint32_t p00 = ReadPixel<Bytes>(row.source + i0 * Bytes);
        const std::uint32_t p01 = ReadPixel<Bytes>(row.source + i1 * Bytes);
        const std::uint32_t p10 = ReadPixel<Bytes>(row.nextSource + i0 * Bytes);
        const std::uint32_t p11 = ReadPixel<Bytes>(row.nextSource + i1 * Bytes);
        // Bits outside the channel masks come out as 0, since the OR constant is not applied here.
        std::uint32_t result = 0;
        for (int k = 0; k < kChannels; ++k)
        {
            const ChannelStep& s = steps[k];
            const std::uint32_t v = Bilinear16(TakeOutByte(s, p00), TakeOutByte(s, p01), TakeOutByte(s, p10),
                                               TakeOutByte(s, p11), fx, fy);
            result |= PutBackByte(s, v);
        }
        WritePixel<Bytes>(out, result);
    }
}

template <int SourceBytes, int DestinationBytes, bool LuminanceDestination, bool Scaled>
void GenericConvert(const BlitConverter& c, const BlitRow& row)
{
    if constexpr (LuminanceDestination)
        GenericToLuminanceAlpha<SourceBytes, DestinationBytes, Scaled>(c, row);
    else
        GenericToMasks<SourceBytes, DestinationBytes, Scaled>(c, row);
}

// Indexed by source bytes - 1, then destination bytes - 1; the macro argument is the source size.
template <bool LuminanceDestination, bool Scaled>
constexpr BlitRowFunction kConvertTable[4][4] = {
#define QUARN_GENERIC_ROW(s)                                                                                          \
    {GenericConvert<s, 1, LuminanceDestination, Scaled>, GenericConvert<s, 2, LuminanceDestination, Scaled>,          \
     GenericConvert<s, 3, LuminanceDestination, Scaled>, GenericConvert<s, 4, LuminanceDestination, Scaled>}
    QUARN_GENERIC_ROW(1), QUARN_GENERIC_ROW(2), QUARN_GENERIC_ROW(3), QUARN_GENERIC_ROW(4),
#undef QUARN_GENERIC_ROW
};

constexpr BlitRowFunction kNearestCopy[4] = {NearestCopy<1>, NearestCopy<2>, NearestCopy<3>, NearestCopy<4>};
constexpr BlitRowFunction kBilinearMasks[4] = {GenericBilinear<1, false>, GenericBilinear<2, false>,
                                               GenericBilinear<3, false>, GenericBilinear<4, false>};
constexpr BlitRowFunction kBilinearLuminance[4] = {GenericBilinear<1, true>, GenericBilinear<2, true>,
                                                   GenericBilinear<3, true>, GenericBilinear<4, true>};

inline bool ValidBytes(int bytes)
{
    return bytes >= 1 && bytes <= 4;
}
} // namespace

BlitRowFunction GetNearestCopyRoutine(int bytes)
{
    return ValidBytes(bytes) ? kNearestCopy[bytes - 1] : nullptr;
}

BlitRowFunction GetGenericConvertRoutine(int sourceBytes, int destinationBytes, bool luminanceDestination, bool scaled)
{
    // This check must come before the lookup, which subtracts 1 from each size to get an index.
    if (!ValidBytes(sourceBytes) || !ValidBytes(destinationBytes))
        return nullptr;
    const int s = sourceBytes - 1, d = destinationBytes - 1;
    if (luminanceDestination)
        return scaled ? kConvertTable<true, true>[s][d] : kConvertTable<true, false>[s][d];
    return scaled ? kConvertTable<false, true>[s][d] : kConvertTable<false, false>[s][d];
}

BlitRowFunction GetGenericBilinearRoutine(int bytes, bool luminanceAlpha)
{
    if (!ValidBytes(bytes))
        return nullptr;
    return luminanceAlpha ? kBilinearLuminance[bytes - 1] : kBilinearMasks[bytes - 1];
}
