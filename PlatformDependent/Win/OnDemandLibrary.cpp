/*
 * Opens a shared library once and fills a table with the addresses of a fixed list of functions,
 * all or nothing. Load must have returned before GetFunction is used, since GetFunction neither
 * loads nor waits.
 */
#include "PlatformDependent/Win/OnDemandLibrary.h"

#include "Runtime/Utilities/LogAssert.h"

#include <dlfcn.h>
#include <string>

OnDemandLibrary::OnDemandLibrary(const char* fileName, std::span<const char* const> functionNames)
    : m_FileName(fileName), m_FunctionNames(functionNames)
{
}

bool OnDemandLibrary::Load()
{
    // Threads arriving during the first call wait here until it ends. An answer of false is final:
    // LoadOnce is not tried again.
    std::call_once(m_Once, [this] { m_Loaded = LoadOnce(); });
    return m_Loaded;
}

void* OnDemandLibrary::GetFunction(std::size_t index) const
{
    return m_Loaded && index < m_Functions.size() ? m_Functions[index] : nullptr;
}

bool OnDemandLibrary::LoadOnce()
{
    void* handle = dlopen(m_FileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        ErrorString(std::string("Could not load the library ") + m_FileName + ": " +
                    (reason != nullptr ? reason : "unknown reason"));
        return false;
    }
    std::vector<void*> functions(m_FunctionNames.size(), nullptr);
    std::string missing;
    for (std::size_t i = 0; i < m_FunctionNames.size(); ++i)
    {
        // The loop goes on past a missing name, so one error lists them all.
        functions[i] = dlsym(handle, m_FunctionNames[i]);
        if (functions[i] == nullptr)
            missing += std::string(missing.empty() ? "" : ", ") + m_FunctionNames[i];
    }
    if (!missing.empty())
    {
        ErrorString(std::string("The library ") + m_FileName + " lacks " + missing);
        dlclose(handle);
        return false;
    }
    m_Functions = std::move(functions);
    return true;
}
