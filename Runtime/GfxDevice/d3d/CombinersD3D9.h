#pragma once
// Texture environments of fixed-function passes as Direct3D 9 sees them: the ps_1_1
// pixel shader text that reproduces up to four environments, and the texture-stage
// states for boards or lists the shader cannot serve.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <cstdint>
#include <string>

struct TextureStage;

// The eight states of one texture stage, in the order they are sent.
struct D3D9StageStates
{
    DWORD colorOp = D3DTOP_DISABLE;
    DWORD colorArg1 = D3DTA_CURRENT;
    DWORD colorArg2 = D3DTA_CURRENT;
    DWORD colorArg0 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_DISABLE;
    DWORD alphaArg1 = D3DTA_CURRENT;
    DWORD alphaArg2 = D3DTA_CURRENT;
    DWORD alphaArg0 = D3DTA_CURRENT;
};

// The ps_1_1 text of one to four environments; false (no text) for more, for an
// operation or scale the shader has no form for, and when one instruction line would be
// saturated twice, which the assembler refuses.
bool GenerateCombinerPixelShaderText(int count, const TextureStage* stages, bool primaryFromVertex,
                                     bool addSpecular, std::string& text);

// The stage states of one environment; false when the board's texture operations
// (TextureOpCaps) or Direct3D's stages cannot do it. primaryArgument is D3DTA_DIFFUSE or
// D3DTA_TFACTOR.
bool TranslateCombinerToStages(std::uint32_t colorWord, std::uint32_t alphaWord, DWORD primaryArgument,
                               DWORD textureOpCaps, D3D9StageStates& states);
