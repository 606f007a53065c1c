#pragma once
// Type trees that the files of one persistent manager share, so that opening a file and
// reading its first object of a class do not build the same trees again:
// - stored trees by their bytes: files written by one program hold byte-identical trees
//   for each class, so a tree whose stored bytes were read before is handed out again;
//   they are also found by the bytes at a read position, without measuring the tree first;
// - the trees this program builds for its classes, by class ID, for classes whose layout
//   does not depend on the instance.
// - whether a cached stored tree matches a cached tree of this program, so that each file
//   opened does not compare the same two trees again.
// Trees are immutable once cached and live while a file or the cache holds them. The stored
// trees may come from outside input: the cache forgets them all when the bytes it keeps pass
// a bound.

#include "Runtime/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

class TypeTree;

class TypeTreeCache
{
public:
    // The stored bytes that all cached stored trees together may take before they are
    // forgotten.
    static constexpr std::size_t kMostStoredBytes = 4u << 20;

    // The tree read earlier from the same bytes by the same format rules and byte order.
    std::shared_ptr<const TypeTree> FindStored(std::string_view bytes, int rules, bool swapped);
    void AddStored(std::string_view bytes, int rules, bool swapped, std::shared_ptr<const TypeTree> tree);
    // The cached tree whose stored bytes begin the range [cursor, end), with their length.
    // A stored tree reads the same bytes whatever follows it, so such a tree is the one that
    // reading at the cursor would give. Null (length 0) when no cached tree begins the range.
    std::shared_ptr<const TypeTree> FindStoredAt(const std::uint8_t* cursor, const std::uint8_t* end, int rules,
                                                 bool swapped, std::size_t& length);
    std::size_t CountStored();

    // The tree built for the class's objects, once built.
    std::shared_ptr<const TypeTree> FindCurrent(int classID);
    void AddCurrent(int classID, std::shared_ptr<const TypeTree> tree);

    // TypeTreesMatch of the two trees; the answer is kept while both are cached trees.
    bool TreesMatch(const TypeTree& stored, const TypeTree& current);

private:
    // Every stored tree is longer than this: two names and four 32-bit fields at least.
    static constexpr std::size_t kLeadBytes = 16;

    static std::string KeyOf(std::string_view bytes, int rules, bool swapped);
    // The hash of a key's rules, byte order and first kLeadBytes tree bytes.
    static std::size_t LeadHashOf(const char* key);
    void ForgetStored();

    Mutex m_Mutex;
    std::unordered_map<std::string, std::shared_ptr<const TypeTree>> m_Stored;
    std::size_t m_StoredBytes = 0;
    // The entries of m_Stored (which keeps them in place) by LeadHashOf of their keys.
    using StoredEntry = std::pair<const std::string, std::shared_ptr<const TypeTree>>;
    std::unordered_multimap<std::size_t, const StoredEntry*> m_StoredByLead;
    std::map<int, std::shared_ptr<const TypeTree>> m_Current;
    // The trees the two tables hold, by address: a verdict is kept only for these, which
    // stay alive (and so keep their addresses) until the stored trees are forgotten.
    std::unordered_set<const TypeTree*> m_StoredTrees;
    std::unordered_set<const TypeTree*> m_CurrentTrees;
    std::map<std::pair<const TypeTree*, const TypeTree*>, bool> m_Matches;
};
