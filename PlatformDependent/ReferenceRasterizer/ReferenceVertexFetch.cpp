/*
 * Turns raw vertex bytes into four floats by switching on the declaration type. Both functions
 * keep no state and handle the same types, so a type whose size is 0 also has none of its bytes
 * read.
 */
#include "PlatformDependent/ReferenceRasterizer/ReferenceVertexFetch.h"

#include <cstring>

UINT ReferenceDeclTypeSize(BYTE type)
{
    switch (type)
    {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_SHORT2:
            return 4;
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_SHORT4:
            return 8;
        case D3DDECLTYPE_FLOAT3:
            return 12;
        case D3DDECLTYPE_FLOAT4:
            return 16;
        default:
            return 0;
    }
}

void FetchReferenceVertexElement(const std::uint8_t* bytes, BYTE type, float out[4])
{
    // Defaults go in first, so each case overwrites just the components its type stores.
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (type)
    {
        case D3DDECLTYPE_FLOAT1: case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_FLOAT4:
            // The float types are numbered consecutively: FLOAT3 gives 2 + 1 = 3 floats, 12 bytes,
            // and out[3] stays 1.
            std::memcpy(out, bytes, sizeof(float) * (type - D3DDECLTYPE_FLOAT1 + 1));
            break;
        case D3DDECLTYPE_D3DCOLOR:
            // Stored blue, green, red, alpha; read as red, green, blue, alpha.
            out[0] = bytes[2] / 255.0f, out[1] = bytes[1] / 255.0f, out[2] = bytes[0] / 255.0f;
            out[3] = bytes[3] / 255.0f;
            break;
        case D3DDECLTYPE_UBYTE4:
            for (int c = 0; c < 4; ++c)
                out[c] = bytes[c];
            break;
        case D3DDECLTYPE_SHORT2: case D3DDECLTYPE_SHORT4:
            for (int c = 0; c < (type == D3DDECLTYPE_SHORT2 ? 2 : 4); ++c)
            {
                std::int16_t value = 0;
                // Copied bytewise, as the element may not be aligned for a 16-bit read.
                std::memcpy(&value, bytes + 2 * c, sizeof(value));
                out[c] = value;
            }
            break;
        default: break;
    }
}
