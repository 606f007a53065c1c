#include "PlatformDependent/WinPlayer/PlayerPrefs.h"

#include "PlatformDependent/Win/Registry.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

namespace
{
PlayerPrefsNamesFunction gNamesFunction = nullptr;

// The store this process works on, with what it changed since its last save: by name
// folded to lower case, the value set or none for a deleted one. Those changes are applied
// again when the file is read anew, so another writer's values and ours both survive.
struct PreferenceCache
{
    std::string path; // the loaded store's file; empty while none is loaded
    std::string companyName;
    std::string productName;
    RegistryStore store;
    std::map<std::string, std::optional<RegistryValue>> unsaved;
    bool lookAtFile = false;
    bool saveFailureReported = false;
};
PreferenceCache gCache;

bool GetNames(std::string& companyName, std::string& productName)
{
    return gNamesFunction != nullptr && gNamesFunction(companyName, productName);
}

void Forget()
{
    gCache.path.clear();
    gCache.unsaved.clear();
    gCache.lookAtFile = false;
}

// Reads the store's file (again) and applies the unsaved changes over it; forgets the
// store when it cannot be read.
bool Load(const std::string& companyName, const std::string& productName)
{
    if (!gCache.store.Open(companyName, productName, kRegistryWriteLater))
    {
        Forget();
        return false;
    }
    gCache.path = gCache.store.GetPath();
    gCache.companyName = companyName;
    gCache.productName = productName;
    for (const auto& [folded, change] : gCache.unsaved)
    {
        if (change)
            gCache.store.SetValue(change->name, change->type, change->data);
        else if (!gCache.store.DeleteValue(folded))
            gCache.store.RequestSave();
    }
    return true;
}

void ReloadWhenChangedOnDisk()
{
    // By the names the store was loaded with: the game's names may have changed since.
    if (gCache.store.FileChanged())
        Load(std::string(gCache.companyName), std::string(gCache.productName));
}

void SaveChanges()
{
    if (gCache.path.empty() || !gCache.store.HasUnsavedChanges())
        return;
    // Another player may have saved during the frame: keep its values beside ours.
    ReloadWhenChangedOnDisk();
    if (gCache.path.empty() || !gCache.store.HasUnsavedChanges())
        return;
    if (gCache.store.Flush())
    {
        gCache.unsaved.clear();
        gCache.saveFailureReported = false;
        return;
    }
    if (!gCache.saveFailureReported)
    {
        gCache.saveFailureReported = true;
        LogString("Player preferences could not be saved to \"" + gCache.path +
                      "\": " + std::strerror(gCache.store.GetSaveError()) +
                      ". They are kept in memory and saved again at the end of later frames.");
    }
}

// The store of the current company and product; null when there are no names or the
// store cannot be read.
RegistryStore* CurrentStore()
{
    std::string companyName, productName;
    if (!GetNames(companyName, productName))
        return nullptr;
    const std::string path = GetRegistryStorePath(companyName, productName);
    if (path.empty())
        return nullptr;
    if (path != gCache.path)
    {
        // The previous store's changes belong to its own file.
        SaveChanges();
        Forget();
        if (!Load(companyName, productName))
            return nullptr;
    }
    else if (gCache.lookAtFile)
    {
        gCache.lookAtFile = false;
        ReloadWhenChangedOnDisk();
        if (gCache.path.empty())
            return nullptr;
    }
    return &gCache.store;
}

template <class Change>
bool ChangeStore(const std::string& name, Change change)
{
    RegistryStore* store = CurrentStore();
    if (store == nullptr)
        return false;
    change(*store);
    RegistryValue value;
    value.name = name;
    if (store->QueryValue(name, value.type, value.data))
        gCache.unsaved[ToLower(name)] = std::move(value);
    else
        gCache.unsaved[ToLower(name)] = std::nullopt;
    return true;
}

bool ReadDword(const std::string& name, std::uint32_t& value)
{
    const RegistryStore* store = CurrentStore();
    return store != nullptr && store->GetDword(name, value);
}
} // namespace

void SetPlayerPrefsNamesFunction(PlayerPrefsNamesFunction function)
{
    gNamesFunction = function;
}

void SavePlayerPrefs()
{
    SaveChanges();
    gCache.lookAtFile = !gCache.path.empty();
}

namespace PlayerPrefsRegistry
{
bool SetInt(const std::string& name, int value)
{
    return ChangeStore(name, [&](RegistryStore& store) { store.SetDword(name, static_cast<std::uint32_t>(value)); });
}

bool SetFloat(const std::string& name, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return ChangeStore(name, [&](RegistryStore& store) { store.SetDword(name, bits); });
}

bool SetString(const std::string& name, const std::string& value)
{
    return ChangeStore(name, [&](RegistryStore& store) { store.SetString(name, value); });
}

int GetInt(const std::string& name, int defaultValue)
{
    std::uint32_t value;
    return ReadDword(name, value) ? static_cast<int>(value) : defaultValue;
}

float GetFloat(const std::string& name, float defaultValue)
{
    std::uint32_t bits;
    if (!ReadDword(name, bits))
        return defaultValue;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string GetString(const std::string& name, const std::string& defaultValue)
{
    const RegistryStore* store = CurrentStore();
    std::string value;
    if (store == nullptr || !store->GetString(name, value))
        return defaultValue;
    return value;
}

bool HasKey(const std::string& name)
{
    const RegistryStore* store = CurrentStore();
    return store != nullptr && store->HasValue(name);
}

void DeleteKey(const std::string& name)
{
    ChangeStore(name, [&](RegistryStore& store) {
        // The key is created when missing, as opening it for writing would.
        if (!store.DeleteValue(name))
            store.RequestSave();
    });
}

void DeleteAll()
{
    std::string companyName, productName;
    if (!GetNames(companyName, productName))
        return;
    RegistryStore::Delete(companyName, productName);
    if (GetRegistryStorePath(companyName, productName) == gCache.path)
        Forget();
}
} // namespace PlayerPrefsRegistry
