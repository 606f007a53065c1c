#pragma once
// Stored type trees that the files of one persistent manager share. Files written by one
// program hold byte-identical trees for each class, so a tree whose stored bytes were read
// before is handed out again instead of being parsed anew. Trees are immutable once cached
// and live while a file or the cache holds them; the cache forgets everything when the
// bytes it keeps pass a bound, since trees may come from outside input.

#include "Runtime/Threads/Mutex.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class TypeTree;

class StoredTypeTreeCache
{
public:
    // The stored bytes that all cached trees together may take before the cache is emptied.
    static constexpr std::size_t kMostBytes = 4u << 20;

    // The tree read earlier from the same bytes by the same format rules and byte order.
    std::shared_ptr<const TypeTree> Find(std::string_view bytes, int rules, bool swapped);
    void Add(std::string_view bytes, int rules, bool swapped, std::shared_ptr<const TypeTree> tree);

    std::size_t Count();

private:
    static std::string KeyOf(std::string_view bytes, int rules, bool swapped);

    Mutex m_Mutex;
    std::unordered_map<std::string, std::shared_ptr<const TypeTree>> m_Trees;
    std::size_t m_Bytes = 0;
};
