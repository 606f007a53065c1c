/*
 * Implements the engine's base object and the registry of its classes. Static initialisers leave
 * hooks through RegisterClassCallbacks; RegisterAllClasses runs them to create one record per
 * class, then flattens the base chains into a bit matrix, so that a derived-from test is a single
 * bit read. Until that has run, every derived-from test answers false. Objects keep dirty,
 * persistent, hide and unload bits in one flag word and are tied to a script twin by a
 * garbage-collector handle, which can be strong or weak. InitializeAllClasses and
 * CleanupAllClasses run the remaining hooks, and cleanup drops the hook table but keeps the
 * records.
 */
#include "Runtime/BaseClasses/BaseObject.h"

#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ScriptRuntimeServices.h"
#include "Runtime/BaseClasses/StaticClassTable.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <map>
#include <string_view>

namespace
{
// Any hook may be null; an ID nobody registered has all three null.
struct ClassCallbacks
{
    ClassCallback registerClass;
    ClassCallback initialize;
    ClassCallback cleanup;
};

// Filled by static initialisers of other files, so it must exist before any of them
// runs: a constant-initialised pointer, the table made on first registration.
constinit std::vector<ClassCallbacks>* gClassCallbacks = nullptr;

struct ClassRegistry
{
    // Records never move once created: the maps key on views of their names.
    std::map<int, ClassRecord> records;
    // The keys view the strings inside `records`, so a record must not be erased or renamed while
    // its entries stand here.
    std::map<std::string_view, int> classNames;
    std::map<std::string_view, int> typeNames;
};

// Made on first use, so a registration does not depend on the order of static initialisation.
ClassRegistry& Registry()
{
    static ClassRegistry registry;
    return registry;
}

// Read by every derived-from test, so kept apart from the maps and constant-initialised.
constinit int gClassCount = 0;
constinit DynamicBitset gClassExists;
// One row of gClassCount bits per class ID; the bit at base + class * gClassCount says that class
// derives from base.
constinit DynamicBitset gDerivedFrom;

// Gives -1 for an unknown name, because 0 is a real answer: Object's own ID.
int ClassIDFromMap(const std::map<std::string_view, int>& map, std::string_view key)
{
    auto found = map.find(key);
    return found == map.end() ? -1 : found->second;
}
} // namespace

// Object

Object::Object(BaseAllocator* allocator, ObjectCreationMode mode)
    : m_Allocator(allocator), m_InstanceID(0), m_Flags(0), m_MonoHandle(0), m_MonoObject(nullptr)
{
    // In Unregistered mode the object keeps ID 0 and an empty flag word.
    if (mode == ObjectCreationMode::Registered || mode == ObjectCreationMode::RegisteredUnlocked)
    {
        const bool takeLock = mode == ObjectCreationMode::Registered;
        if (takeLock)
            EnterObjectLock();
        // The ID is set before the insertion, and both happen under one hold of the lock.
        // RegisteredUnlocked skips the locking because its caller already holds it.
        m_InstanceID = TakeNextRuntimeInstanceID();
        InsertIntoInstanceIDMapWhileConstructing(this);
        if (takeLock)
            LeaveObjectLock();
        // A fresh run-time object carries bit 1 of the dirty mark, not bit 0.
        m_Flags = 0x2;
    }
}

Object::~Object()
{
    // Removal comes before m_InstanceID is zeroed, while the object still carries the ID it was
    // mapped under.
    RemoveFromInstanceIDMap(this);
    if (m_MonoHandle != 0)
        DetachScriptTwin();
    m_InstanceID = 0;
}

// Does nothing here. An override may destroy the object, so callers must not rely on the pointer
// afterwards; AwakeClonedObjects sets its marks before this call for that reason.
void Object::AwakeAfterLoad(AwakeMode)
{
}

void Object::AwakeOnLoadThread()
{
}

void Object::CheckConsistency()
{
}

void Object::Reset()
{
}

void Object::ResetToContext()
{
}

// An empty string rather than null, so callers can build a std::string from it directly.
const char* Object::GetName() const
{
    return "";
}

void Object::SetName(const char*)
{
}

// Goes through the virtual SetHideFlags, so an override of that sees the change too.
void Object::ClearOwnershipAfterCopy()
{
    SetHideFlags(0);
}

bool Object::HoldsNoReferences() const
{
    return false;
}

// Each concrete class must return its own ID: cloning creates the copy from this value, and
// IsDerivedFrom tests with it.
int Object::GetClassID() const
{
    return kClassID;
}

void Object::SetHideFlags(int value)
{
    // Only the low four bits of the value are kept, and they land in bits 4 to 7. Flags 0x0A with
    // value 5 become 0x5A; a value of 0x13 is stored as 3.
    m_Flags = (m_Flags & ~kHideFlagsMask) | ((static_cast<std::uint32_t>(value) & 15u) << kHideFlagsShift);
}

bool Object::HasInstanceDependentLayout() const
{
    return false;
}

// The six overloads are empty because Object has no fields. CloneObjectImpl writes a source
// through BinaryWrite and reads the clone back through FastBinaryRead, so a class's overloads must
// agree on its fields and their order.
void Object::VirtualTransfer(PPtrRemapTransfer&)
{
}

void Object::VirtualTransfer(FastBinaryRead&)
{
}

void Object::VirtualTransfer(FastBinaryReadSwapped&)
{
}

void Object::VirtualTransfer(BinaryWrite&)
{
}

void Object::VirtualTransfer(SafeBinaryRead&)
{
}

void Object::VirtualTransfer(TypeTreeBuilder&)
{
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentFlag;
    else
        m_Flags &= ~kPersistentFlag;
}

void Object::SetUnloadMarks(int marks)
{
    // Keeps the low eight bits in bits 8 to 15: marks of 0x102 are stored as 0x02, that is 0x200
    // in the flag word.
    m_Flags = (m_Flags & ~kUnloadMarksMask) | ((static_cast<std::uint32_t>(marks) & 0xFFu) << kUnloadMarksShift);
}

bool Object::IsDerivedFrom(int classID) const
{
    return IsDerivedFromClassID(GetClassID(), classID);
}

const std::string& Object::GetClassName() const
{
    return ClassIDToString(GetClassID());
}

// A non-null twin gets a strong handle, and null releases whatever handle is held. Storing
// overwrites m_MonoHandle, so an earlier handle must be released first, as MakeMonoReferenceStrong
// does.
void Object::SetCachedMonoObject(ScriptWrapper* twin)
{
    ScriptRuntimeServices* runtime = GetScriptRuntimeServices();
    if (twin != nullptr)
    {
        if (runtime == nullptr)
            return;
        // The second argument pins the twin, so the raw pointer kept beside the handle stays valid
        // while the handle lives.
        m_MonoHandle = runtime->mono_gchandle_new(twin, true);
        m_MonoObject = twin;
    }
    else if (m_MonoHandle != 0)
    {
        DetachScriptTwin();
    }
}

void Object::DetachScriptTwin()
{
    ScriptRuntimeServices* runtime = GetScriptRuntimeServices();
    // After MakeMonoReferenceWeak only the weak handle is held: there is no twin to clear.
    if (m_MonoObject != nullptr && runtime != nullptr)
        runtime->SetScriptWrapperCachedPtr(m_MonoObject, nullptr);
    // Freed only after the twin's back pointer is cleared, since the strong handle is what keeps
    // the twin alive for that write. Without a runtime the fields are just zeroed.
    if (runtime != nullptr)
        runtime->mono_gchandle_free(m_MonoHandle);
    m_MonoHandle = 0;
    m_MonoObject = nullptr;
}

// Afterwards GetCachedMonoObject gives null while GetScriptHandle still gives a handle, now a weak
// one.
void Object::MakeMonoReferenceWeak()
{
    ScriptRuntimeServices* runtime = GetScriptRuntimeServices();
    if (m_MonoHandle == 0 || runtime == nullptr)
        return;
    ScriptWrapper* target = runtime->mono_gchandle_get_target(m_MonoHandle);
    // Made before the detach, while the strong handle still protects the target.
    const std::uint32_t weakHandle = runtime->mono_gchandle_new_weakref(target, true);
    DetachScriptTwin();
    m_MonoHandle = weakHandle;
}

// True when the twin was still alive and is held strongly again. False leaves a changed state if
// the twin was collected: the weak handle is freed and no handle remains.
bool Object::MakeMonoReferenceStrong()
{
    ScriptRuntimeServices* runtime = GetScriptRuntimeServices();
    if (m_MonoHandle == 0 || runtime == nullptr)
        return false;
    // The target must be fetched before the handle is freed, as the handle is the only way to it.
    ScriptWrapper* target = runtime->mono_gchandle_get_target(m_MonoHandle);
    runtime->mono_gchandle_free(m_MonoHandle);
    m_MonoHandle = 0;
    if (target == nullptr)
        return false;
    SetCachedMonoObject(target);
    return true;
}

bool Object::IsDerivedFromClassID(int classID, int baseClassID)
{
    // Class IDs may come from data: anything outside the table is "not derived".
    if (classID < 0 || baseClassID < 0 || classID >= gClassCount || baseClassID >= gClassCount)
        return false;
    // Widened before multiplying, so a large class count cannot overflow int.
    return gDerivedFrom.Test(static_cast<std::size_t>(baseClassID) +
                             static_cast<std::size_t>(classID) * static_cast<std::size_t>(gClassCount));
}

// No record has ID -1, so the base pointer ends up null and ancestor walks stop at Object.
void Object::RegisterClass()
{
    RegisterClassRecord(kClassID, -1, GetClassStringStatic(), GetTypeNameStatic(), static_cast<int>(sizeof(Object)),
                        nullptr, true);
}

// Class registry

void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize, ClassCallback cleanup)
{
    if (gClassCallbacks == nullptr)
        gClassCallbacks = new std::vector<ClassCallbacks>();
    std::vector<ClassCallbacks>& table = *gClassCallbacks;
    // The table is indexed by class ID and grows to fit the highest one; gaps hold null hooks.
    if (static_cast<std::size_t>(classID) >= table.size())
        table.resize(static_cast<std::size_t>(classID) + 1, ClassCallbacks{nullptr, nullptr, nullptr});

    ClassCallbacks& entry = table[static_cast<std::size_t>(classID)];
    if (entry.registerClass != nullptr || entry.initialize != nullptr || entry.cleanup != nullptr)
    {
        const std::string message =
            FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID);
        QUARN_REPORT(message, kLogModeFatal, 895, nullptr);
    }
    entry = ClassCallbacks{registerClass, initialize, cleanup};
}

// The first registration of an ID wins, and later calls return that record unchanged. A base must
// be registered before the classes derived from it, or their base pointer stays null.
const ClassRecord* RegisterClassRecord(int classID, int baseClassID, const char* name, const char* typeName, int size,
                                       ObjectFactory factory, bool isAbstract)
{
    ClassRegistry& registry = Registry();
    auto existing = registry.records.find(classID);
    if (existing != registry.records.end())
        return &existing->second;

    auto base = registry.records.find(baseClassID);
    const ClassRecord* baseRecord = base == registry.records.end() ? nullptr : &base->second;
    ClassRecord& record = registry.records
                              .emplace(classID, ClassRecord{baseRecord, factory, classID, name, typeName, size,
                                                            isAbstract})
                              .first->second;
    // emplace keeps an existing entry, so if two classes share a name, the one registered first is
    // found.
    registry.classNames.emplace(record.className, classID);
    registry.typeNames.emplace(record.typeName, classID);
    return &record;
}

void RegisterAllClasses()
{
    // Links the table of engine classes, whose static initialiser stored their hooks.
    LinkStaticClassTable();
    if (gClassCallbacks == nullptr)
        return;
    // Object is in no static table: the registry records it itself.
    Object::RegisterClass();
    // Walked by index, with the size read afresh each turn, so the loop still holds if a hook
    // makes the table grow.
    for (std::size_t i = 0; i < gClassCallbacks->size(); ++i)
    {
        if (ClassCallback hook = (*gClassCallbacks)[i].registerClass)
            hook();
    }

    ClassRegistry& registry = Registry();
    // The map is ordered, so its last key is the highest ID. Gaps count too: IDs 0, 2 and 4 give a
    // count of 5.
    gClassCount = registry.records.empty() ? 0 : registry.records.rbegin()->first + 1;
    const std::size_t count = static_cast<std::size_t>(gClassCount);
    gDerivedFrom.Resize(0);
    gDerivedFrom.Resize(count * count, false);
    gClassExists.Resize(0);
    gClassExists.Resize(count, false);

    for (const auto& [classID, record] : registry.records)
    {
        if (classID < 0)
            continue;
        gClassExists.Set(static_cast<std::size_t>(classID));
        // Starts at the class itself, so each class counts as derived from itself. With a count of
        // 5 and class 4 based on 2 based on 0, bits 24, 22 and 20 are set.
        for (const ClassRecord* ancestor = &record; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (ancestor->classID >= 0)
                gDerivedFrom.Set(static_cast<std::size_t>(ancestor->classID) +
                                 static_cast<std::size_t>(classID) * count);
        }
    }
}

// Hooks run in ascending class ID, not in base-to-derived order.
void InitializeAllClasses()
{
    if (gClassCallbacks == nullptr)
        return;
    for (std::size_t i = 0; i < gClassCallbacks->size(); ++i)
    {
        if (ClassCallback hook = (*gClassCallbacks)[i].initialize)
            hook();
    }
}

// Also ascending, not the reverse of initialisation.
void CleanupAllClasses()
{
    if (gClassCallbacks == nullptr)
        return;
    for (std::size_t i = 0; i < gClassCallbacks->size(); ++i)
    {
        if (ClassCallback hook = (*gClassCallbacks)[i].cleanup)
            hook();
    }
    // With the table gone, later calls of the three all-classes functions run no hooks. The class
    // records stay, so look-ups by ID or name still work.
    delete gClassCallbacks;
    gClassCallbacks = nullptr;
}

// Null for an unknown ID. The pointer stays good, because records are never erased.
const ClassRecord* FindClassRecord(int classID)
{
    ClassRegistry& registry = Registry();
    auto found = registry.records.find(classID);
    return found == registry.records.end() ? nullptr : &found->second;
}

// 0 stands both for "the base is Object" and for "no base or unknown class"; callers that must
// tell them apart need FindClassRecord.
int GetBaseClassID(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr && record->base != nullptr ? record->base->classID : 0;
}

// The name must not be null, since a string_view is built from it.
int ClassIDFromName(const char* name)
{
    return ClassIDFromMap(Registry().classNames, name);
}

int ClassIDFromName(const std::string& name)
{
    return ClassIDFromMap(Registry().classNames, name);
}

int ClassIDFromTypeName(const char* typeName)
{
    return ClassIDFromMap(Registry().typeNames, typeName);
}

int ClassIDFromTypeName(const std::string& typeName)
{
    return ClassIDFromMap(Registry().typeNames, typeName);
}

// The reference stays valid: it is either the record's own string or the shared empty one for
// unknown IDs.
const std::string& ClassIDToString(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    if (record != nullptr)
        return record->className;
    static const std::string empty;
    return empty;
}

// Appends to `out` without clearing it, in ascending ID order, and includes the class itself
// unless it is abstract and abstract classes are left out. It relies on the matrix, so it finds
// nothing before RegisterAllClasses.
void FindAllDerivedClasses(int classID, std::vector<int>& out, bool onlyNonAbstract)
{
    for (const auto& [id, record] : Registry().records)
    {
        if (onlyNonAbstract && record.isAbstract)
            continue;
        if (Object::IsDerivedFromClassID(id, classID))
            out.push_back(id);
    }
}
