#pragma once
// The text of a shader file as the writer stores it. Built-in shaders share their programs
// through one include step: a line that holds only
//
//   #include "Programs/PixelDiffuse.program"
//
// is replaced by the named file's text, read relative to the including file's folder.
// Included files include nothing further, so the build rule that depends on them needs to
// look one level deep only.

#include <string>

// The file's text with its includes expanded; false with the reason (an unreadable file,
// an include of a missing file, an include inside an included file).
bool ReadShaderFileText(const std::string& path, std::string& text, std::string& error);
