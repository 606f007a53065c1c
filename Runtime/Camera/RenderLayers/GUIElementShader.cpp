/*
 * Resolves the shader an element draws with and checks the resolver's subshader index against the
 * parsed shader before using it.
 */
#include "Runtime/Camera/RenderLayers/GUIElementShader.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>

Shader* ResolveGUIElementShader(Shader* shader, Shader* replacementShader, const std::string& replacementTag,
                                int& subShader, int& passCount)
{
    subShader = 0;
    passCount = 0;
    Shader* resolved = ResolveReplacementShader(shader, replacementShader, replacementTag, subShader);
    IntShader* parsed = resolved != nullptr ? resolved->GetParsedShader() : nullptr;
    // Both ends are checked because the index is used as a plain subscript below: with 2
    // subshaders only 0 and 1 pass.
    if (parsed == nullptr || subShader < 0 || subShader >= static_cast<int>(parsed->GetSubShaders().size()))
        return nullptr;
    const SubShader& chosen = *parsed->GetSubShaders()[static_cast<std::size_t>(subShader)];
    // The smaller count wins: a stated count of 3 with 2 passes held gives 2.
    passCount = std::min(chosen.GetPassCount(), static_cast<int>(chosen.GetPasses().size()));
    return passCount > 0 ? resolved : nullptr;
}
