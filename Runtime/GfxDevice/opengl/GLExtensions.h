#pragma once
// Extension tests of the OpenGL device, on the texts of the current context. Each text is
// fetched on its first query and kept until the device goes (ForgetGLExtensions).

// False for an empty name or one holding a blank.
bool QueryGLExtension(const char* name);
// On first use logs the window-system extension text ("none!" without one).
bool QueryWGLExtension(const char* name);
// The device's end: a later device, on a context that may name other extensions, fetches
// (and logs) its texts again.
void ForgetGLExtensions();
// S3TC named and all three of the DXT1, DXT3 and DXT5 formats among the compressed formats.
bool HasS3TCSupport();
