#pragma once
// An ordered set of instance IDs that may be walked while changes to it are asked for:
// adds and removes wait in a queue, in the order they were asked for, until ApplyPending
// applies them. Each member carries a value of its owner's, made when the member is
// added and destroyed when it leaves. The tree nodes come from the shared node pools.

#include "Runtime/Utilities/PoolNodeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct DeferredSetNoValue
{
};

template <class Value = DeferredSetNoValue>
class DeferredSet
{
public:
    typedef PoolNodeAllocator<std::pair<const std::int32_t, Value>> NodeAllocator;
    typedef std::map<std::int32_t, Value, std::less<std::int32_t>, NodeAllocator> Container;
    typedef typename Container::iterator iterator;

    void QueueAdd(std::int32_t instanceID) { m_Pending.push_back(Command{true, instanceID}); }
    void QueueRemove(std::int32_t instanceID) { m_Pending.push_back(Command{false, instanceID}); }

    // Adding a member already present and removing one that is absent change nothing.
    // True when the members changed.
    bool ApplyPending()
    {
        bool changed = false;
        for (const Command& command : m_Pending)
        {
            if (command.add)
                changed |= m_Members.try_emplace(command.instanceID).second;
            else
                changed |= m_Members.erase(command.instanceID) != 0;
        }
        m_Pending.clear();
        return changed;
    }

    // In ascending instance ID: run-time objects (negative IDs) before loaded ones.
    iterator begin() { return m_Members.begin(); }
    iterator end() { return m_Members.end(); }
    bool Contains(std::int32_t instanceID) const { return m_Members.count(instanceID) != 0; }
    std::size_t Size() const { return m_Members.size(); }
    std::size_t PendingCount() const { return m_Pending.size(); }

private:
    struct Command
    {
        bool add;
        std::int32_t instanceID;
    };

    Container m_Members;
    std::vector<Command> m_Pending;
};
