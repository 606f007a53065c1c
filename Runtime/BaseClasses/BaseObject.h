#pragma once
// The base of every engine object, the class registry that maps class IDs to names,
// bases and factories, and the instance-ID map that names every live object.

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectRecordPool.h"
#include "Runtime/Utilities/BaseAllocator.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

class ScriptWrapper;

// Transfer back-ends; each class runs its one transfer routine against all of them.
class PPtrRemapTransfer;
class FastBinaryRead;
class FastBinaryReadSwapped;
class BinaryWrite;
class SafeBinaryRead;
class TypeTreeBuilder;

enum class ObjectCreationMode : int
{
    // Takes the object lock, gives the object the next run-time ID and maps it.
    Registered = 0,
    // ID 0 and not mapped: objects made on the loading thread, registered later.
    Unregistered = 1,
    // As Registered, for callers that already hold the object lock.
    RegisteredUnlocked = 2,
};

// A bit set telling an object how it came to be, given to Object::AwakeAfterLoad.
enum class AwakeMode : int
{
    None = 0,
    FromFile = 1,
    // Always together with FromFile: read on the loading thread, awoken on the main thread.
    OnLoadThread = 2,
    Instantiated = 4,
};

constexpr AwakeMode operator|(AwakeMode a, AwakeMode b)
{
    return static_cast<AwakeMode>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasAwakeMode(AwakeMode mode, AwakeMode bit)
{
    return (static_cast<int>(mode) & static_cast<int>(bit)) != 0;
}

class Object;
typedef Object* (*ObjectFactory)(BaseAllocator* allocator, ObjectCreationMode mode);
typedef void (*ClassCallback)();

struct ClassRecord
{
    const ClassRecord* base;
    ObjectFactory factory;
    int classID;
    std::string className;
    std::string typeName;
    int size;
    bool isAbstract;
};

class Object
{
public:
    static constexpr int kClassID = 0;
    static int GetClassIDStatic() { return kClassID; }
    static const char* GetClassStringStatic() { return "Object"; }
    static const char* GetTypeNameStatic() { return "Object*"; }
    // Registers Object itself: base -1, no factory, abstract.
    static void RegisterClass();

    // Flag-word layout.
    static constexpr std::uint32_t kDirtyMask = 0x3;
    static constexpr std::uint32_t kPersistentFlag = 0x8;
    static constexpr int kHideFlagsShift = 4;
    static constexpr std::uint32_t kHideFlagsMask = 0xF0;
    static constexpr int kUnloadMarksShift = 8;
    static constexpr std::uint32_t kUnloadMarksMask = 0xFF00;

    Object(BaseAllocator* allocator, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual ~Object();
    virtual void AwakeAfterLoad(AwakeMode mode);
    virtual void AwakeOnLoadThread();
    virtual void CheckConsistency();
    virtual void Reset();
    virtual void ResetToContext();
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    virtual void ClearOwnershipAfterCopy();
    virtual bool HoldsNoReferences() const;
    virtual int GetClassID() const;
    virtual void SetHideFlags(int value);
    virtual bool HasInstanceDependentLayout() const;
    virtual void VirtualTransfer(PPtrRemapTransfer& transfer);
    virtual void VirtualTransfer(FastBinaryRead& transfer);
    virtual void VirtualTransfer(FastBinaryReadSwapped& transfer);
    virtual void VirtualTransfer(BinaryWrite& transfer);
    virtual void VirtualTransfer(SafeBinaryRead& transfer);
    virtual void VirtualTransfer(TypeTreeBuilder& transfer);

    // The end of every class's chain of transfer routines: Object has no fields.
    template <class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    void SetDirty() { m_Flags |= kDirtyMask; }

    std::int32_t GetInstanceID() const { return m_InstanceID; }
    BaseAllocator* GetAllocator() const { return m_Allocator; }
    std::uint32_t GetFlagWord() const { return m_Flags; }
    // Clears the dirty bits given (the persistent manager clears bit 1 after an awake).
    void ClearDirtyBits(std::uint32_t bits) { m_Flags &= ~(bits & kDirtyMask); }

    bool IsPersistent() const { return (m_Flags & kPersistentFlag) != 0; }
    void SetIsPersistent(bool persistent);

    int GetHideFlags() const { return static_cast<int>((m_Flags >> kHideFlagsShift) & 15u); }

    // Owned by the unloading of unreferenced assets.
    int GetUnloadMarks() const { return static_cast<int>((m_Flags & kUnloadMarksMask) >> kUnloadMarksShift); }
    void SetUnloadMarks(int marks);

    bool IsDerivedFrom(int classID) const;
    const std::string& GetClassName() const;

    ScriptWrapper* GetCachedMonoObject() const { return m_MonoObject; }
    std::uint32_t GetScriptHandle() const { return m_MonoHandle; }
    void SetCachedMonoObject(ScriptWrapper* twin);
    void MakeMonoReferenceWeak();
    bool MakeMonoReferenceStrong();

    static bool IsDerivedFromClassID(int classID, int baseClassID);
    // Both walk the instance-ID map in ascending ID without the object lock (main thread).
    static int FindAllDerivedObjects(int classID, std::vector<std::int32_t>* out);
    static int FindAllDerivedObjectPointers(int classID, std::vector<Object*>* out);
    // The same in no particular order, for walks whose result does not depend on it: it
    // spares sorting every live object.
    static int FindAllDerivedObjectPointersUnordered(int classID, std::vector<Object*>* out);

private:
    friend Object* CreateObjectOfClass(int, std::int32_t, BaseAllocator*, ObjectCreationMode);
    friend void AllocateInstanceID(Object*);
    void SetInstanceID(std::int32_t instanceID) { m_InstanceID = instanceID; }
    void DetachScriptTwin();

    BaseAllocator* m_Allocator;
    std::int32_t m_InstanceID;
    std::uint32_t m_Flags;
    std::uint32_t m_MonoHandle;
    ScriptWrapper* m_MonoObject;
};

// The factory of a concrete class: memory from the allocator, then the class's
// constructor with the allocator and the creation mode.
template <class T>
Object* ProduceObject(BaseAllocator* allocator, ObjectCreationMode mode)
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "allocators give max_align_t alignment");
    // The default allocator's records lie in the record pools; the object still reports
    // the default allocator, which every other block of it comes from.
    void* memory = allocator == &GetDefaultAllocator() ? AllocateObjectRecord(sizeof(T)) : allocator->Allocate(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(allocator, mode);
}

// Class registry. Hooks are stored at static initialisation; RegisterAllClasses fixes
// the class count and the derived-from matrix.
void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize, ClassCallback cleanup);
const ClassRecord* RegisterClassRecord(int classID, int baseClassID, const char* name, const char* typeName, int size,
                                       ObjectFactory factory, bool isAbstract);
void RegisterAllClasses();
void InitializeAllClasses();
void CleanupAllClasses();
const ClassRecord* FindClassRecord(int classID);
int GetBaseClassID(int classID);
int ClassIDFromName(const char* name);
int ClassIDFromName(const std::string& name);
int ClassIDFromTypeName(const char* typeName);
int ClassIDFromTypeName(const std::string& typeName);
const std::string& ClassIDToString(int classID);
void FindAllDerivedClasses(int classID, std::vector<int>& out, bool onlyNonAbstract);

// Instance IDs and the object lock.
void EnterObjectLock();
void LeaveObjectLock();
void AllocateInstanceID(Object* object);
void InsertObjectIntoIDMapLocked(Object* object);
void InsertObjectIntoIDMap(Object* object);
void ReserveInstanceIDRange();
void ClearIDsOfLoadedObjects(std::int32_t* ids, int count);
bool IsObjectAvailable(std::int32_t instanceID);

// Creation and destruction.
Object* CreateObjectOfClass(int classID, std::int32_t instanceID, BaseAllocator* allocator, ObjectCreationMode mode);
void DestroySingleObject(Object* object);
void DestroySingleObjectUnlocked(Object* object);
void DeleteObjectWithAllocator(Object* object);
void UnloadObject(std::int32_t instanceID);

// Raised while physics trigger and contact callbacks run; scripts may not destroy
// objects immediately then.
void SetImmediateDestroyDisallowed(bool disallowed);
bool IsImmediateDestroyDisallowed();
