#include "PlatformDependent/WinPlayer/PlayerPrefs.h"

#include "PlatformDependent/Win/Registry.h"

#include <cstdint>
#include <cstring>

namespace
{
PlayerPrefsNamesFunction gNamesFunction = nullptr;

bool GetNames(std::string& companyName, std::string& productName)
{
    return gNamesFunction != nullptr && gNamesFunction(companyName, productName);
}

bool OpenStore(RegistryStore& store, RegistryAccess access)
{
    std::string companyName, productName;
    return GetNames(companyName, productName) && store.Open(companyName, productName, access);
}

// Opens the store for writing, applies the change and saves: true when the store is on disk.
template <class Change>
bool ChangeStore(Change change)
{
    RegistryStore store;
    if (!OpenStore(store, kRegistryWrite))
        return false;
    change(store);
    return store.Flush();
}

bool ReadDword(const std::string& name, std::uint32_t& value)
{
    RegistryStore store;
    return OpenStore(store, kRegistryRead) && store.GetDword(name, value);
}
} // namespace

void SetPlayerPrefsNamesFunction(PlayerPrefsNamesFunction function)
{
    gNamesFunction = function;
}

namespace PlayerPrefsRegistry
{
bool SetInt(const std::string& name, int value)
{
    return ChangeStore([&](RegistryStore& store) { store.SetDword(name, static_cast<std::uint32_t>(value)); });
}

bool SetFloat(const std::string& name, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return ChangeStore([&](RegistryStore& store) { store.SetDword(name, bits); });
}

bool SetString(const std::string& name, const std::string& value)
{
    return ChangeStore([&](RegistryStore& store) { store.SetString(name, value); });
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
    RegistryStore store;
    std::string value;
    if (!OpenStore(store, kRegistryRead) || !store.GetString(name, value))
        return defaultValue;
    return value;
}

bool HasKey(const std::string& name)
{
    RegistryStore store;
    return OpenStore(store, kRegistryRead) && store.HasValue(name);
}

void DeleteKey(const std::string& name)
{
    ChangeStore([&](RegistryStore& store) { store.DeleteValue(name); });
}

void DeleteAll()
{
    std::string companyName, productName;
    if (GetNames(companyName, productName))
        RegistryStore::Delete(companyName, productName);
}
} // namespace PlayerPrefsRegistry
