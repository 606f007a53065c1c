/*
 * Runs an object's VirtualTransfer through different back-ends, so one routine serves to write,
 * read, remap, collect and describe. Copying is a write followed by a read of the same bytes.
 * Remapping and collecting both use PPtrRemapTransfer and differ in the functor: RemapFromMap
 * answers with the ID to store, while StrongReferenceCollector hands the ID back unchanged and
 * queues the object behind it.
 */
#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Whether any serialized file holds the object (its path is known).
bool BelongsToAFile(std::int32_t instanceID)
{
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->CanLoadObject(instanceID);
}

// The order of the tests decides which rule wins. With a map of 10 to 20, ID 10 becomes 20, but
// stays 10 in a field flagged to keep its reference. An unmapped 11 stays 11 unless the field flag
// or the file option turns it into 0. The map is held by reference and must outlive the functor.
class RemapFromMap : public PPtrRemapFunctor
{
public:
    RemapFromMap(const std::map<std::int32_t, std::int32_t>& remap, std::uint32_t options)
        : m_Remap(remap), m_Options(options)
    {
    }

    std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
    {
        // Needs both the field's flag and the option, and comes before the lookup, so even a
        // mapped pointer is cleared.
        if ((fieldFlags & kClearOnCloneFieldFlag) && (m_Options & kClearFlaggedPointersOnRemap))
            return 0;
        if (fieldFlags & kKeepReferenceFieldFlag)
            return instanceID;
        auto found = m_Remap.find(instanceID);
        if (found != m_Remap.end())
            return found->second;
        if (fieldFlags & kClearWhenNotRemappedFieldFlag)
            return 0;
        // Without a persistent manager no object counts as held by a file, so under this option
        // each ID that gets here becomes 0.
        if ((m_Options & kReadWriteFromSerializedFile) && !BelongsToAFile(instanceID))
            return 0;
        return instanceID;
    }

private:
    const std::map<std::int32_t, std::int32_t>& m_Remap;
    std::uint32_t m_Options;
};

// Finds the objects behind strong pointers and queues those not seen before.
class StrongReferenceCollector : public PPtrRemapFunctor
{
public:
    StrongReferenceCollector(std::set<Object*>& collected, std::vector<Object*>& pending)
        : m_Collected(collected), m_Pending(pending)
    {
    }

    std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
    {
        if ((fieldFlags & kStrongPPtrFieldFlag) == 0)
            return instanceID;
        Object* object = DereferencePPtr(instanceID);
        // The insert succeeds only on the first sighting, so a cycle from A to B and back queues
        // each object once and the loop ends.
        if (object != nullptr && m_Collected.insert(object).second)
            m_Pending.push_back(object);
        return instanceID;
    }

private:
    std::set<Object*>& m_Collected;
    std::vector<Object*>& m_Pending;
};
} // namespace

void WriteObjectToBuffer(Object& object, std::vector<std::uint8_t>& buffer, std::uint32_t options)
{
    buffer.clear();
    VectorCache cache(buffer);
    BinaryWrite writer(options);
    writer.SetUserData(-2);
    writer.GetCachedWriter().Init(cache, 0);
    object.VirtualTransfer(writer);
    const std::int64_t end = writer.GetCachedWriter().End();
    if (end != static_cast<std::int64_t>(buffer.size()))
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromBuffer(Object& object, std::vector<std::uint8_t>& buffer, std::uint32_t options)
{
    VectorCache cache(buffer);
    FastBinaryRead reader(options);
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(buffer.size()));
    object.VirtualTransfer(reader);
    const std::int64_t end = reader.GetCachedReader().End();
    // Stopping short of the buffer's end is accepted; only running past it is reported.
    if (end > static_cast<std::int64_t>(buffer.size()))
        ErrorString("Error while reading serialized data.");
}

void CopySerializedData(Object& source, Object& destination)
{
    std::vector<std::uint8_t> buffer;
    // Both passes use options 0, so the reader expects the layout that the writer produced.
    WriteObjectToBuffer(source, buffer, 0);
    ReadObjectFromBuffer(destination, buffer, 0);
    destination.ClearOwnershipAfterCopy();
    destination.AwakeAfterLoad(AwakeMode::Instantiated);
    destination.SetDirty();
}

void RemapObjectPPtrs(Object& object, const std::map<std::int32_t, std::int32_t>& remap, std::uint32_t options)
{
    RemapFromMap functor(remap, options);
    PPtrRemapTransfer transfer(functor, true, options);
    object.VirtualTransfer(transfer);
}

void CollectPPtrReferencesRecursive(Object& object, std::set<Object*>& collected)
{
    // A work list rather than recursion: chains of references may be very long.
    std::vector<Object*> pending;
    // Objects already in the set on entry are not queued when met, so what they reference is not
    // followed from there.
    collected.insert(&object);
    pending.push_back(&object);
    StrongReferenceCollector collector(collected, pending);
    while (!pending.empty())
    {
        // Copied out and popped before the transfer, because the collector pushes onto this same
        // vector and may reallocate it.
        Object* next = pending.back();
        pending.pop_back();
        PPtrRemapTransfer transfer(collector, false);
        next->VirtualTransfer(transfer);
    }
}

void BuildTypeTree(Object& object, TypeTree& tree, std::uint32_t options)
{
    tree.Clear();
    const ClassRecord* record = FindClassRecord(object.GetClassID());
    // An unknown class gets size 0: the tree is still built, but no field passes the range test
    // and byte offsets stay -1.
    const std::int64_t size = record != nullptr ? record->size : 0;
    TypeTreeBuilder builder(tree, options, &object, size);
    object.VirtualTransfer(builder);
}
