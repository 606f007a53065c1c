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

// Mono 6.8's mono_assembly_load_references does nothing and references load lazily, when
// code first needs them. This loads every assembly the image references now, looked up
// by name beside the image and in the assembly paths, so that a missing one is found at
// load time. The status is kMonoImageMissingAssemblyRef when any of them did not load.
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

    for (int i = 0; i < count; ++i)
    {
        std::uint32_t columns[kMonoAssemblyRefColumnCount] = {};
        mono_metadata_decode_row(references, i, columns, kMonoAssemblyRefColumnCount);
        // By simple name: the runtime applies its own version binding to framework assemblies.
        MonoAssemblyName* name = mono_assembly_name_new(mono_metadata_string_heap(image, columns[kMonoAssemblyRefNameColumn]));
        if (name == nullptr)
        {
            result = kMonoImageMissingAssemblyRef;
            continue;
        }
        int loadStatus = kMonoImageOk;
        if (mono_assembly_load(name, folder.empty() ? nullptr : folder.c_str(), &loadStatus) == nullptr)
            result = kMonoImageMissingAssemblyRef;
        mono_assembly_name_free(name);
        monoeg_g_free(name);
    }
    if (status != nullptr)
        *status = result;
}
