/*
 * Builds a Direct3D 9 vertex declaration from a channel mask and keeps it in a map, so a mask the
 * device has accepted needs no second creation call. Offsets are summed in channel order, so
 * vertex data must be interleaved in that order without gaps.
 */
#include "Runtime/GfxDevice/d3d/VertexDeclarationsD3D9.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
// The size must match the byte width of the type, because later channels' offsets are summed from
// it.
struct ChannelElement
{
    BYTE type;
    BYTE usage;
    BYTE usageIndex;
    WORD size;
};

// In channel order: position, normal, colour, first and second UV, tangent.
constexpr ChannelElement kChannelElements[kShaderChannelCount] = {
    {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12}, {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12},
    {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4},   {D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0, 8},
    {D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1, 8},  {D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TANGENT, 0, 16},
};
} // namespace

IDirect3DVertexDeclaration9* D3D9VertexDeclarationCache::GetD3D9VertexDeclarationForChannels(
    IDirect3DDevice9& device, std::uint32_t channelMask)
{
    // Masked before the lookup, so masks that differ only in higher bits share one entry.
    channelMask &= kShaderChannelsAll;
    auto found = m_Declarations.find(channelMask);
    if (found != m_Declarations.end())
        return found->second;

    // The extra slot holds the end marker when all six channels are present.
    D3DVERTEXELEMENT9 elements[kShaderChannelCount + 1];
    int count = 0;
    WORD offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const ChannelElement& element = kChannelElements[channel];
        elements[count++] = {0, offset, element.type, D3DDECLMETHOD_DEFAULT, element.usage, element.usageIndex};
        // Mask 0x9, position and first UV, gives offsets 0 and 12.
        offset = static_cast<WORD>(offset + element.size);
    }
    elements[count] = D3DDECL_END;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // A refused declaration is asked for again on the next draw.
    if (FAILED(device.CreateVertexDeclaration(elements, &declaration)) || declaration == nullptr)
        return nullptr;
    m_Declarations[channelMask] = declaration;
    return declaration;
}

// Emptying the map as well keeps a released pointer from being returned later.
void D3D9VertexDeclarationCache::Clear()
{
    for (auto& entry : m_Declarations)
    {
        if (entry.second != nullptr)
            entry.second->Release();
    }
    m_Declarations.clear();
}
