#pragma once
// The shader, subshader and pass count a GUI element draws with under a camera's
// replacement shader.

#include <string>

class Shader;

// Null when the element is not drawn: no replacement subshader for it, or a subshader
// without passes.
Shader* ResolveGUIElementShader(Shader* shader, Shader* replacementShader, const std::string& replacementTag,
                                int& subShader, int& passCount);
