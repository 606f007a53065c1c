/*
 * Copies, converts, scales, clears and flips images held in caller-supplied memory. BlitImage
 * compares the two layouts and sizes to choose a mode: equal layouts without scaling are copied
 * row by row, and everything else goes through a BlitConverter, which is set up once and then
 * called for each destination row. Scaling walks the source in 16.16 fixed point, with separate
 * start and step rules for nearest and filtered sampling. Empty surfaces and layouts an operation
 * does not handle leave the pixels untouched, without an error result.
 */
#include "Runtime/GfxDevice/ImageBlitter.h"

#include "Runtime/GfxDevice/BlitConverter.h"

#include <algorithm>
#include <cstring>

// Stores the data pointer without copying pixels, so the memory must stay valid while the surface
// is used. The layout is copied.
void BlitSurface::Init(int surfaceWidth, int surfaceHeight, int surfacePitch, const PixelLayout& surfaceLayout,
                       std::uint8_t* surfaceData)
{
    width = surfaceWidth;
    height = surfaceHeight;
    pitch = surfacePitch;
    layout.CopyFrom(surfaceLayout);
    data = surfaceData;
}

namespace
{
bool IsEmpty(const BlitSurface& surface)
{
    return surface.width <= 0 || surface.height <= 0 || surface.data == nullptr;
}

inline std::uint8_t* RowOf(const BlitSurface& surface, std::int64_t row)
{
    // The row is widened before the multiplication, so a large image does not overflow int.
    return surface.data + static_cast<std::ptrdiff_t>(row) * surface.pitch;
}

// 16.16 start and step along one axis.
struct AxisSteps
{
    std::int64_t start;
    std::int64_t step;
};

// Starting half a step in samples the middle of each destination pixel's span. Shrinking 4 to 2
// gives step 0x20000 and start 0x10000, which picks source pixels 1 and 3. The last position stays
// below sourceSize, so no clamp is needed. destinationSize must not be zero.
AxisSteps NearestSteps(std::int64_t sourceSize, std::int64_t destinationSize)
{
    const std::int64_t step = (sourceSize << 16) / destinationSize;
    return {step / 2, step};
}

AxisSteps BilinearSteps(std::int64_t sourceSize, std::int64_t destinationSize)
{
    if (destinationSize < sourceSize)
    {
        const std::int64_t step = (sourceSize << 16) / destinationSize;
        // Subtracting half a pixel makes positions relative to pixel centres. For 4 to 2 the start
        // is 0x8000, halfway between pixels 0 and 1, and the next position is 2.5. The step is at
        // least 0x10000 here, so the start is not negative.
        return {step / 2 - 0x8000, step};
    }
    // The first destination pixel lands on the first source pixel, the last on the last.
    return {0, ((sourceSize << 16) - 0x10000) / std::max<std::int64_t>(destinationSize - 1, 1)};
}

void CopyOverlap(BlitSurface& destination, const BlitSurface& source)
{
    const int rows = std::min(source.height, destination.height);
    // Reached only with equal layouts, so the destination's pixel size holds for the source as
    // well. Pitch padding is not copied.
    const std::size_t bytes =
        static_cast<std::size_t>(std::min(source.width, destination.width)) * destination.layout.GetBytesPerPixel();
    for (int y = 0; y < rows; ++y)
        std::memmove(RowOf(destination, y), RowOf(source, y), bytes);
}

void BlitScaled(BlitSurface& destination, const BlitSurface& source, const BlitConverter& converter)
{
    const bool filtered = (converter.mode & kBlitModeFilter) != 0;
    const AxisSteps x = filtered ? BilinearSteps(source.width, destination.width)
                                 : NearestSteps(source.width, destination.width);
    const AxisSteps y = filtered ? BilinearSteps(source.height, destination.height)
                                 : NearestSteps(source.height, destination.height);
    BlitRow row;
    row.count = destination.width;
    row.sourceX = x.start;
    row.stepX = x.step;
    row.sourceWidth = source.width;
    for (int i = 0; i < destination.height; ++i)
    {
        const std::int64_t position = y.start + i * y.step;
        const std::int64_t sourceRow = position >> 16;
        // The last source row has no successor and is paired with itself, which keeps a filtered
        // read inside the image.
        const std::int64_t nextRow = sourceRow + 1 < source.height ? sourceRow + 1 : sourceRow;
        row.destination = RowOf(destination, i);
        row.source = RowOf(source, sourceRow);
        row.nextSource = RowOf(source, nextRow);
        row.fractionY = static_cast<std::uint32_t>(position & 0xFFFF);
        converter.row(converter, row);
    }
}

template <int Bytes>
void FillRow(std::uint8_t* row, int count, std::uint32_t value, std::uint32_t channelMask)
{
    // Bits outside channelMask are read back and rewritten unchanged, so a clear of colour alone
    // preserves alpha.
    const std::uint32_t keep = ~channelMask;
    const std::uint32_t set = value & channelMask;
    for (int i = 0; i < count; ++i, row += Bytes)
        WritePixel<Bytes>(row, (ReadPixel<Bytes>(row) & keep) | set);
}

typedef void (*FillRowFunction)(std::uint8_t* row, int count, std::uint32_t value, std::uint32_t channelMask);
constexpr FillRowFunction kFillRows[4] = {FillRow<1>, FillRow<2>, FillRow<3>, FillRow<4>};

template <class Unit>
void SwapRows(std::uint8_t* a, std::uint8_t* b, std::size_t units)
{
    for (std::size_t i = 0; i < units; ++i, a += sizeof(Unit), b += sizeof(Unit))
    {
        Unit x, y;
        // memcpy allows rows that are not aligned for Unit.
        std::memcpy(&x, a, sizeof(Unit));
        std::memcpy(&y, b, sizeof(Unit));
        std::memcpy(a, &y, sizeof(Unit));
        std::memcpy(b, &x, sizeof(Unit));
    }
}
} // namespace

void BlitImage(BlitSurface& destination, const BlitSurface& source, int blitType)
{
    BlitImageWithRoutines(destination, source, blitType, kBlitAnyRoutine);
}

void BlitImageWithRoutines(BlitSurface& destination, const BlitSurface& source, int blitType, BlitRoutineChoice choice)
{
    if (IsEmpty(destination) || IsEmpty(source))
        return;

    // If the sizes differ and blitType names neither scale, no scale bit is set, and just the
    // overlapping top left part is transferred.
    int mode = destination.layout.Equals(source.layout) ? kBlitModeCopy : kBlitModeConvert;
    if (destination.width != source.width || destination.height != source.height)
    {
        if (blitType == kBlitScaleNearest)
            mode |= kBlitModeScale;
        else if (blitType == kBlitScaleFiltered)
            mode |= kBlitModeScale | kBlitModeFilter;
    }
    // A converting blit never filters.
    if (mode & kBlitModeConvert)
        mode &= ~kBlitModeFilter;

    // Comes before the integer check because a plain copy does not interpret pixels and so works
    // for other layouts too.
    if (mode == kBlitModeCopy)
    {
        CopyOverlap(destination, source);
        return;
    }
    if (!destination.layout.HasFlag(kPixelLayoutInteger) || !source.layout.HasFlag(kPixelLayoutInteger))
        return;

    BlitConverter converter;
    converter.Setup(destination.layout, source.layout, mode, choice);
    if (converter.row == nullptr)
        return;

    if (!(mode & kBlitModeScale))
    {
        BlitRow row;
        row.count = std::min(source.width, destination.width);
        // One whole source pixel per destination pixel in 16.16.
        row.stepX = 0x10000;
        row.sourceWidth = source.width;
        const int rows = std::min(source.height, destination.height);
        for (int y = 0; y < rows; ++y)
        {
            row.destination = RowOf(destination, y);
            row.source = RowOf(source, y);
            row.nextSource = row.source;
            converter.row(converter, row);
        }
        return;
    }
    BlitScaled(destination, source, converter);
}

void ClearImage(BlitSurface& surface, std::uint32_t argb, int channelMask)
{
    const PixelLayout& layout = surface.layout;
    const int bytes = layout.GetBytesPerPixel();
    // The byte range also guards the kFillRows index below.
    if (IsEmpty(surface) || !layout.HasFlag(kPixelLayoutInteger) || bytes < 1 || bytes > 4)
        return;

    std::uint32_t mask = 0;
    std::uint32_t value = 0;
    if (layout.IsLuminanceAlpha())
    {
        if (channelMask & kClearColor)
            mask |= layout.GetLuminanceMask();
        if (channelMask & kClearAlpha)
            mask |= layout.alphaMask;
        const std::uint32_t luminance = LuminanceOf(GetLuminanceTable(), argb >> 16, argb >> 8, argb);
        // The value is computed for all channels; mask alone decides which of them reach the
        // surface.
        value = ComputeMaskShift(0xFF, layout.GetLuminanceMask()).Apply(luminance) |
                ComputeMaskShift(0xFF000000u, layout.alphaMask).Apply(argb);
    }
    else
    {
        if (channelMask & kClearColor)
            mask |= layout.redMask | layout.greenMask | layout.blueMask;
        if (channelMask & kClearAlpha)
            mask |= layout.alphaMask;
        const PixelLayout& color = GetClearColorLayout();
        value = ComputeMaskShift(color.redMask, layout.redMask).Apply(argb) |
                ComputeMaskShift(color.greenMask, layout.greenMask).Apply(argb) |
                ComputeMaskShift(color.blueMask, layout.blueMask).Apply(argb) |
                ComputeMaskShift(color.alphaMask, layout.alphaMask).Apply(argb);
    }

    const FillRowFunction fill = kFillRows[bytes - 1];
    for (int y = 0; y < surface.height; ++y)
        fill(RowOf(surface, y), surface.width, value, mask);
}

void FlipImageVertically(BlitSurface& surface)
{
    if (IsEmpty(surface))
        return;
    const PixelLayout& layout = surface.layout;
    const int bytes = layout.GetBytesPerPixel();
    // The unit sets only how many bytes move per exchange, and the bytes of a pixel keep their
    // order. Layouts that match no case are left unflipped.
    int unit;
    if (layout.HasFlag(kPixelLayoutSwap16))
        unit = 2;
    else if (layout.HasFlag(kPixelLayoutFloat))
        unit = 4;
    else if (bytes == 1 || bytes == 3)
        unit = 1;
    else if (bytes == 2 || bytes == 4)
        unit = bytes;
    else
        return;

    // A row of 10 three-byte pixels is 30 units of 1; 10 four-byte pixels with unit 2 make 20.
    const std::size_t units = static_cast<std::size_t>(surface.width) * bytes / unit;
    std::uint8_t* top = RowOf(surface, 0);
    std::uint8_t* bottom = RowOf(surface, surface.height - 1);
    // The rows meet in the middle, so the centre row of an odd height stays in place and a single
    // row is not touched.
    for (int i = 0, j = surface.height - 1; i < j; ++i, --j, top += surface.pitch, bottom -= surface.pitch)
    {
        if (unit == 1)
            SwapRows<std::uint8_t>(top, bottom, units);
        else if (unit == 2)
            SwapRows<std::uint16_t>(top, bottom, units);
        else
            SwapRows<std::uint32_t>(top, bottom, units);
    }
}
