#pragma once
// Extension tests of the OpenGL device, on the texts of the current context. Each text is
// fetched on its first query and kept for the rest of the run.

// False for an empty name or one holding a blank.
bool QueryGLExtension(const char* name);
// On first use logs the window-system extension text ("none!" without one).
bool QueryWGLExtension(const char* name);
// S3TC named and all three of the DXT1, DXT3 and DXT5 formats among the compressed formats.
bool HasS3TCSupport();
