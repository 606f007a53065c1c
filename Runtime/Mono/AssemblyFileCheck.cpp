#include "Runtime/Mono/AssemblyFileCheck.h"

#include "PlatformDependent/Win/File.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

namespace
{
// False only for a file that exists and holds a damaged assembly.
bool FileIsUndamaged(const std::string& path)
{
    std::string contents;
    if (!ReadWholeFile(contents, path))
        return true;
    return IsLoadableAssembly(path, contents.data(), contents.size());
}
} // namespace

bool IsLoadableAssembly(const std::string& path, const char* data, std::size_t size)
{
    std::string method;
    const AssemblyImageDamage damage = CheckAssemblyImage(data, size, &method);
    if (damage == AssemblyImageDamage::kMethodBody && !method.empty())
        ErrorString("Assembly \"" + path + "\" has a damaged method body: " + method);
    return damage == AssemblyImageDamage::kNone;
}

MonoAssembly* OpenCheckedAssembly(MonoDomain* domain, const std::string& path)
{
    if (!FileIsUndamaged(path))
        return nullptr;
    return mono_domain_assembly_open(domain, path.c_str());
}

bool ReferencedAssemblyFilesAreLoadable(const std::string& assemblyPath, const char* data, std::size_t size,
                                        const std::vector<std::string>& searchFolders)
{
    std::vector<std::string> folders = {GetDirectoryPart(assemblyPath)};
    folders.insert(folders.end(), searchFolders.begin(), searchFolders.end());
    for (const std::string& name : AssemblyReferenceNames(data, size))
    {
        // A name is a simple assembly name, never a path.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            continue;
        for (const std::string& folder : folders)
        {
            for (const char* extension : {".dll", ".exe"})
            {
                if (!FileIsUndamaged(JoinPaths(folder, name + extension)))
                    return false;
            }
        }
    }
    return true;
}
