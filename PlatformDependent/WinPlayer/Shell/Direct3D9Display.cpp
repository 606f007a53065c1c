/*
 * Gives the bits per pixel of the four listed back-buffer formats, and 0 for other codes.
 */
#include "PlatformDependent/WinPlayer/Shell/Direct3D9Display.h"

int GetD3DFormatBitDepth(int format)
{
    switch (format)
    {
        case kD3D9FormatX8R8G8B8:
        case kD3D9FormatA2R10G10B10:
            return 32;
        case kD3D9FormatR5G6B5:
        case kD3D9FormatX1R5G5B5:
            return 16;
        default:
            return 0;
    }
}
