#pragma once
// Whether a shared library whose file name starts with `prefix` (such as "libcurl.so") is
// mapped into this process, by the dynamic loader at start or by a later dlopen.

#include <link.h>

#include <cstring>

inline bool IsLibraryLoaded(const char* prefix)
{
    struct Search
    {
        const char* prefix;
        bool found;
    } search{prefix, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            Search& search = *static_cast<Search*>(data);
            const char* slash = std::strrchr(info->dlpi_name, '/');
            const char* file = slash != nullptr ? slash + 1 : info->dlpi_name;
            search.found = std::strncmp(file, search.prefix, std::strlen(search.prefix)) == 0;
            return search.found ? 1 : 0;
        },
        &search);
    return search.found;
}
