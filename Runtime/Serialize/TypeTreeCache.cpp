#include "Runtime/Serialize/TypeTreeCache.h"

#include "Runtime/Serialize/TypeTree.h"

std::string TypeTreeCache::KeyOf(std::string_view bytes, int rules, bool swapped)
{
    // The rules and byte order lead the key: the same bytes read differently make another tree.
    std::string key;
    key.reserve(bytes.size() + 2);
    key.push_back(static_cast<char>(rules));
    key.push_back(swapped ? 1 : 0);
    key.append(bytes);
    return key;
}

std::shared_ptr<const TypeTree> TypeTreeCache::FindStored(std::string_view bytes, int rules, bool swapped)
{
    const std::string key = KeyOf(bytes, rules, swapped);
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Stored.find(key);
    return found != m_Stored.end() ? found->second : nullptr;
}

void TypeTreeCache::AddStored(std::string_view bytes, int rules, bool swapped, std::shared_ptr<const TypeTree> tree)
{
    std::string key = KeyOf(bytes, rules, swapped);
    Mutex::AutoLock lock(m_Mutex);
    if (m_StoredBytes + key.size() > kMostStoredBytes)
        ForgetStored();
    if (key.size() > kMostStoredBytes)
        return;
    const std::size_t size = key.size();
    const TypeTree* address = tree.get();
    if (m_Stored.emplace(std::move(key), std::move(tree)).second)
    {
        m_StoredBytes += size;
        if (address != nullptr)
            m_StoredTrees.insert(address);
    }
}

void TypeTreeCache::ForgetStored()
{
    m_Stored.clear();
    m_StoredBytes = 0;
    // A forgotten tree's address may come back for another tree: no verdict survives it.
    m_StoredTrees.clear();
    m_Matches.clear();
}

std::size_t TypeTreeCache::CountStored()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Stored.size();
}

std::shared_ptr<const TypeTree> TypeTreeCache::FindCurrent(int classID)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Current.find(classID);
    return found != m_Current.end() ? found->second : nullptr;
}

void TypeTreeCache::AddCurrent(int classID, std::shared_ptr<const TypeTree> tree)
{
    Mutex::AutoLock lock(m_Mutex);
    const TypeTree* address = tree.get();
    if (address != nullptr && m_Current.emplace(classID, std::move(tree)).second)
        m_CurrentTrees.insert(address);
}

bool TypeTreeCache::TreesMatch(const TypeTree& stored, const TypeTree& current)
{
    const std::pair<const TypeTree*, const TypeTree*> pair(&stored, &current);
    {
        Mutex::AutoLock lock(m_Mutex);
        auto found = m_Matches.find(pair);
        if (found != m_Matches.end())
            return found->second;
    }
    // Compared outside the lock: the trees are immutable, and the caller holds both.
    const bool match = TypeTreesMatch(stored, current);
    Mutex::AutoLock lock(m_Mutex);
    if (m_StoredTrees.count(&stored) != 0 && m_CurrentTrees.count(&current) != 0)
        m_Matches.emplace(pair, match);
    return match;
}
