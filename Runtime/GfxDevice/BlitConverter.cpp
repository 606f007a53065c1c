/*
 * Prepares a BlitConverter by working out the shifts and masks that carry channels between pixel
 * layouts and picking the row routine that will run. Setup chooses by mode, then a helper tries
 * hand-written routines first, grouped rotations next where they apply, and generic routines last.
 * The first non-null routine wins, so the channel steps are filled in only when the search gets
 * past the hand-written ones. A caller must check row, since null means that nothing fits.
 */
#include "Runtime/GfxDevice/BlitConverter.h"

ChannelStep ComputeMaskShift(std::uint32_t sourceMask, std::uint32_t destinationMask)
{
    ChannelStep step;
    // A channel missing on either side keeps a zero mask, so Apply gives 0 for it.
    if (sourceMask == 0 || destinationMask == 0)
        return step;
    // Aligning the top bits keeps the most significant part of the channel. From 0xF800 to
    // 0xFF0000 the shift is 23 - 15 = 8 and the mask 0xF80000, so full intensity arrives as 0xF8,
    // not 0xFF. The other way round, the low three bits are dropped.
    const int k = HighestBitIndex(destinationMask) - HighestBitIndex(sourceMask);
    step.leftShift = k > 0 ? static_cast<std::uint32_t>(k) : 0;
    step.rightShift = k > 0 ? 0 : static_cast<std::uint32_t>(-k);
    step.mask = destinationMask & ((sourceMask >> step.rightShift) << step.leftShift);
    return step;
}

ChannelStep ComputeMaskShiftFromByte(std::uint32_t mask)
{
    ChannelStep step;
    if (mask == 0)
    {
        // C++ leaves a 32-bit shift of a 32-bit value undefined, so the step of an absent channel
        // must not go through ChannelStep::Apply.
        step.rightShift = 32;
        return step;
    }
    // The shifts lead from pixel to byte, while the mask stays in pixel position for the way back.
    // Mask 0x7E0 has top bit 10, so k = -3: shifting right by 3 brings the channel to at most
    // 0xFC, and the returning byte is masked with 0x7E0.
    const int k = 7 - HighestBitIndex(mask);
    step.leftShift = k > 0 ? static_cast<std::uint32_t>(k) : 0;
    step.rightShift = k > 0 ? 0 : static_cast<std::uint32_t>(-k);
    step.mask = ((0xFFu >> step.leftShift) << step.rightShift) & mask;
    return step;
}

const LuminanceEntry* GetLuminanceTable()
{
    // Built once, safely, by whichever thread needs it first.
    static const struct Table
    {
        LuminanceEntry entries[256];
        Table()
        {
            for (int i = 0; i < 256; ++i)
            {
                // Single-precision products, truncated: white sums to 76 + 149 + 29 = 254.
                entries[i].red = static_cast<std::uint8_t>(static_cast<float>(i) * 0.299f);
                entries[i].green = static_cast<std::uint8_t>(static_cast<float>(i) * 0.587f);
                entries[i].blue = static_cast<std::uint8_t>(static_cast<float>(i) * 0.114f);
                entries[i].unused = 0;
            }
        }
    } table;
    return table.entries;
}

namespace
{
// The result also serves as the index into the hand-written routine tables, so it must follow the
// order of the built-in layouts.
int FindBuiltinColorLayout(const PixelLayout& layout)
{
    const PixelLayout* builtins = GetBuiltinPixelLayouts();
    for (int i = 0; i < kBuiltinColorLayoutCount; ++i)
        if (builtins[i].Equals(layout))
            return i;
    return -1;
}

// A channel step equals rotating the pixel by (left − right) mod 32 and masking, since
// every bit of its mask comes from a real source bit; channels with the same rotation
// share one rotate.
void GroupChannelSteps(BlitConverter& converter)
{
    const ChannelStep* steps[4] = {&converter.red, &converter.green, &converter.blue, &converter.alpha};
    converter.groupCount = 0;
    for (int g = 0; g < 4; ++g)
        converter.groupRotation[g] = converter.groupMask[g] = 0;
    for (const ChannelStep* step : steps)
    {
        if (step->mask == 0)
            continue;
        // Unsigned wrap-around makes a right shift a left rotation: 0 - 8, masked with 31, is 24.
        const std::uint32_t rotation = (step->leftShift - step->rightShift) & 31;
        int group = 0;
        while (group < converter.groupCount && converter.groupRotation[group] != rotation)
            ++group;
        if (group == converter.groupCount)
        {
            converter.groupRotation[group] = rotation;
            converter.groupMask[group] = 0;
            ++converter.groupCount;
        }
        // Swapping red 0xFF0000 with blue 0xFF rotates both by 16, while green and alpha stay at
        // 0, so four channels need two groups. Four steps can never need more than the four slots.
        converter.groupMask[group] |= step->mask;
    }
}

void SetupConversion(BlitConverter& c, const PixelLayout& d, const PixelLayout& s, bool scaled,
                     BlitRoutineChoice choice)
{
    const int sourceBytes = s.GetBytesPerPixel();
    const int destinationBytes = d.GetBytesPerPixel();
    if (choice == kBlitAnyRoutine)
    {
        // Both layouts must be built in; otherwise the masks have to describe the conversion.
        const int sourceIndex = FindBuiltinColorLayout(s);
        const int destinationIndex = FindBuiltinColorLayout(d);
        if (sourceIndex >= 0 && destinationIndex >= 0)
        {
            c.row = GetHandWrittenConvertRoutine(sourceIndex, destinationIndex, scaled);
            if (c.row != nullptr)
                return;
        }
    }

    const bool sourceLuminance = s.IsLuminanceAlpha();
    const std::uint32_t sourceRed = sourceLuminance ? s.GetLuminanceMask() : s.redMask;
    const std::uint32_t sourceGreen = sourceLuminance ? s.GetLuminanceMask() : s.greenMask;
    const std::uint32_t sourceBlue = s.blueMask;
    if (d.IsLuminanceAlpha())
    {
        // For a luminance destination the colours are first brought to the low byte, and the
        // luminance step then moves an 8-bit result into its place.
        c.red = ComputeMaskShift(sourceRed, 0xFF);
        c.green = ComputeMaskShift(sourceGreen, 0xFF);
        c.blue = ComputeMaskShift(sourceBlue, 0xFF);
        c.luminance = ComputeMaskShift(0xFF, d.GetLuminanceMask());
    }
    else
    {
        c.red = ComputeMaskShift(sourceRed, d.redMask);
        c.green = ComputeMaskShift(sourceGreen, d.greenMask);
        c.blue = ComputeMaskShift(sourceBlue, d.blueMask);
    }
    c.alpha = ComputeMaskShift(s.alphaMask, d.alphaMask);
    // A source without alpha gives opaque pixels.
    c.orConstant = s.alphaMask == 0 ? d.alphaMask : 0;

    // Luminance is a weighted sum, which rotating and masking cannot express, so only mask
    // destinations are grouped. If no grouped routine exists, the steps computed above still serve
    // the generic one.
    if (choice == kBlitAnyRoutine && !d.IsLuminanceAlpha())
    {
        GroupChannelSteps(c);
        c.row = GetGroupedConvertRoutine(sourceBytes, destinationBytes, c.groupCount, scaled);
        if (c.row != nullptr)
            return;
    }
    c.row = GetGenericConvertRoutine(sourceBytes, destinationBytes, d.IsLuminanceAlpha(), scaled);
}

void SetupBilinear(BlitConverter& c, const PixelLayout& s, BlitRoutineChoice choice)
{
    if (choice == kBlitAnyRoutine)
    {
        const int index = FindBuiltinColorLayout(s);
        if (index >= 0)
        {
            c.row = GetHandWrittenBilinearRoutine(index);
            if (c.row != nullptr)
                return;
        }
    }
    // Only the source layout is consulted here. Its channels are described relative to 8 bits, and
    // a luminance layout sets no red, green or blue step.
    if (s.IsLuminanceAlpha())
    {
        c.luminance = ComputeMaskShiftFromByte(s.GetLuminanceMask());
        c.alpha = ComputeMaskShiftFromByte(s.alphaMask);
    }
    else
    {
        c.red = ComputeMaskShiftFromByte(s.redMask);
        c.green = ComputeMaskShiftFromByte(s.greenMask);
        c.blue = ComputeMaskShiftFromByte(s.blueMask);
        c.alpha = ComputeMaskShiftFromByte(s.alphaMask);
    }
    c.row = GetGenericBilinearRoutine(s.GetBytesPerPixel(), s.IsLuminanceAlpha());
}
} // namespace

void BlitConverter::Setup(const PixelLayout& destinationLayout, const PixelLayout& sourceLayout, int conversionMode,
                          BlitRoutineChoice choice)
{
    GetBuiltinPixelLayouts();
    destination.CopyFrom(destinationLayout);
    source.CopyFrom(sourceLayout);
    mode = conversionMode;
    // Resetting these keeps a reused converter from holding on to an earlier routine. The channel
    // steps are not cleared, so they mean something only when the chosen path has set them.
    row = nullptr;
    groupCount = 0;
    const int sourceBytes = source.GetBytesPerPixel();
    const int destinationBytes = destination.GetBytesPerPixel();
    // Row routines exist for 1 to 4 bytes per pixel only.
    if (sourceBytes < 1 || sourceBytes > 4 || destinationBytes < 1 || destinationBytes > 4)
        return;

    switch (conversionMode)
    {
    // Scaling without conversion moves whole pixels, so the pixel size alone picks the routine.
    case kBlitModeScale:
        row = GetNearestCopyRoutine(sourceBytes);
        break;
    case kBlitModeConvert:
        SetupConversion(*this, destination, source, false, choice);
        break;
    case kBlitModeConvert | kBlitModeScale:
        SetupConversion(*this, destination, source, true, choice);
        break;
    case kBlitModeFilter | kBlitModeScale:
        SetupBilinear(*this, source, choice);
        break;
    // Plain copies and filtering without scaling end here, with row still null.
    default:
        break;
    }
}
