#pragma once
// The blitter's internals: the state of one conversion and its row routines.

#include "Runtime/GfxDevice/PixelLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// ((p >> rightShift) << leftShift) & mask moves one channel between layouts.
struct ChannelStep
{
    std::uint32_t leftShift = 0;
    std::uint32_t rightShift = 0;
    std::uint32_t mask = 0;

    std::uint32_t Apply(std::uint32_t p) const { return ((p >> rightShift) << leftShift) & mask; }
};

ChannelStep ComputeMaskShift(std::uint32_t sourceMask, std::uint32_t destinationMask);
// For taking a channel out to 8 bits and back; the right shift may be 32.
ChannelStep ComputeMaskShiftFromByte(std::uint32_t mask);

// One destination row of work.
struct BlitRow
{
    std::uint8_t* destination = nullptr;
    const std::uint8_t* source = nullptr;
    // The source row below, for bilinear routines.
    const std::uint8_t* nextSource = nullptr;
    int count = 0;
    // 16.16 fixed point, 64 bits wide so that wide images do not overflow.
    std::int64_t sourceX = 0;
    std::int64_t stepX = 0;
    // 0 … 65535, bilinear routines only.
    std::uint32_t fractionY = 0;
    // Bilinear routines never read past the row's last pixel.
    int sourceWidth = 0;
};

struct BlitConverter;
typedef void (*BlitRowFunction)(const BlitConverter& converter, const BlitRow& row);

enum BlitConversionMode
{
    kBlitModeCopy = 0,
    kBlitModeScale = 1,
    kBlitModeConvert = 2,
    kBlitModeFilter = 4,
};

// Which routines Setup may choose; the generic ones give the reference results.
enum BlitRoutineChoice
{
    kBlitAnyRoutine,
    kBlitGenericOnly,
};

struct BlitConverter
{
    ChannelStep red, green, blue, alpha;
    ChannelStep luminance;
    std::uint32_t orConstant = 0;
    PixelLayout destination;
    PixelLayout source;
    int mode = 0;
    BlitRowFunction row = nullptr;
    // Channels grouped by rotation: the fast form of a mask-destination conversion.
    int groupCount = 0;
    std::uint32_t groupRotation[4] = {};
    std::uint32_t groupMask[4] = {};

    // Leaves row null when no routine fits.
    void Setup(const PixelLayout& destinationLayout, const PixelLayout& sourceLayout, int conversionMode,
               BlitRoutineChoice choice = kBlitAnyRoutine);
};

struct BlitSurface;
// BlitImage restricted to the given routines, so that the fast ones can be checked
// against the generic ones.
void BlitImageWithRoutines(BlitSurface& destination, const BlitSurface& source, int blitType, BlitRoutineChoice choice);

// Luminance weights: entry i holds the integer parts of i × 0.299, i × 0.587 and
// i × 0.114 for red, green and blue. Built once, on first use.
struct LuminanceEntry
{
    std::uint8_t red, green, blue, unused;
};
const LuminanceEntry* GetLuminanceTable();

inline std::uint32_t LuminanceOf(const LuminanceEntry* table, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return table[r & 0xFF].red + table[g & 0xFF].green + table[b & 0xFF].blue;
}

// Pixels are little-endian integers of 1 to 4 bytes.
template <int Bytes>
inline std::uint32_t ReadPixel(const std::uint8_t* p)
{
    if constexpr (Bytes == 1)
        return p[0];
    else if constexpr (Bytes == 2)
    {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    else if constexpr (Bytes == 3)
        return p[0] | (p[1] << 8) | (p[2] << 16);
    else
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int Bytes>
inline void WritePixel(std::uint8_t* p, std::uint32_t v)
{
    if constexpr (Bytes == 1)
        p[0] = static_cast<std::uint8_t>(v);
    else if constexpr (Bytes == 2)
    {
        const std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
    else if constexpr (Bytes == 3)
    {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
    }
    else
        std::memcpy(p, &v, 4);
}

// Yields the source pixel of each destination pixel: consecutive pixels, or every
// (x >> 16)-th pixel as x advances by the 16.16 step.
template <int Bytes, bool Scaled>
struct SourceWalk
{
    const std::uint8_t* source;
    std::int64_t x;
    std::int64_t step;

    explicit SourceWalk(const BlitRow& row) : source(row.source), x(row.sourceX), step(row.stepX) {}

    std::uint32_t Next()
    {
        if constexpr (Scaled)
        {
            const std::uint32_t p = ReadPixel<Bytes>(source + (x >> 16) * Bytes);
            x += step;
            return p;
        }
        else
        {
            const std::uint32_t p = ReadPixel<Bytes>(source);
            source += Bytes;
            return p;
        }
    }
};

// Row routine tables; a null entry means no routine. Sizes are bytes per pixel 1 … 4.
BlitRowFunction GetNearestCopyRoutine(int bytes);
BlitRowFunction GetGenericConvertRoutine(int sourceBytes, int destinationBytes, bool luminanceDestination,
                                         bool scaled);
BlitRowFunction GetGenericBilinearRoutine(int bytes, bool luminanceAlpha);
// Built-in colour layouts by BuiltinPixelLayout index.
BlitRowFunction GetHandWrittenConvertRoutine(int sourceLayout, int destinationLayout, bool scaled);
BlitRowFunction GetHandWrittenBilinearRoutine(int layout);
// Mask-destination conversions computed as rotated channel groups (fast form).
BlitRowFunction GetGroupedConvertRoutine(int sourceBytes, int destinationBytes, int groupCount, bool scaled);
