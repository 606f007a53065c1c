#pragma once
// The stand-in's shader assembler: vs_1_1, vs_2_0, vs_3_0, ps_1_1, ps_2_0 and ps_3_0
// texts into Direct3D 9 shader tokens, with D3DXAssembleShader's buffers around it.
// Errors and warnings name the line and the token they are about and share one text;
// any error gives no code.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

#include <string>
#include <vector>

struct ShaderAssembly
{
    std::vector<DWORD> tokens;
    // Errors and warnings, a line each.
    std::string messages;
    bool succeeded = false;
};

// Assembles a program text. Unless skipValidation, the tokens are also checked as shader
// creation checks them (against the version's least constant count).
ShaderAssembly AssembleShaderText(const char* text, std::size_t length, bool skipValidation);

constexpr DWORD D3DXSHADER_DEBUG = 1;
constexpr DWORD D3DXSHADER_SKIPVALIDATION = 2;
constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DError(2905);

// A block of memory handed out by D3DX.
class ID3DXBuffer : public D3D9Object
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// Assembles a shader text. Macro definitions and include handlers are not supported (they
// must be null). outShader receives the code; outErrors, when asked for, the errors and
// warnings as text (null when there are none). Fails with D3DXERR_INVALIDDATA on errors.
HRESULT D3DXAssembleShader(const char* source, UINT sourceLength, const void* defines, void* include, DWORD flags,
                           ID3DXBuffer** outShader, ID3DXBuffer** outErrors);
