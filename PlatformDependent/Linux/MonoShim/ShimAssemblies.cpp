#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"

#include <cstdint>
#include <string>

// Mono 6.8 takes one search path with ":" between the folders instead of a list.
MONO_SHIM_EXPORT void mono_set_assembly_paths(const char** paths)
{
    std::string joined;
    for (const char** path = paths; path != nullptr && *path != nullptr; ++path)
    {
        if (!joined.empty())
            joined += ':';
        joined += *path;
    }
    mono_set_assemblies_path(joined.empty() ? nullptr : joined.c_str());
}

namespace
{
// The reference as the runtime's own loader names it: "Name, Version=a.b.c.d,
// Culture=neutral, PublicKeyToken=..." when the reference carries a token. With the token
// the runtime finds framework assemblies in the global assembly cache under its root
// folder ("mono/gac" of the data folder's "lib"), applying its own version binding.
std::string FullReferenceName(MonoImage* image, const std::uint32_t* columns)
{
    std::string name = mono_metadata_string_heap(image, columns[kMonoAssemblyRefNameColumn]);
    name += ", Version=";
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
            name += '.';
        name += std::to_string(columns[kMonoAssemblyRefMajorVersionColumn + part]);
    }
    const char* culture = mono_metadata_string_heap(image, columns[kMonoAssemblyRefCultureColumn]);
    name += ", Culture=";
    name += culture != nullptr && culture[0] != '\0' ? culture : "neutral";

    const std::uint32_t keyIndex = columns[kMonoAssemblyRefPublicKeyColumn];
    if (keyIndex != 0 && (columns[kMonoAssemblyRefFlagsColumn] & kMonoAssemblyRefFullPublicKey) == 0)
    {
        const char* key = nullptr;
        const std::uint32_t size = mono_metadata_decode_blob_size(mono_metadata_blob_heap(image, keyIndex), &key);
        if (size == 8)
        {
            static const char kHex[] = "0123456789abcdef";
            name += ", PublicKeyToken=";
            for (std::uint32_t i = 0; i < size; ++i)
            {
                const unsigned char byte = static_cast<unsigned char>(key[i]);
                name += kHex[byte >> 4];
                name += kHex[byte & 0xF];
            }
        }
    }
    return name;
}

// Loads the assembly by the name, looking beside the image first, then where the runtime
// looks itself (loaded assemblies, the assembly paths, the global assembly cache).
MonoAssembly* LoadByName(const std::string& assemblyName, const char* folder)
{
    MonoAssemblyName* name = mono_assembly_name_new(assemblyName.c_str());
    if (name == nullptr)
        return nullptr;
    int status = kMonoImageOk;
    MonoAssembly* assembly = mono_assembly_load(name, folder, &status);
    mono_assembly_name_free(name);
    monoeg_g_free(name);
    return assembly;
}
} // namespace

// Mono 6.8's mono_assembly_load_references does nothing and references load lazily, when
// code first needs them. This loads every assembly the image references now, so that a
// missing one is found at load time: by its full name beside the image and where the
// runtime looks (the global assembly cache under its root folder included), then by its
// simple name in the framework's folder and its facades ("mono/4.5" and
// "mono/4.5/Facades" under the root folder). The status is kMonoImageMissingAssemblyRef
// when any of them did not load.
MONO_SHIM_EXPORT void mono_assembly_preload_references(MonoImage* image, int* status)
{
    int result = kMonoImageOk;
    const MonoTableInfo* references = mono_image_get_table_info(image, kMonoTableAssemblyRef);
    const int count = references != nullptr ? mono_table_info_get_rows(references) : 0;

    std::string folder;
    if (const char* fileName = mono_image_get_filename(image))
    {
        folder = fileName;
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    const char* root = mono_assembly_getrootdir();
    const std::string framework = std::string(root != nullptr ? root : "") + "/mono/4.5";
    const std::string facades = framework + "/Facades";

    for (int i = 0; i < count; ++i)
    {
        std::uint32_t columns[kMonoAssemblyRefColumnCount] = {};
        mono_metadata_decode_row(references, i, columns, kMonoAssemblyRefColumnCount);
        const std::string simpleName = mono_metadata_string_heap(image, columns[kMonoAssemblyRefNameColumn]);
        MonoAssembly* assembly = LoadByName(FullReferenceName(image, columns), folder.empty() ? nullptr : folder.c_str());
        if (assembly == nullptr && root != nullptr)
            assembly = LoadByName(simpleName, framework.c_str());
        if (assembly == nullptr && root != nullptr)
            assembly = LoadByName(simpleName, facades.c_str());
        if (assembly == nullptr)
            result = kMonoImageMissingAssemblyRef;
    }
    if (status != nullptr)
        *status = result;
}
