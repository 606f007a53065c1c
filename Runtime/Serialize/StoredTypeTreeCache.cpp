/*
 * Keeps parsed trees in a map whose key is their stored bytes plus how they were read, so a hit
 * needs equal input. The mutex guards the map and m_Bytes together; keys are built before it is
 * taken, which keeps byte copying outside the lock.
 */
#include "Runtime/Serialize/StoredTypeTreeCache.h"

#include "Runtime/Serialize/TypeTree.h"

std::string StoredTypeTreeCache::KeyOf(std::string_view bytes, int rules, bool swapped)
{
    // The rules and byte order lead the key: the same bytes read differently make another tree.
    std::string key;
    key.reserve(bytes.size() + 2);
    key.push_back(static_cast<char>(rules));
    key.push_back(swapped ? 1 : 0);
    key.append(bytes);
    return key;
}

std::shared_ptr<const TypeTree> StoredTypeTreeCache::Find(std::string_view bytes, int rules, bool swapped)
{
    const std::string key = KeyOf(bytes, rules, swapped);
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Trees.find(key);
    return found != m_Trees.end() ? found->second : nullptr;
}

void StoredTypeTreeCache::Add(std::string_view bytes, int rules, bool swapped, std::shared_ptr<const TypeTree> tree)
{
    std::string key = KeyOf(bytes, rules, swapped);
    Mutex::AutoLock lock(m_Mutex);
    if (m_Bytes + key.size() > kMostBytes)
    {
        m_Trees.clear();
        m_Bytes = 0;
    }
    if (key.size() > kMostBytes)
        return;
    // Taken before the move leaves key unspecified. For a key already present, emplace keeps the
    // earlier tree and the total does not grow.
    const std::size_t size = key.size();
    if (m_Trees.emplace(std::move(key), std::move(tree)).second)
        m_Bytes += size;
}

std::size_t StoredTypeTreeCache::Count()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Trees.size();
}
