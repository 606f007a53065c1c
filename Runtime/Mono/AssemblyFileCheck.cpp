#include "Runtime/Mono/AssemblyFileCheck.h"

#include "PlatformDependent/Win/File.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

namespace
{
void ReportDamagedMethod(const std::string& path, const std::string& method)
{
    ErrorString("Assembly \"" + path + "\" has a damaged method body: " + method);
}

// Strictly, the compiler's assertions follow code that the verifier calls unverifiable
// rather than invalid; assemblies built with unsafe code hold such code by design, so only
// invalid code is refused in them.
bool IsAcceptedMethod(MonoMethod* method, bool unsafeCode)
{
    MonoVerifyList* findings = mono_method_verify(method, kMonoVerifyStrict);
    bool accepted = true;
    for (const MonoVerifyList* finding = findings; finding != nullptr; finding = finding->next)
        accepted = accepted && unsafeCode && finding->data->status != kMonoVerifyError;
    mono_free_verify_list(findings);
    return accepted;
}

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
        ReportDamagedMethod(path, method);
    return damage == AssemblyImageDamage::kNone;
}

bool VerifyAssemblyMethods(const std::string& path, const std::string& file, MonoImage* image)
{
    std::string bytes;
    const bool unsafeCode = ReadWholeFile(bytes, file) && DeclaresUnverifiableCode(bytes.data(), bytes.size());
    constexpr int kMethodTable = 0x06;
    const int methods = mono_image_get_table_rows(image, kMethodTable);
    for (int row = 1; row <= methods; ++row)
    {
        // A method the runtime cannot make fails when it is called, without compiling it.
        MonoMethod* method = mono_get_method(image, (std::uint32_t(kMethodTable) << 24) | std::uint32_t(row), nullptr);
        if (method == nullptr || IsAcceptedMethod(method, unsafeCode))
            continue;
        MonoClass* owner = mono_method_get_class(method);
        const std::string nameSpace = mono_class_get_namespace(owner);
        ReportDamagedMethod(path, (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(owner) +
                                      "::" + mono_method_get_name(method));
        return false;
    }
    return true;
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
