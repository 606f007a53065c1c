#pragma once
// A script manager of the test's own whose reload puts the engine assembly and the given
// game assemblies into a new script domain.

#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// Game assembly paths are relative to the test data folder, or absolute.
inline void SetAssemblies(MonoManager& manager, const std::vector<std::string>& gameAssemblies,
                          const std::set<std::string>& customDlls)
{
    std::vector<std::string> names = {GetEngineAssemblyPath(), ""};
    names.insert(names.end(), gameAssemblies.begin(), gameAssemblies.end());
    std::vector<std::string> identifiers(names.size());
    identifiers[kEngineAssemblyIndex] = kEngineAssemblyIdentifier;
    manager.SetAssemblyNames(names, identifiers);
    manager.SetCustomDlls(customDlls);
}

// Every assembly but the reserved index 1, whether its file exists or not.
inline DynamicBitset AllAssemblies(const MonoManager& manager)
{
    DynamicBitset mask(manager.GetAssemblyNames().size());
    mask.SetAll(true);
    mask.Reset(1);
    return mask;
}

inline int Reload(MonoManager& manager, const std::vector<std::string>& gameAssemblies,
                  const std::set<std::string>& customDlls = {})
{
    SetAssemblies(manager, gameAssemblies, customDlls);
    return manager.ReloadAssembly(AllAssemblies(manager));
}

// One game assembly under an identifier of its own, by which the MonoScripts of its classes
// find it.
inline int ReloadIdentified(MonoManager& manager, const std::string& gameAssembly, const std::string& identifier)
{
    manager.SetAssemblyNames({GetEngineAssemblyPath(), "", gameAssembly}, {kEngineAssemblyIdentifier, "", identifier});
    manager.SetCustomDlls({});
    return manager.ReloadAssembly(AllAssemblies(manager));
}

class ScriptDomainTest : public testing::Test
{
protected:
    void SetAssemblies(const std::vector<std::string>& gameAssemblies, const std::set<std::string>& customDlls = {})
    {
        ::SetAssemblies(m_Manager, gameAssemblies, customDlls);
    }
    DynamicBitset AllAssemblies() const { return ::AllAssemblies(m_Manager); }
    int Reload(const std::vector<std::string>& gameAssemblies, const std::set<std::string>& customDlls = {})
    {
        return ::Reload(m_Manager, gameAssemblies, customDlls);
    }

    MonoManager m_Manager;
};
