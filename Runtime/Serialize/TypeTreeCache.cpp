/*
 * Shares type trees between callers and remembers which pairs of them match. Stored trees are
 * found by their exact bytes, current trees by class ID. A second index, keyed by a hash of the
 * opening bytes, lets FindStoredAt recognise a tree whose length is not yet known. When the byte
 * limit would be exceeded, the stored trees go all at once, together with the index and the
 * verdicts.
 */
#include "Runtime/Serialize/TypeTreeCache.h"

#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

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

// Reads kLeadBytes + 2 bytes unchecked, so the key must be at least that long.
std::size_t TypeTreeCache::LeadHashOf(const char* key)
{
    return std::hash<std::string_view>()(std::string_view(key, kLeadBytes + 2));
}

std::shared_ptr<const TypeTree> TypeTreeCache::FindStoredAt(const std::uint8_t* cursor, const std::uint8_t* end,
                                                            int rules, bool swapped, std::size_t& length)
{
    length = 0;
    // Trees shorter than the lead are never indexed, so with fewer bytes left there is nothing to
    // find here; FindStored can still return such trees.
    if (cursor == nullptr || end - cursor < static_cast<std::ptrdiff_t>(kLeadBytes))
        return nullptr;
    const std::size_t available = static_cast<std::size_t>(end - cursor);
    char lead[kLeadBytes + 2];
    lead[0] = static_cast<char>(rules);
    lead[1] = swapped ? 1 : 0;
    std::memcpy(lead + 2, cursor, kLeadBytes);
    Mutex::AutoLock lock(m_Mutex);
    const auto [first, last] = m_StoredByLead.equal_range(LeadHashOf(lead));
    for (auto candidate = first; candidate != last; ++candidate)
    {
        const std::string& key = candidate->second->first;
        // Two complete trees cannot both begin the range (one would end inside the other),
        // so the first whole match is the tree.
        const std::size_t size = key.size() - 2;
        // An equal hash only makes a candidate. The size test comes first so that the comparison
        // cannot read past the end of the range.
        if (size > available || std::memcmp(key.data(), lead, 2) != 0 ||
            std::memcmp(key.data() + 2, cursor, size) != 0)
            continue;
        length = size;
        return candidate->second->second;
    }
    return nullptr;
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
    // Size and address are taken now because the emplace below moves from both key and tree.
    const std::size_t size = key.size();
    const TypeTree* address = tree.get();
    const auto [stored, added] = m_Stored.emplace(std::move(key), std::move(tree));
    // If the bytes are already present the earlier tree stays, and they are not counted twice.
    if (added)
    {
        m_StoredBytes += size;
        if (size >= kLeadBytes + 2)
            m_StoredByLead.emplace(LeadHashOf(stored->first.data()), &*stored);
        if (address != nullptr)
            m_StoredTrees.insert(address);
    }
}

// Takes no lock itself, so m_Mutex must be held by the caller. Trees still shared outside the
// cache live on.
void TypeTreeCache::ForgetStored()
{
    m_StoredByLead.clear();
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
    // A null tree is not stored, and the first tree added for a class stays.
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
    // Another thread may have emptied the cache during the comparison. A verdict is keyed by
    // addresses, so it is kept only while the cache still owns both trees; otherwise a new tree at
    // a reused address could inherit it.
    if (m_StoredTrees.count(&stored) != 0 && m_CurrentTrees.count(&current) != 0)
        m_Matches.emplace(pair, match);
    return match;
}
