#pragma once
// Direct3D 9 GPU programs: shader-assembly texts assembled and created as Direct3D
// shaders, kept in one map under integer identifiers shared by vertex, pixel and combiner
// shaders; and the vertex and pixel program objects that upload their parameters through
// the device's constant caches.

#include "PlatformDependent/Win/d3d9/D3DX9Shader.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <string>

// The assembled code of a program text, or null after printing why there is none.
ID3DXBuffer* AssembleD3D9Shader(const std::string& text);

// Assembles and creates a shader on the current Direct3D device; null (with the message
// printed) when either step fails.
IDirect3DVertexShader9* CreateD3D9VertexShaderFromText(const std::string& text);
IDirect3DPixelShader9* CreateD3D9PixelShaderFromText(const std::string& text);

// The shader map: identifiers from one counter starting at 2.
int AddD3D9Shader(D3D9Object* shader);
D3D9Object* FindD3D9Shader(int id);
void RemoveD3D9Shader(int id);
std::size_t GetD3D9ShaderCount();

// The engine values vertex programs read under reserved names: 13 matrices (the
// model-view-projection, modelview, projection, transposed and inverse-transposed
// modelview, eight texture matrices) and 13 vectors (four lights' colours, positions and
// attenuations, and the ambient colour), with the registers the last applied vertex
// program reads them from (-1: not read).
struct D3D9BuiltinParams
{
    static constexpr int kMatrices = 13;
    static constexpr int kVectors = 13;
    enum
    {
        kMatrixMVP = 0,
        kMatrixModelview = 1,
        kMatrixProjection = 2,
        kMatrixTransposeModelview = 3,
        kMatrixInverseTransposeModelview = 4,
        kMatrixTexture0 = 5,
        kVectorLightDiffuse0 = 0,
        kVectorLightPosition0 = 4,
        kVectorLightAttenuation0 = 8,
        kVectorAmbient = 12,
    };

    int matrixRegisters[kMatrices];
    int vectorRegisters[kVectors];
    float vectorValues[kVectors][4] = {};

    D3D9BuiltinParams() { ResetRegisters(); }
    void ResetRegisters();
    // Whether the property is a built-in matrix or vector; its register is then recorded.
    bool RecordMatrix(int propertyID, int reg);
    bool RecordVector(int propertyID, int reg);
};

class D3D9VertexGpuProgram final : public GpuProgram
{
public:
    explicit D3D9VertexGpuProgram(const std::string& text);
    ~D3D9VertexGpuProgram() override;
    void ApplyParameters(const GpuProgramParameters& params) override;
};

class D3D9PixelGpuProgram final : public GpuProgram
{
public:
    explicit D3D9PixelGpuProgram(const std::string& text);
    ~D3D9PixelGpuProgram() override;
    void ApplyParameters(const GpuProgramParameters& params) override;
};

// Registered for the Direct3D 9 renderer with the device's creators.
GpuProgram* CreateGpuProgramD3D9(const std::string& text, const GpuProgramTextKind& kind,
                                 GpuProgramParameters& params, ChannelAssigns& channels);
