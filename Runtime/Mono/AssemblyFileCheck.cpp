/*
 * Refuses damaged assemblies before the script runtime opens them, and loaded ones whose methods
 * the runtime's verifier rejects. The file checks read the whole file and hand its bytes to
 * IsLoadableAssembly, which has CheckAssemblyImage judge them and logs a damaged method body. An
 * UndamagedAssemblies list passed along the calls spares equal bytes a second check.
 * VerifyAssemblyMethods comes last, since it needs the loaded image and the unsafe-code flag found
 * in the byte check.
 */
#include "Runtime/Mono/AssemblyFileCheck.h"

#include "PlatformDependent/Win/File.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

#include <algorithm>
#include <cstring>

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
    // An empty list accepts the method. Without unsafe code one finding of any status rejects it;
    // with unsafe code only the error status does.
    for (const MonoVerifyList* finding = findings; finding != nullptr; finding = finding->next)
        accepted = accepted && unsafeCode && finding->data->status != kMonoVerifyError;
    mono_free_verify_list(findings);
    return accepted;
}

// False only for a file that exists and holds a damaged assembly.
bool FileIsUndamaged(const std::string& path, UndamagedAssemblies* known)
{
    std::string contents;
    // A file that cannot be read counts as undamaged, which leaves a missing file to the runtime's
    // own handling.
    if (!ReadWholeFile(contents, path))
        return true;
    return IsLoadableAssembly(path, contents.data(), contents.size(), nullptr, known);
}
} // namespace

bool UndamagedAssemblies::Contains(const char* data, std::size_t size) const
{
    for (const std::string& bytes : m_Bytes)
    {
        // The sizes are compared first, so memcmp stays within both buffers.
        if (bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0)
            return true;
    }
    return false;
}

void UndamagedAssemblies::Add(const char* data, std::size_t size)
{
    // Stores a copy, so the caller may free its buffer afterwards.
    if (!Contains(data, size))
        m_Bytes.emplace_back(data, size);
}

bool IsLoadableAssembly(const std::string& path, const char* data, std::size_t size, bool* unverifiableCode,
                        UndamagedAssemblies* known)
{
    // Bytes checked before are undamaged; the flag still needs a pass of its own.
    if (unverifiableCode == nullptr && known != nullptr && data != nullptr && known->Contains(data, size))
        return true;
    std::string method;
    const AssemblyImageDamage damage = CheckAssemblyImage(data, size, &method, unverifiableCode);
    if (damage == AssemblyImageDamage::kMethodBody && !method.empty())
        ReportDamagedMethod(path, method);
    if (damage == AssemblyImageDamage::kNone && known != nullptr)
        known->Add(data, size);
    return damage == AssemblyImageDamage::kNone;
}

bool VerifyAssemblyMethods(const std::string& path, bool unverifiableCode, MonoImage* image)
{
    // The table number is also the top byte of a method token, and rows count from 1: row 5
    // becomes token 0x06000005.
    constexpr int kMethodTable = 0x06;
    const int methods = mono_image_get_table_rows(image, kMethodTable);
    for (int row = 1; row <= methods; ++row)
    {
        // A method the runtime cannot make fails when it is called, without compiling it.
        MonoMethod* method = mono_get_method(image, (std::uint32_t(kMethodTable) << 24) | std::uint32_t(row), nullptr);
        if (method == nullptr || IsAcceptedMethod(method, unverifiableCode))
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
    if (!FileIsUndamaged(path, nullptr))
        return nullptr;
    return mono_domain_assembly_open(domain, path.c_str());
}

bool ReferencedAssemblyFilesAreLoadable(const std::string& assemblyPath, const char* data, std::size_t size,
                                        const std::vector<std::string>& searchFolders, UndamagedAssemblies* known)
{
    // The assembly's own folder comes first, and a search folder equal to it is dropped.
    std::vector<std::string> folders = {GetDirectoryPart(assemblyPath)};
    for (const std::string& folder : searchFolders)
    {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // Bytes that fail the image check yield no names, so the result is then true; the assembly
    // itself has to be checked separately.
    for (const std::string& name : AssemblyReferenceNames(data, size))
    {
        // A name is a simple assembly name, never a path.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            continue;
        for (const std::string& folder : folders)
        {
            for (const char* extension : {".dll", ".exe"})
            {
                // Two candidates per folder: one reference and three folders make six paths. One
                // damaged file is enough to refuse, as the runtime might pick that one.
                if (!FileIsUndamaged(JoinPaths(folder, name + extension), known))
                    return false;
            }
        }
    }
    return true;
}
