#pragma once
// A texture the reference rasteriser samples: its type (2D, cube or volume), format, usage
// (AUTOGENMIPMAP asks for generated levels) and the levels of every face in system memory
// with Direct3D's layouts (rows of whole texels or of 4 x 4 blocks, volume slices). The owner
// of a texture derives from this and keeps the levels; the rasteriser only reads them.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <cstdint>
#include <vector>

struct ReferenceTextureLevel
{
    UINT width;
    UINT height;
    UINT depth;
    // Bytes from one row of texels (or of blocks) to the next, and from slice to slice.
    UINT rowPitch;
    UINT slicePitch;
    std::vector<std::uint8_t> memory;
};

class ReferenceTexture
{
public:
    ReferenceTexture(D3DRESOURCETYPE type, D3DFORMAT format, DWORD usage, UINT levelCount, int faces)
        : m_Type(type), m_Format(format), m_Usage(usage), m_LevelCount(levelCount), m_Faces(faces)
    {
    }

    UINT GetLevelCount() const { return m_LevelCount; }
    D3DFORMAT GetFormat() const { return m_Format; }
    DWORD GetUsage() const { return m_Usage; }
    D3DRESOURCETYPE GetType() const { return m_Type; }
    const ReferenceTextureLevel* GetLevel(UINT face, UINT level) const
    {
        if (face >= static_cast<UINT>(m_Faces) || level >= m_LevelCount)
            return nullptr;
        return &m_Levels[face * m_LevelCount + level];
    }

protected:
    ~ReferenceTexture() = default;
    D3DRESOURCETYPE m_Type;
    D3DFORMAT m_Format;
    DWORD m_Usage;
    UINT m_LevelCount;
    int m_Faces;
    // Face by face, levelCount levels each from the largest.
    std::vector<ReferenceTextureLevel> m_Levels;
};
