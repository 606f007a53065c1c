#pragma once
// Assembly files checked before the script runtime opens them (AssemblyImageCheck.h):
// a damaged file is refused instead of aborting the runtime inside its metadata reader.

#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>
#include <string>
#include <vector>

// Assembly bytes found undamaged during one loading pass. An assembly loaded first is
// often met again as a file among the next one's references (the engine assembly beside a
// game's): its bytes are then read but not checked a second time. Only bytes equal to ones
// already checked count, so nothing passes unchecked.
class UndamagedAssemblies
{
public:
    bool Contains(const char* data, std::size_t size) const;
    void Add(const char* data, std::size_t size);

private:
    std::vector<std::string> m_Bytes;
};

// Whether the bytes hold an assembly the runtime can take. A damaged method body, which
// would end the process when the runtime first compiles the method, is logged as an error
// naming the assembly at `path` and the method. `unverifiableCode` (when given) receives
// whether undamaged bytes declare unverifiable code (DeclaresUnverifiableCode); `known`
// (when given) holds bytes checked before and takes these when they are undamaged.
bool IsLoadableAssembly(const std::string& path, const char* data, std::size_t size, bool* unverifiableCode = nullptr,
                        UndamagedAssemblies* known = nullptr);

// Runs the runtime's verifier over every method of a loaded assembly whose references
// load, before any of its methods runs: the runtime's compiler trusts the types on the
// evaluation stack, which only the verifier follows, and asserts on some it cannot take.
// Code the verifier finds invalid, or unverifiable in an assembly not built with unsafe
// code, is logged as IsLoadableAssembly logs a damaged body, and the result is false.
// `unverifiableCode`: whether the bytes the image was opened from declare unverifiable
// code, as IsLoadableAssembly found when they were checked.
bool VerifyAssemblyMethods(const std::string& path, bool unverifiableCode, MonoImage* image);

// Opens the file in the domain unless it holds a damaged assembly; null when it is
// damaged or the runtime cannot open it (a missing file is left to the runtime).
MonoAssembly* OpenCheckedAssembly(MonoDomain* domain, const std::string& path);

// Whether every file the runtime may take for one of the image's references (beside the
// assembly, or in a search folder) holds an assembly it can open. Files that do not exist
// are left to the runtime's own search; a folder named twice is looked in once. `known`
// as for IsLoadableAssembly.
bool ReferencedAssemblyFilesAreLoadable(const std::string& assemblyPath, const char* data, std::size_t size,
                                        const std::vector<std::string>& searchFolders,
                                        UndamagedAssemblies* known = nullptr);
