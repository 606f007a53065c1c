#pragma once
// The shader assembler of the D3DX library as the device calls it: a text in, the code and
// the error text out in reference-counted buffers.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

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
