// Platform code only the Linux build has: no Windows call stands behind it.
#pragma once
// A library the player needs only for some features (its window, its configuration
// dialog): opened on the first call of one of its functions, each function resolved on
// its own first call. The player cannot go on without a library it has started to use, so
// a missing library or function stops the process with a message naming it.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

class LibraryOnDemand
{
public:
    // `neededFor` ends the message "The player needs <file> for <neededFor>: <reason>".
    constexpr LibraryOnDemand(const char* file, const char* neededFor) : m_File(file), m_NeededFor(neededFor) {}

    const char* File() const { return m_File; }

    // Whether the library is in the process already, without loading it. dlopen counts a
    // reference even with RTLD_NOLOAD, so the handle is given back at once.
    bool IsLoaded() const
    {
        void* handle = dlopen(m_File, RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose(handle);
        return true;
    }

    // The library's handle, which also finds the functions of the libraries it depends on.
    // Opened once, whichever thread calls first.
    void* Handle()
    {
        std::call_once(m_Opened, [this] {
            m_Handle = dlopen(m_File, RTLD_LAZY);
            if (m_Handle == nullptr)
            {
                std::fprintf(stderr, "The player needs %s for %s: %s\n", m_File, m_NeededFor, dlerror());
                std::abort();
            }
        });
        return m_Handle;
    }

    template <typename Function>
    Function Resolve(const char* name)
    {
        void* address = dlsym(Handle(), name);
        if (address == nullptr)
        {
            std::fprintf(stderr, "%s has no function %s\n", m_File, name);
            std::abort();
        }
        return reinterpret_cast<Function>(address);
    }

private:
    const char* m_File;
    const char* m_NeededFor;
    std::once_flag m_Opened;
    void* m_Handle = nullptr;
};
