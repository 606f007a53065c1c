/*
 * Gives tests a device, a colour target, an optional depth surface and pass-through programs, and
 * reads pixels back after drawing. A test first calls SetUpTarget, which also fixes the size that
 * At uses to turn screen positions into clip space; it then draws and reads the result. Everything
 * created is kept in the members and released when the fixture is destroyed. Derived fixtures and
 * tests can replace either program or set device states in between.
 */
#pragma once
// A stand-in device drawing into a small render target (and depth surface) through the
// reference rasteriser, with a pass-through vertex program: vertices carry clip-space
// positions, a diffuse colour and one texture coordinate, so tests place them from screen
// coordinates and compute the pixels they expect from Direct3D 9's rules.

#include "PlatformDependent/ReferenceRasterizer/ReferenceOutput.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The layout must match the vertex declaration in SetUpTarget: three groups of four floats at
// offsets 0, 16 and 32. Its size is also the stride of each draw.
struct ReferenceTestVertex
{
    float position[4];
    float color[4];
    float texcoord[4];
};

struct ReferenceFixture : ::testing::Test
{
    // The position is copied untouched, so clipping sees exactly the x, y, z and w that At
    // computed.
    static constexpr const char* kPassThroughVertexProgram =
        "vs_2_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\nmov oPos, v0\nmov oD0, v1\nmov oT0, v2\n";
    static constexpr const char* kDiffusePixelProgram = "ps_2_0\ndcl v0\nmov oC0, v0\n";

    // The device is reference counted, so the destructor calls Release on it instead of deleting
    // it.
    StandInDevice* device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    std::vector<IDirect3DVertexShader9*> vertexShaders;
    std::vector<IDirect3DPixelShader9*> pixelShaders;
    int width = 16;
    int height = 16;

    // A test may stop before SetUpTarget has created everything, hence the null checks. The device
    // goes last, after the resources created from it.
    ~ReferenceFixture() override
    {
        for (IDirect3DVertexShader9* shader : vertexShaders)
            shader->Release();
        for (IDirect3DPixelShader9* shader : pixelShaders)
            shader->Release();
        if (declaration != nullptr)
            declaration->Release();
        if (target != nullptr)
            target->Release();
        if (depth != nullptr)
            depth->Release();
        device->Release();
    }

    static std::vector<DWORD> Assemble(const std::string& text)
    {
        const ShaderAssembly assembly = AssembleShaderText(text.c_str(), text.size(), false);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed assembly the caller still receives the tokens.
        EXPECT_TRUE(assembly.succeeded) << assembly.messages;
        return assembly.tokens;
    }

    void UseVertexProgram(const std::string& text)
    {
        IDirect3DVertexShader9* shader = nullptr;
        // The token vector is a temporary that lives until the call returns, so the pointer must
        // not be kept beyond it.
        ASSERT_EQ(device->CreateVertexShader(Assemble(text).data(), &shader), D3D_OK);
        // Stored only after creation succeeded, so the destructor never meets a null shader. Each
        // call adds a shader and makes it current; earlier ones stay alive until teardown.
        vertexShaders.push_back(shader);
        device->SetVertexShader(shader);
    }

    void UsePixelProgram(const std::string& text)
    {
        IDirect3DPixelShader9* shader = nullptr;
        ASSERT_EQ(device->CreatePixelShader(Assemble(text).data(), &shader), D3D_OK);
        pixelShaders.push_back(shader);
        device->SetPixelShader(shader);
    }

    // A target of the format (cleared to transparent black), the pass-through programs,
    // no culling, and a depth surface of depthFormat unless it is D3DFMT_UNKNOWN.
    void SetUpTarget(D3DFORMAT format, int targetWidth = 16, int targetHeight = 16,
                     D3DFORMAT depthFormat = D3DFMT_UNKNOWN)
    {
        // At divides by these, so vertices must be built after this call if the size is not 16 x
        // 16.
        width = targetWidth;
        height = targetHeight;
        // A fatal assertion returns only from this helper; the calling test carries on unless it
        // checks for the failure.
        ASSERT_EQ(device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
        if (depthFormat != D3DFMT_UNKNOWN)
        {
            ASSERT_EQ(device->CreateDepthStencilSurface(width, height, depthFormat, D3DMULTISAMPLE_NONE, 0, 0,
                                                        &depth, nullptr),
                      D3D_OK);
            ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
            device->SetRenderState(D3DRS_ZENABLE, 1);
        }
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        device->SetVertexDeclaration(declaration);
        UseVertexProgram(kPassThroughVertexProgram);
        UsePixelProgram(kDiffusePixelProgram);
        // Tests can then list vertices in either winding.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Only the colour target is cleared. A test that relies on the initial depth has to clear
        // the depth surface itself.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    }

    // A vertex at screen position (x, y) (pixel centres on integers) with depth z and w,
    // as the pass-through program hands it to clipping.
    ReferenceTestVertex At(float x, float y, float z, const std::vector<float>& color = {1, 1, 1, 1},
                           float w = 1.0f) const
    {
        ReferenceTestVertex vertex = {};
        // Multiplying by w cancels the later perspective division, so the vertex lands on the same
        // pixel for any positive w. With width and height 16, (4, 4) gives (-0.5, 0.5) at w = 1
        // and (-1, 1) at w = 2.
        vertex.position[0] = (x / width * 2.0f - 1.0f) * w;
        vertex.position[1] = (1.0f - y / height * 2.0f) * w;
        vertex.position[2] = z * w;
        vertex.position[3] = w;
        // The colour must have at least four entries.
        for (int c = 0; c < 4; ++c)
            vertex.color[c] = color[c];
        return vertex;
    }

    HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<ReferenceTestVertex>& vertices)
    {
        // The count follows from the vertices: leftovers of a list are dropped, so 7 vertices make
        // 2 triangles. The default serves triangle strips and fans and needs at least two
        // vertices, since the unsigned subtraction would wrap.
        UINT count = 0;
        switch (type)
        {
            case D3DPT_TRIANGLELIST: count = static_cast<UINT>(vertices.size() / 3); break;
            case D3DPT_LINELIST: count = static_cast<UINT>(vertices.size() / 2); break;
            case D3DPT_LINESTRIP: count = static_cast<UINT>(vertices.size() - 1); break;
            default: count = static_cast<UINT>(vertices.size() - 2); break;
        }
        return device->DrawPrimitiveUP(type, count, vertices.data(), sizeof(ReferenceTestVertex));
    }

    // Two triangles covering the screen rectangle.
    HRESULT DrawRectangle(float left, float top, float right, float bottom, const std::vector<float>& color,
                          float z = 0.5f)
    {
        // In strip order the two triangles share the edge from the top right to the bottom left
        // corner.
        return Draw(D3DPT_TRIANGLESTRIP, {At(left, top, z, color), At(right, top, z, color),
                                          At(left, bottom, z, color), At(right, bottom, z, color)});
    }

    // A pixel of the target as A8R8G8B8.
    D3DCOLOR Pixel(int x, int y) const
    {
        return ReadStandInSurfacePixel(*static_cast<StandInSurface*>(target), x, y);
    }

    // A pixel's channels as floats, read as the rasteriser's blending reads them.
    std::vector<float> PixelValues(int x, int y) const
    {
        float values[4];
        ReadReferenceTarget(ReferenceSurfaceOf(*static_cast<StandInSurface*>(target)), x, y, values);
        return {values[0], values[1], values[2], values[3]};
    }

    float Depth(int x, int y) const
    {
        // Needs a depth format to have been passed to SetUpTarget; otherwise depth is null.
        return ReadReferenceDepth(ReferenceSurfaceOf(*static_cast<StandInSurface*>(depth)), x, y);
    }

    const ReferenceCounters& Counters() { return device->GetReferenceRasterizer().GetCounters(); }

    static DWORD FloatBits(float value)
    {
        DWORD bits;
        // Copies the bits rather than converting the value: 1.0f becomes 0x3F800000, not 1.
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
};
