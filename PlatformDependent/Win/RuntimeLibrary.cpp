/*
 * Loads a shared library and turns a list of function names into a table of addresses with the
 * same indexes. Load either fills the whole table or leaves the object unloaded, and the
 * destructor frees whatever is still held.
 */
#include "PlatformDependent/Win/RuntimeLibrary.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cstdarg>
#include <dlfcn.h>

namespace
{
// Adds the line break that callers of a LoaderPrintFunction leave out.
void PrintLineToConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleV(format, arguments);
    va_end(arguments);
    PrintConsole("\n");
}
} // namespace

RuntimeLibrary::~RuntimeLibrary()
{
    Unload();
}

bool RuntimeLibrary::Load(const char* path, std::span<const char* const> functionNames, LoaderPrintFunction print)
{
    if (print == nullptr)
        print = PrintLineToConsole;
    Unload();

    // RTLD_NOW makes unresolved symbols fail the load here, not at a later call.
    m_Handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (m_Handle == nullptr)
    {
        print("mono: failed to load dll");
        return false;
    }

    bool allFound = true;
    m_Functions.assign(functionNames.size(), nullptr);
    for (std::size_t i = 0; i < functionNames.size(); ++i)
    {
        m_Functions[i] = dlsym(m_Handle, functionNames[i]);
        if (m_Functions[i] == nullptr)
        {
            print("mono: function %s not found", functionNames[i]);
            allFound = false;
        }
    }
    if (!allFound)
    {
        // The addresses found so far would point into the freed library.
        Unload();
        return false;
    }
    return true;
}

void RuntimeLibrary::Unload()
{
    // Addresses from dlsym die with the library, so the table goes too.
    m_Functions.clear();
    if (m_Handle != nullptr)
    {
        dlclose(m_Handle);
        m_Handle = nullptr;
    }
}

void* RuntimeLibrary::GetFunction(std::size_t index) const
{
    return index < m_Functions.size() ? m_Functions[index] : nullptr;
}
