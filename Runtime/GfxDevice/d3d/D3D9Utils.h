#pragma once
// Small helpers every part of the Direct3D 9 device uses: the text of a result code for
// failure messages, and the bits per pixel of a format.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <cstdint>

// The code's text; an unlisted code gives "unknown error, code 0x%X" in one buffer that
// the next unlisted code overwrites (main thread only).
const char* GetD3D9ErrorString(HRESULT hr);

// Bits per pixel of a colour, depth or floating-point format; an unlisted format is
// reported as an error and counts 32.
int GetD3DFormatBitDepth(D3DFORMAT format);

// Direct3D sizes buffers in 32 bits: a larger size is refused like a failed creation.
inline bool FitsD3D9BufferSize(std::int64_t size)
{
    return size > 0 && size <= static_cast<std::int64_t>(0xFFFFFFFFu);
}
