#pragma once
// Vertex declarations by channel mask: the interleaved layout of the present channels in
// stream 0, made once per mask and kept until the device goes.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

#include <cstdint>
#include <map>

class D3D9VertexDeclarationCache
{
public:
    D3D9VertexDeclarationCache() = default;
    D3D9VertexDeclarationCache(const D3D9VertexDeclarationCache&) = delete;
    D3D9VertexDeclarationCache& operator=(const D3D9VertexDeclarationCache&) = delete;
    ~D3D9VertexDeclarationCache() { Clear(); }

    // The declaration of the mask's channels (bits beyond the six channels ignored);
    // null when the device refuses it, and it is asked for again next time.
    IDirect3DVertexDeclaration9* GetD3D9VertexDeclarationForChannels(IDirect3DDevice9& device,
                                                                    std::uint32_t channelMask);
    // Releases every declaration.
    void Clear();

private:
    std::map<std::uint32_t, IDirect3DVertexDeclaration9*> m_Declarations;
};
