#pragma once
// The reference fixture for draws without programs: vertices with a position, a normal,
// two colours and two coordinate sets through WORLD, VIEW and PROJECTION, and small vector
// helpers for computing Direct3D 9's fixed-function formulas in the tests.

#include "PlatformDependent/Win/d3d9/StandInTextures.h"
#include "Tests/PlatformDependent/ReferenceRasterizer/ReferenceFixture.h"

#include <array>
#include <cmath>

struct FixedTestVertex
{
    float position[3];
    float normal[3];
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float uv0[2];
    float uv1[2];
};

using Vec3 = std::array<float, 3>;

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator*(Vec3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 Unit(Vec3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }

// A rotation by `angle` about the unit axis, applied to column vectors (Rodrigues).
struct Rotation
{
    float m[3][3];
    Rotation(Vec3 axis, float angle)
    {
        axis = Unit(axis);
        const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
        const float x = axis[0], y = axis[1], z = axis[2];
        const float rows[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                                  {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                                  {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
        std::memcpy(m, rows, sizeof(m));
    }
    Vec3 operator*(Vec3 v) const
    {
        return {Dot({m[0][0], m[0][1], m[0][2]}, v), Dot({m[1][0], m[1][1], m[1][2]}, v),
                Dot({m[2][0], m[2][1], m[2][2]}, v)};
    }
};

// The row-vector matrix Direct3D takes for p -> rotation (scale p) + translation.
inline D3DMATRIX RowMatrix(const Rotation& rotation, float scale, Vec3 translation)
{
    D3DMATRIX out = {};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = rotation.m[j][i] * scale;
        out.m[3][i] = translation[i];
    }
    out.m[3][3] = 1.0f;
    return out;
}

inline std::array<float, 4> ColorValues(D3DCOLOR color)
{
    return {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
            (color >> 24) / 255.0f};
}

struct FixedFunctionFixture : ReferenceFixture
{
    IDirect3DVertexDeclaration9* fixedDeclaration = nullptr;
    std::vector<IDirect3DTexture9*> textures;

    ~FixedFunctionFixture() override
    {
        for (IDirect3DTexture9* texture : textures)
            texture->Release();
        if (fixedDeclaration != nullptr)
            fixedDeclaration->Release();
    }

    static const std::vector<D3DVERTEXELEMENT9>& Elements()
    {
        static const std::vector<D3DVERTEXELEMENT9> elements = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
            {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
            D3DDECL_END};
        return elements;
    }

    // An A8R8G8B8 target with no programs bound and the fixed-function declaration.
    void SetUpFixedFunction(int targetWidth, int targetHeight)
    {
        SetUpTarget(D3DFMT_A8R8G8B8, targetWidth, targetHeight);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        ASSERT_EQ(device->CreateVertexDeclaration(Elements().data(), &fixedDeclaration), D3D_OK);
        device->SetVertexDeclaration(fixedDeclaration);
        device->SetRenderState(D3DRS_LIGHTING, 0);
    }

    // An orthographic projection taking x in [0, width] and y in [0, height] (y down) to
    // the viewport, so that positions are screen positions with identity WORLD and VIEW.
    D3DMATRIX ScreenProjection() const
    {
        D3DMATRIX p = {};
        p.m[0][0] = 2.0f / width;
        p.m[1][1] = -2.0f / height;
        p.m[2][2] = 1.0f;
        p.m[3][0] = -1.0f;
        p.m[3][1] = 1.0f;
        p.m[3][3] = 1.0f;
        return p;
    }

    // A point-sampled A8R8G8B8 texture with the texels given row by row, on the stage.
    void BindTexture(DWORD stage, UINT textureWidth, UINT textureHeight, const std::vector<D3DCOLOR>& texels)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(textureWidth, textureHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                        nullptr),
                  D3D_OK);
        textures.push_back(texture);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < textureHeight; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * textureWidth],
                        textureWidth * 4);
        texture->UnlockRect(0);
        device->SetTexture(stage, texture);
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }

    HRESULT DrawFixed(D3DPRIMITIVETYPE type, UINT count, const std::vector<FixedTestVertex>& vertices)
    {
        return device->DrawPrimitiveUP(type, count, vertices.data(), sizeof(FixedTestVertex));
    }
};
