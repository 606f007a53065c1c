#pragma once
// Errors of the mesh's operations name the mesh's original source file, whichever of our
// files reports them.

#include "Runtime/Utilities/LogAssert.h"

inline constexpr const char* kMeshSourceFile = "..\\..\\Runtime\\Filters\\Mesh\\LodMesh";

#define MeshError(message, object) \
    LogMessage(::logging_detail::MessageText(message), 0, kMeshSourceFile, __LINE__, kLogModeError, object)
