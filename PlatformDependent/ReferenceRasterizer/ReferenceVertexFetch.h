#pragma once
// Vertex streams as the reference rasteriser reads them: the size of a declaration type's
// element and one element read as a vertex program's input register.

#include "PlatformDependent/Win/d3d9api/D3D9StateTypes.h"

#include <cstdint>

// Bytes of one element of the declaration type; 0 for a type that is none.
UINT ReferenceDeclTypeSize(BYTE type);

// One element of a vertex (a D3DDECLTYPE at bytes) as a vertex shader reads it: missing
// components are (0, 0, 0, 1).
void FetchReferenceVertexElement(const std::uint8_t* bytes, BYTE type, float out[4]);
