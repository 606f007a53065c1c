#pragma once
// Assembly files checked before the script runtime opens them (AssemblyImageCheck.h):
// a damaged file is refused instead of aborting the runtime inside its metadata reader.

#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>
#include <string>
#include <vector>

// Whether the bytes hold an assembly the runtime can take. A damaged method body, which
// would end the process when the runtime first compiles the method, is logged as an error
// naming the assembly at `path` and the method.
bool IsLoadableAssembly(const std::string& path, const char* data, std::size_t size);

// Runs the runtime's verifier over every method of a loaded assembly whose references
// load, before any of its methods runs: the runtime's compiler trusts the types on the
// evaluation stack, which only the verifier follows, and asserts on some it cannot take.
// Code the verifier finds invalid, or unverifiable in an assembly not built with unsafe
// code, is logged as IsLoadableAssembly logs a damaged body, and the result is false.
// `file` is where the assembly was read from (the runtime keeps no file name for an image
// opened from bytes).
bool VerifyAssemblyMethods(const std::string& path, const std::string& file, MonoImage* image);

// Opens the file in the domain unless it holds a damaged assembly; null when it is
// damaged or the runtime cannot open it (a missing file is left to the runtime).
MonoAssembly* OpenCheckedAssembly(MonoDomain* domain, const std::string& path);

// Whether every file the runtime may take for one of the image's references (beside the
// assembly, or in a search folder) holds an assembly it can open. Files that do not exist
// are left to the runtime's own search.
bool ReferencedAssemblyFilesAreLoadable(const std::string& assemblyPath, const char* data, std::size_t size,
                                        const std::vector<std::string>& searchFolders);
