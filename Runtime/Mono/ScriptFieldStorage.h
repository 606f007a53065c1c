#pragma once
// Where the walkers read and write script field values: the field's storage in the
// managed object, the elements of managed arrays, the item array and count of lists, and
// the objects that a walk creates for fields that are still null.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptFieldContext.h"
#include "Runtime/Mono/ScriptFieldSelection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

template <class T>
class AnimationCurveTpl;

// Plain values copied to and from the field's storage; nothing happens without an object.
void LoadScriptFieldBytes(MonoObject* object, MonoClassField* field, void* value, std::size_t size);
void StoreScriptFieldBytes(MonoObject* object, MonoClassField* field, const void* value, std::size_t size);

// Object references held by a field.
MonoObject* GetScriptFieldObject(MonoObject* object, MonoClassField* field);
void SetScriptFieldObject(MonoObject* object, MonoClassField* field, MonoObject* value);

// An enum value, widened to the stored 32 bits or narrowed back to the enum's size.
std::int32_t LoadScriptEnum(const void* storage, const ScriptFieldInfo& info);
void StoreScriptEnum(void* storage, const ScriptFieldInfo& info, std::int32_t value);

// The instance ID held by a script wrapper; 0 for null.
std::int32_t ScriptReferenceInstanceID(MonoObject* wrapper);
// The wrapper of the instance ID when it fits the field's declared class, else null.
MonoObject* ResolveScriptReference(std::int32_t instanceID, MonoClass* declaredClass);

// A new object of the class with its parameterless constructor run (an exception is
// logged and the object kept).
MonoObject* NewConstructedScriptObject(MonoClass* klass);

// The nested object of a serializable-class field: the field's value, or a new
// constructed object stored into the field when it is null. Without a container (the
// tree of an array's element class) a bare object stands in, constructor not run.
MonoObject* PrepareNestedScriptObject(MonoObject* container, const ScriptFieldInfo& info);

// The native curve that a curve field's managed object wraps (its first field). A null
// field first gets a new managed curve, constructor run; null without a container, or
// when the managed curve holds no native curve.
AnimationCurveTpl<float>* GetOrCreateScriptCurve(MonoObject* container, const ScriptFieldInfo& info);

// An array or list field: the managed array it holds and the count that goes with it.
class ScriptArraySlot
{
public:
    // A null list field gets a new empty list here (stored into the field by StoreList).
    ScriptArraySlot(MonoObject* container, const ScriptFieldInfo& info);

    MonoArray* GetArray() const;
    void SetArray(MonoArray* array);
    // The list's count (never beyond its item array), else the array's length.
    std::int32_t GetCount() const;
    void SetCount(std::int32_t count);
    // Gives the field a new array of the element class when it has none or its length
    // differs from the count; the list count becomes the count. False when no array of
    // that size could be made.
    bool Resize(std::int32_t count);
    // A list made for a null field goes into the field.
    void StoreList();

    const ScriptFieldInfo& Info() const { return m_Info; }
    bool HasContainer() const { return m_Container != nullptr; }
    std::size_t ElementStride() const { return m_Stride; }
    // The storage of element index of the current array.
    unsigned char* ElementStorage(std::int32_t index) const;

private:
    MonoObject* m_Container;
    const ScriptFieldInfo& m_Info;
    MonoObject* m_List = nullptr;
    bool m_ListIsNew = false;
    std::size_t m_Stride = 0;
};

// The element of an array of serializable class; a null element is replaced by a new
// constructed object stored into the array.
MonoObject* FetchScriptArrayElement(ScriptArraySlot& slot, std::int32_t index);
