#include "Runtime/BaseClasses/CloneObject.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MemoryStreamCacher.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Utilities/BlockAllocatorAdapter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kReservedStreamBlocks = 256;
// Remapping clears fields flagged 0x4 and builds no binding trees.
constexpr std::uint32_t kCloneRemapOptions = 6;

BaseAllocator& FrameMemory()
{
    static BlockAllocatorAdapter adapter(gFrameBlockAllocator);
    return adapter;
}

// 0 when the source was not copied: the first pair of the source in table[begin, end),
// a sorted range. A binary search whose steps do not branch on the comparison.
std::int32_t FindCloneIn(const CloneRemapTable& table, std::size_t begin, std::size_t end, std::int32_t source)
{
    if (begin >= end)
        return 0;
    const std::pair<std::int32_t, std::int32_t>* base = table.data() + begin;
    std::size_t count = end - begin;
    while (count > 1)
    {
        const std::size_t half = count / 2;
        base = base[half - 1].first < source ? base + half : base;
        count -= half;
    }
    return base->first == source ? base->second : 0;
}

// 0 when the source was not copied.
std::int32_t FindClone(const CloneRemapTable& table, std::int32_t source)
{
    return FindCloneIn(table, 0, table.size(), source);
}

// Where each stretch of source IDs begins in the sorted table, built once per copy: every
// reference of every clone is looked up, and a binary search of a large hierarchy's whole
// table takes many scattered steps each. Source IDs are split by their distance from the
// smallest into about half as many equal stretches as there are pairs; a look-up searches
// its stretch only (objects of a file have IDs close together, so a stretch holds a few
// pairs), never more than the whole table. The starts take two bytes a pair.
class CloneIndex
{
public:
    explicit CloneIndex(const CloneRemapTable& table)
        : m_Table(table), m_Starts(BoundAllocator<std::uint32_t>(FrameMemory()))
    {
        if (table.empty())
            return;
        m_Smallest = table.front().first;
        m_Largest = table.back().first;
        const std::uint64_t span = Distance(m_Largest);
        const std::uint64_t stretches = std::max<std::uint64_t>(table.size() / 2, 1);
        while ((span >> m_Shift) >= stretches)
            ++m_Shift;
        const std::size_t count = static_cast<std::size_t>(span >> m_Shift) + 2;
        m_Starts.resize(count);
        std::size_t position = 0;
        for (std::size_t stretch = 0; stretch < count; ++stretch)
        {
            while (position < table.size() && (Distance(table[position].first) >> m_Shift) < stretch)
                ++position;
            m_Starts[stretch] = static_cast<std::uint32_t>(position);
        }
    }

    // 0 when the source was not copied; among pairs of one source the table's first, as
    // FindClone gives.
    std::int32_t Find(std::int32_t source) const
    {
        if (m_Table.empty() || source < m_Smallest || source > m_Largest)
            return 0;
        const std::size_t stretch = static_cast<std::size_t>(Distance(source) >> m_Shift);
        return FindCloneIn(m_Table, m_Starts[stretch], m_Starts[stretch + 1], source);
    }

private:
    std::uint64_t Distance(std::int32_t source) const
    {
        return static_cast<std::uint64_t>(std::int64_t(source) - std::int64_t(m_Smallest));
    }

    const CloneRemapTable& m_Table;
    std::int32_t m_Smallest = 0;
    std::int32_t m_Largest = 0;
    unsigned m_Shift = 0;
    AllocatorVector<std::uint32_t> m_Starts;
};

class CloneRemapFunctor : public PPtrRemapFunctor
{
public:
    explicit CloneRemapFunctor(const CloneRemapTable& table) : m_Index(table) {}

    std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
    {
        if (fieldFlags & 0x4u)
            return 0;
        if (fieldFlags & 0x2u)
            return instanceID;
        if (const std::int32_t clone = m_Index.Find(instanceID))
            return clone;
        // A parent outside the copied set: the copy becomes a root.
        if (fieldFlags & 0x80u)
            return 0;
        return instanceID;
    }

private:
    const CloneIndex m_Index;
};

GameObject* GameObjectOf(Object& source)
{
    if (source.IsDerivedFrom(GameObject::kClassID))
        return static_cast<GameObject*>(&source);
    if (source.IsDerivedFrom(Component::kClassID))
        return static_cast<Component&>(source).GetGameObject();
    return nullptr;
}

// The objects met on the way, beside their IDs, so that copying need not look them up.
typedef AllocatorVector<Object*> CollectedObjects;

void CollectGameObject(GameObject& gameObject, CloneCollection& collected, CollectedObjects* objects)
{
    collected.push_back(gameObject.GetInstanceID());
    if (objects != nullptr)
        objects->push_back(&gameObject);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        collected.push_back(gameObject.GetComponentInstanceIDAtIndex(i));
        if (objects != nullptr)
            objects->push_back(gameObject.GetComponentAtIndex(i));
    }
}

// Calls visit with each game object of the transform's hierarchy, depth first in child
// order, without recursion. Only children that name their parent back are followed, so
// every transform is met once, except that a damaged chain of fathers may lead back to the
// start: that is where the walk stops.
template <class Visit>
void VisitGameObjectsBelow(Transform& transform, Visit&& visit)
{
    std::vector<Transform*> pending{&transform};
    int budget = Transform::GetLiveTransformCount();
    while (!pending.empty() && budget-- > 0)
    {
        Transform* node = pending.back();
        pending.pop_back();
        GameObject* gameObject = node->GetGameObject();
        if (gameObject == nullptr)
            continue;
        visit(*gameObject);
        for (int i = node->GetChildCount(); i-- > 0;)
        {
            Transform* child = node->GetChild(i);
            if (child != nullptr && child != &transform && child->NamesFather(node))
                pending.push_back(child);
        }
    }
}

void CollectHierarchy(Transform& transform, CloneCollection& collected, CollectedObjects* objects)
{
    // Counted first, so that the lists in frame memory, which never gives back what a
    // growing list leaves behind, are made once at their size.
    std::size_t count = 0;
    VisitGameObjectsBelow(transform, [&](GameObject& gameObject) { count += 1 + std::size_t(gameObject.GetComponentCount()); });
    collected.reserve(collected.size() + count);
    if (objects != nullptr)
        objects->reserve(objects->size() + count);
    VisitGameObjectsBelow(transform, [&](GameObject& gameObject) { CollectGameObject(gameObject, collected, objects); });
}

void Rename(Object& clone)
{
    const std::string name = std::string(clone.GetName()) + "(Clone)";
    clone.SetName(name.c_str());
}

Transform* TransformOf(Object& clone)
{
    GameObject* gameObject = nullptr;
    if (clone.IsDerivedFrom(Component::kClassID))
        gameObject = static_cast<Component&>(clone).GetGameObject();
    else if (clone.IsDerivedFrom(GameObject::kClassID))
        gameObject = static_cast<GameObject*>(&clone);
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}
} // namespace

CloneRemapTable MakeCloneRemapTable()
{
    return CloneRemapTable(BoundAllocator<std::pair<std::int32_t, std::int32_t>>(FrameMemory()));
}

CloneCollection MakeCloneCollection()
{
    return CloneCollection(BoundAllocator<std::int32_t>(FrameMemory()));
}

void CollectObjectsToClone(Transform& transform, CloneCollection& collected)
{
    CollectHierarchy(transform, collected, nullptr);
}

Object* CloneObjectImpl(Object& source, CloneRemapTable& table)
{
    EnterObjectLock();

    CloneCollection collected = MakeCloneCollection();
    CollectedObjects objects{BoundAllocator<Object*>(FrameMemory())};
    if (GameObject* gameObject = GameObjectOf(source))
    {
        if (Transform* transform = gameObject->QueryComponent<Transform>())
            CollectHierarchy(*transform, collected, &objects);
        else
            CollectGameObject(*gameObject, collected, &objects);
    }
    else
    {
        collected.push_back(source.GetInstanceID());
        objects.push_back(&source);
    }

    // The collected objects in source-ID order (collection order among equal IDs): the
    // table's order, and where an object that damaged lists name twice shows up as a run.
    // Each is one 64-bit key, the ID (moved to unsigned order) above the position: one
    // integer comparison per step where a large hierarchy spends much of its sort, and no
    // second array of pairs beside the sorted keys.
    AllocatorVector<std::uint64_t> byID{BoundAllocator<std::uint64_t>(FrameMemory())};
    byID.reserve(collected.size());
    for (std::size_t i = 0; i < collected.size(); ++i)
    {
        const std::uint32_t ordered = static_cast<std::uint32_t>(collected[i]) ^ 0x80000000u;
        byID.push_back((std::uint64_t(ordered) << 32) | std::uint64_t(i));
    }
    std::sort(byID.begin(), byID.end());
    auto sourceIDOf = [](std::uint64_t key) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32) ^ 0x80000000u);
    };
    auto positionOf = [](std::uint64_t key) { return static_cast<std::uint32_t>(key); };

    // The clones go into the instance-ID map together: room for all of them first, so that
    // a large hierarchy does not grow the map step by step (each step rehashes every entry).
    ReserveInstanceIDMapRoom(collected.size());

    // Created in collection order, each object once.
    AllocatorVector<Object*> clones(collected.size(), nullptr, BoundAllocator<Object*>(FrameMemory()));
    AllocatorVector<char> first(collected.size(), 0, BoundAllocator<char>(FrameMemory()));
    for (std::size_t i = 0; i < byID.size(); ++i)
    {
        if (i == 0 || sourceIDOf(byID[i]) != sourceIDOf(byID[i - 1]))
            first[positionOf(byID[i])] = 1;
    }
    for (std::size_t i = 0; i < collected.size(); ++i)
    {
        if (!first[i])
            continue;
        Object* original = objects[i] != nullptr ? objects[i] : DereferencePPtr(collected[i]);
        objects[i] = original;
        if (original != nullptr)
            clones[i] = CreateObjectOfClass(original->GetClassID(), 0, nullptr, ObjectCreationMode::RegisteredUnlocked);
    }

    // From here on only the positions of copied objects are visited, in source-ID order.
    // Under the lock nothing destroys objects, so objects and clones keep their pointers
    // from creation to the end of the copy.
    const bool tableWasEmpty = table.empty();
    table.reserve(table.size() + collected.size());
    std::size_t copied = 0;
    for (const std::uint64_t key : byID)
    {
        const std::uint32_t position = positionOf(key);
        if (!first[position] || clones[position] == nullptr)
            continue;
        byID[copied++] = key;
        table.emplace_back(sourceIDOf(key), clones[position]->GetInstanceID());
    }
    byID.resize(copied);
    if (!tableWasEmpty)
        std::sort(table.begin(), table.end());

    {
        BlockAllocatorAdapter streamMemory(gFrameBlockAllocator);
        MemoryStreamCacher stream(streamMemory, kReservedStreamBlocks);
        for (const std::uint64_t key : byID)
        {
            // References travel through the stream as instance IDs.
            BinaryWrite writer(0);
            writer.GetCachedWriter().Init(stream, 0);
            objects[positionOf(key)]->VirtualTransfer(writer);
            const std::int64_t written = writer.GetCachedWriter().End();
            FastBinaryRead reader(0);
            reader.GetCachedReader().Init(stream, 0, written);
            clones[positionOf(key)]->VirtualTransfer(reader);
            reader.GetCachedReader().End();
        }
    }

    // One remap transfer serves every clone: its field-flag stack is back to its root
    // after each object.
    CloneRemapFunctor functor(table);
    PPtrRemapTransfer remap(functor, true, kCloneRemapOptions);
    for (const std::uint64_t key : byID)
        clones[positionOf(key)]->VirtualTransfer(remap);

    // No clone is active before it is awoken.
    for (const std::uint64_t key : byID)
    {
        Object* clone = clones[positionOf(key)];
        if (clone->IsDerivedFrom(GameObject::kClassID))
            static_cast<GameObject*>(clone)->SetInactiveQuietly();
    }

    const std::int32_t cloneID = FindClone(table, source.GetInstanceID());
    Object* clone = cloneID != 0 ? FindLoadedObjectByInstanceIDUnlocked(cloneID) : nullptr;
    LeaveObjectLock();
    return clone;
}

void AwakeClonedObjects(CloneRemapTable& table)
{
    // Activation and awakening run code that may destroy clones: each is looked up anew.
    for (const auto& entry : table)
    {
        GameObject* gameObject = dynamic_instanceID_cast<GameObject>(entry.second);
        if (gameObject != nullptr)
            gameObject->Activate(1);
    }
    for (const auto& entry : table)
    {
        Object* clone = DereferencePPtr(entry.second);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        // Marked before the awake, which may destroy the clone.
        clone->SetDirty();
        clone->AwakeAfterLoad(AwakeMode::Instantiated);
    }
}

Object* CloneObject(Object& source)
{
    CloneRemapTable table = MakeCloneRemapTable();
    Object* clone = CloneObjectImpl(source, table);
    if (clone != nullptr)
        Rename(*clone);
    AwakeClonedObjects(table);
    return clone;
}

Object* InstantiateObjectImpl(Object& source, const Vector3f& position, const Quaternionf& rotation,
                              CloneRemapTable& table)
{
    Object* clone = CloneObjectImpl(source, table);
    if (clone == nullptr)
        return nullptr;
    Transform* transform = TransformOf(*clone);
    Rename(*clone);
    if (transform != nullptr)
    {
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table = MakeCloneRemapTable();
    Object* clone = InstantiateObjectImpl(source, position, rotation, table);
    AwakeClonedObjects(table);
    return clone;
}
