/*
 * Lets vertex buffer code run in tests without a real device: it reaches the device, declarations
 * and dynamic list through the D3D9BufferHost overrides, and the test reads the public members
 * afterwards.
 */
#pragma once
// A stand-in device on the reference adapter with the declaration cache and dynamic-buffer
// list the buffers need, counting the draws prepared.

#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "Runtime/GfxDevice/d3d/VertexBufferD3D9.h"
#include "Runtime/GfxDevice/d3d/VertexDeclarationsD3D9.h"

class D3D9BufferTestHost : public D3D9BufferHost
{
public:
    D3D9BufferTestHost() : device(new StandInDevice(MakeStandInReferenceAdapter().caps))
    {
        device->GetRecorder().recordDraws = true;
    }
    ~D3D9BufferTestHost() override
    {
        // The cached declarations were made by this device, so they are let go before its
        // reference is dropped.
        declarations.Clear();
        device->Release();
    }

    IDirect3DDevice9& GetD3DDevice() override { return *device; }
    IDirect3DVertexDeclaration9* GetVertexDeclaration(std::uint32_t channelMask) override
    {
        return declarations.GetD3D9VertexDeclarationForChannels(*device, channelMask);
    }
    void PrepareBufferDraw(const ChannelAssigns&, std::uint32_t channelMask) override
    {
        // Nothing is drawn or bound here; only the latest mask is kept, while the count covers all
        // calls.
        ++preparedDraws;
        lastPreparedMask = channelMask;
    }
    D3D9VBOList& GetDynamicVBOList() override { return dynamicList; }

    StandInRecorder& Recorder() { return device->GetRecorder(); }

    StandInDevice* device;
    D3D9VertexDeclarationCache declarations;
    D3D9VBOList dynamicList;
    int preparedDraws = 0;
    std::uint32_t lastPreparedMask = 0;
};
