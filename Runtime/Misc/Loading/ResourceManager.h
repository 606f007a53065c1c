#pragma once
// The directory of the game's resources: lower-case names mapped to objects of the
// game's data files, read from "mainData" as a global manager. Scripts load resources
// through it by name, or every resource below a folder path.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/AlignedNamePair.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class ResourceManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, 147)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Several objects may share one name. Data stores names lower-cased; queries are
    // lower-cased and compared exactly.
    typedef std::multimap<std::string, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ResourceManager() override;

    // Resources are no reason to keep an object loaded.
    bool HoldsNoReferences() const override { return true; }

    // The entries stored under the lower-cased name; an empty range when none.
    Range FindResources(const std::string& name) const;
    // In name order.
    Container::const_iterator begin() const { return m_Container.begin(); }
    Container::const_iterator end() const { return m_Container.end(); }

    // Stores the name as given, for building data.
    void AddResource(const std::string& name, PPtr<Object> object);

private:
    typedef std::vector<AlignedNamePair<PPtr<Object>>> StoredEntries;

    Container m_Container;
};

// Stored as a "map": an array of (name, object) pairs.
template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredEntries entries;
    entries.reserve(m_Container.size());
    for (const auto& [name, object] : m_Container)
        entries.push_back({name, object});
    transfer.TransferWithTypeString(entries, "m_Container", "map");
    if (transfer.IsReading() || transfer.IsRemappingPPtrs())
    {
        m_Container.clear();
        for (auto& entry : entries)
            m_Container.emplace(std::move(entry.first), entry.second);
    }
}

// The manager of its slot; null before the global managers are loaded.
ResourceManager* GetResourceManager();
