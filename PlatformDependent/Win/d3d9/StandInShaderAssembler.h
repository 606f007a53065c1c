#pragma once
// The stand-in's shader assembler: vs_1_1, vs_2_0, vs_3_0, ps_1_1, ps_2_0 and ps_3_0
// texts into Direct3D 9 shader tokens; D3DXAssembleShader puts its buffers around it.
// Errors and warnings name the line and the token they are about and share one text;
// any error gives no code.

#include "PlatformDependent/Win/d3d9/D3DX9Shader.h"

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
