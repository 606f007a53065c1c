#pragma once
// The values of one kind in a property sheet: an ordered map from property id to value,
// whose entries never move, plus a table by id of pointers to them. Property ids are
// small dense numbers handed out in order, so Find, which every property lookup of a
// pass application makes, is one bounds test and one load instead of a tree walk.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Counts every change to which entries exist, in any map: an entry added, entries removed
// or handed to another map, a map destroyed. A pointer to an entry, or the absence of an
// entry, found while the count has some value stays true until the count moves on, so
// callers may keep what they found and check only the count.
extern std::uint64_t gPropertyEntriesChangeCount;

template <class T>
class PropertyValueMap
{
public:
    using Map = std::map<int, T>;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    PropertyValueMap() = default;
    PropertyValueMap(const PropertyValueMap& other) : m_Map(other.m_Map) { Reindex(); }
    PropertyValueMap& operator=(const PropertyValueMap& other)
    {
        m_Map = other.m_Map;
        Reindex();
        ++gPropertyEntriesChangeCount;
        return *this;
    }
    // Moving the map keeps its nodes, so the table stays right.
    PropertyValueMap(PropertyValueMap&& other) noexcept
        : m_Map(std::move(other.m_Map)), m_Index(std::move(other.m_Index))
    {
        ++gPropertyEntriesChangeCount;
    }
    PropertyValueMap& operator=(PropertyValueMap&& other) noexcept
    {
        m_Map = std::move(other.m_Map);
        m_Index = std::move(other.m_Index);
        ++gPropertyEntriesChangeCount;
        return *this;
    }
    ~PropertyValueMap() { ++gPropertyEntriesChangeCount; }

    // The value of the id, or null.
    const T* Find(int id) const
    {
        if (static_cast<std::size_t>(id) < m_Index.size())
            return m_Index[static_cast<std::size_t>(id)];
        if (id >= 0 && id < kMaxIndexedID)
            return nullptr;
        const auto found = m_Map.find(id);
        return found != m_Map.end() ? &found->second : nullptr;
    }
    T* Find(int id) { return const_cast<T*>(std::as_const(*this).Find(id)); }

    T& operator[](int id) { return try_emplace(id).first->second; }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(int id, Args&&... args)
    {
        const auto result = m_Map.try_emplace(id, std::forward<Args>(args)...);
        if (result.second)
        {
            Index(id, &result.first->second);
            ++gPropertyEntriesChangeCount;
        }
        return result;
    }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(int id, V&& value)
    {
        const auto result = m_Map.insert_or_assign(id, std::forward<V>(value));
        if (result.second)
        {
            Index(id, &result.first->second);
            ++gPropertyEntriesChangeCount;
        }
        return result;
    }
    // Adds the entries whose ids are not here yet.
    void insert(const_iterator first, const_iterator last)
    {
        for (; first != last; ++first)
            try_emplace(first->first, first->second);
    }
    void clear()
    {
        m_Map.clear();
        m_Index.clear();
        ++gPropertyEntriesChangeCount;
    }

    const_iterator find(int id) const { return m_Map.find(id); }
    iterator find(int id) { return m_Map.find(id); }
    const T& at(int id) const { return m_Map.at(id); }
    std::size_t count(int id) const { return Find(id) != nullptr ? 1 : 0; }
    std::size_t size() const { return m_Map.size(); }
    bool empty() const { return m_Map.empty(); }
    const_iterator begin() const { return m_Map.begin(); }
    const_iterator end() const { return m_Map.end(); }
    iterator begin() { return m_Map.begin(); }
    iterator end() { return m_Map.end(); }

private:
    // Ids beyond this are found through the map alone, so that a stray large id cannot
    // make the table huge.
    static constexpr int kMaxIndexedID = 1 << 16;

    void Index(int id, T* value)
    {
        if (id < 0 || id >= kMaxIndexedID)
            return;
        if (static_cast<std::size_t>(id) >= m_Index.size())
            m_Index.resize(static_cast<std::size_t>(id) + 1, nullptr);
        m_Index[static_cast<std::size_t>(id)] = value;
    }
    void Reindex()
    {
        m_Index.clear();
        for (auto& [id, value] : m_Map)
            Index(id, &value);
    }

    Map m_Map;
    std::vector<T*> m_Index;
};
