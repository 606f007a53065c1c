/*
 * Keeps two process-wide lists, the modules on offer and the modules loaded. Loading copies an
 * offer into the loaded list, or counts one more load of an entry already there, and the handle
 * given out is that entry's address. Name lookups go through the entry to the module's own
 * resolver.
 */
#include "PlatformDependent/Win/ModuleLoader.h"

#include <list>
#include <string>
#include <strings.h>

namespace
{
struct LoadedModule
{
    std::string fileName;
    InProcessModuleLookup lookup;
    int loads;
};

struct OfferedModule
{
    std::string fileName;
    InProcessModuleLookup lookup;
};

// Main thread only, like the loads they serve. A list, so handles stay valid.
std::list<LoadedModule>& LoadedModules()
{
    static std::list<LoadedModule> modules;
    return modules;
}

std::list<OfferedModule>& OfferedModules()
{
    static std::list<OfferedModule> modules;
    return modules;
}
} // namespace

void RegisterInProcessModule(const char* fileName, InProcessModuleLookup lookup)
{
    std::list<OfferedModule>& offered = OfferedModules();
    // The old offer goes first, so registering a name again replaces it.
    offered.remove_if([fileName](const OfferedModule& module) {
        return strcasecmp(module.fileName.c_str(), fileName) == 0;
    });
    if (lookup != nullptr)
        offered.push_back({fileName, lookup});
}

HMODULE LoadLibraryA(const char* fileName)
{
    if (fileName == nullptr)
        return nullptr;
    // Loaded entries are searched before offers, so a withdrawn module that is still loaded can be
    // loaded again under the same handle.
    for (LoadedModule& module : LoadedModules())
    {
        if (strcasecmp(module.fileName.c_str(), fileName) == 0)
        {
            ++module.loads;
            return &module;
        }
    }
    for (const OfferedModule& module : OfferedModules())
    {
        if (strcasecmp(module.fileName.c_str(), fileName) == 0)
        {
            LoadedModules().push_back({module.fileName, module.lookup, 1});
            return &LoadedModules().back();
        }
    }
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    return static_cast<LoadedModule*>(module)->lookup(name);
}

bool FreeLibrary(HMODULE module)
{
    if (module == nullptr)
        return false;
    LoadedModule* loaded = static_cast<LoadedModule*>(module);
    // After two loads the second call removes the entry, and the handle must not be used again.
    if (--loaded->loads == 0)
        LoadedModules().remove_if([loaded](const LoadedModule& entry) { return &entry == loaded; });
    return true;
}
