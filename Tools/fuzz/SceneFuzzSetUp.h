#pragma once
// What the scene fuzz targets and their seed programs share: the engine's start (classes
// registered and initialised, message numbers and handlers, every log message dropped, as
// a run logs millions of refusals nobody reads), the null graphics device, objects made
// registered and reset, managers destroyed at a run's end, and seed files written into the
// corpus folder a seed program is given.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

inline void DropSceneFuzzLog(const std::string&, std::string&, int, std::string&, int&, int, Object*)
{
}

// The classes registered and initialised with their message handlers;
// `beforeClassInitialization` registers what the classes' initialisation needs (a physics
// kit, say).
inline void StartSceneFuzzEngine(void (*beforeClassInitialization)() = nullptr)
{
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    if (beforeClassInitialization != nullptr)
        beforeClassInitialization();
    InitializeAllClasses();
    InitializeMessageHandlers();
}

// A fuzz target's start: the engine's, with every log message dropped.
inline void StartSceneFuzzing(void (*beforeClassInitialization)() = nullptr)
{
    StartSceneFuzzEngine(beforeClassInitialization);
    SetLogPreprocessCallback(&DropSceneFuzzLog);
}

// A registered object of the class, reset to its defaults.
template <class T>
T* MakeSceneFuzzObject()
{
    auto* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    object->Reset();
    return object;
}

// The end of a run: each slot's manager, in the order given, unset in the manager
// context and destroyed.
inline void DestroySceneFuzzManagers(std::initializer_list<int> slots)
{
    for (int slot : slots)
    {
        Object* manager = GetManagerFromContext(slot);
        SetManagerInContext(slot, nullptr);
        DestroySingleObject(manager);
    }
}

// The corpus folder, a seed program's one argument; false (with the usage printed)
// without it.
inline bool SceneFuzzSeedFolder(int argc, char** argv, std::string& folder)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return false;
    }
    folder = argv[1];
    return true;
}

inline bool SaveSceneFuzzSeed(const std::string& path, const void* bytes, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

inline bool SaveSceneFuzzSeed(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    return SaveSceneFuzzSeed(path, bytes.data(), bytes.size());
}
