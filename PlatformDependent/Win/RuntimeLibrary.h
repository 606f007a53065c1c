#pragma once
// A shared library whose functions are resolved by name into a table, the way the
// script runtime is loaded: the names are data, given in the order they are resolved.

#include <cstddef>
#include <span>
#include <vector>

// Prints one line of a start-up report, printf-style and without its line break;
// the player passes its PrintMessage so that failures reach the fatal-error details.
typedef void (*LoaderPrintFunction)(const char* format, ...) __attribute__((format(printf, 1, 2)));

class RuntimeLibrary
{
public:
    RuntimeLibrary() = default;
    ~RuntimeLibrary();
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // Loads the library at `path` and resolves every name in order. Prints
    // "mono: failed to load dll" when the library does not load, and
    // "mono: function <name> not found" for each name it lacks, after trying them all;
    // any missing name frees the library and fails. `print` null prints to the console.
    bool Load(const char* path, std::span<const char* const> functionNames, LoaderPrintFunction print = nullptr);
    // Clears the function table and frees the library.
    void Unload();

    bool IsLoaded() const { return m_Handle != nullptr; }
    // The address resolved for the index-th name; null while not loaded.
    void* GetFunction(std::size_t index) const;

private:
    void* m_Handle = nullptr;
    std::vector<void*> m_Functions;
};
