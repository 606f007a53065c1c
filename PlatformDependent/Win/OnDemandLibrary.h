#pragma once
// A system library that only some games use (downloads, movies, connections), loaded the
// first time it is wanted instead of at process start. A library linked to the player is
// mapped, relocated and initialised before main runs, together with every library it needs
// in turn, whether the game ever calls it or not: for the transfer and movie libraries that
// is dozens of libraries and most of a small game's start. Its functions are resolved by
// name into a table, in the order given.

#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

class OnDemandLibrary
{
public:
    // `fileName`: the library's versioned file name, as the system's loader finds it.
    // `functionNames` must outlive the object.
    OnDemandLibrary(const char* fileName, std::span<const char* const> functionNames);
    // The library stays loaded for the rest of the process: threads may still run in it.
    ~OnDemandLibrary() = default;
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // Loads the library and resolves every name on the first call, from any thread; later
    // calls give the first call's answer. When the library or one of the names is missing,
    // the first call logs an error naming the library and the reason, and the answer is false.
    bool Load();
    // The index-th name's address; null unless Load succeeded.
    void* GetFunction(std::size_t index) const;

private:
    bool LoadOnce();

    const char* m_FileName;
    std::span<const char* const> m_FunctionNames;
    std::once_flag m_Once;
    bool m_Loaded = false;
    std::vector<void*> m_Functions;
};
