#pragma once
// The text of a shader file as the writer stores it. Built-in shaders share their programs
// through one include step: a line that holds only
//
//   #include "Programs/PixelDiffuse.program" LIGHT_UNIT=1 LIGHT_UNIT_B=2
//
// (the definitions after the name are optional, NAME=value each, without blanks) is
// replaced by the named file's text, read relative to the including file's folder, in which
// every "$(NAME)" stands for the value its include line gives. The names are replaced
// before the included file's own include lines are read, so an included file may include
// a file its includer names. Definitions reach only the file their line includes.
// Includes nest up to kMaxShaderIncludeDepth files deep; a file that includes itself,
// directly or through others, is refused.

#include <string>

constexpr int kMaxShaderIncludeDepth = 6;

// The file's text with its includes expanded; false with the reason (an unreadable file,
// an include of a missing file, a malformed definition, an included file using a name its
// line does not define, includes nested too deep or in a circle).
bool ReadShaderFileText(const std::string& path, std::string& text, std::string& error);
