#pragma once
// The parser of the shader language: shader text in, a parsed shader out, or nothing when
// the text is wrong or no subshader can run. Render state is inherited along the nesting:
// every category, subshader and pass starts as a copy of the block around it, and the
// outermost block is the default pass state. The first syntax error ends the parse;
// any error reported while it runs makes it fail at its end. One parse at a time.

#include <memory>
#include <string>
#include <string_view>

class IntShader;

// The name the text declares goes to shaderName when given, also when the parse fails.
std::unique_ptr<IntShader> ParseShader(std::string_view text, std::string* shaderName = nullptr);
bool IsParsingShader();

// Blocks nest at most this deep (categories inside categories); deeper text is a syntax
// error, not a stack overflow.
constexpr int kMaxShaderBlockNesting = 2500;
