/*
 * Moves values between native code and the fields of managed script objects. Plain values are
 * copied as bytes at the field's offset, while object references held by fields go through Mono's
 * field accessors. ScriptArraySlot gives arrays and List<T> fields one interface, by reaching
 * either the field itself or the list's item array behind it. A list created for a null field
 * stays outside the container until StoreList is called. Element pointers belong to the array of
 * the moment, so they must be fetched again after Resize or SetArray.
 */
#include "Runtime/Mono/ScriptFieldStorage.h"

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingValues.h"

#include <algorithm>
#include <cstring>

namespace
{
unsigned char* FieldStorage(MonoObject* object, MonoClassField* field)
{
    return reinterpret_cast<unsigned char*>(object) + mono_field_get_offset(field);
}
} // namespace

// Without an object, value keeps what the caller put into it, so a caller that goes on to use it
// must set it first.
void LoadScriptFieldBytes(MonoObject* object, MonoClassField* field, void* value, std::size_t size)
{
    if (object != nullptr)
        std::memcpy(value, FieldStorage(object, field), size);
}

void StoreScriptFieldBytes(MonoObject* object, MonoClassField* field, const void* value, std::size_t size)
{
    if (object != nullptr)
        std::memcpy(FieldStorage(object, field), value, size);
}

MonoObject* GetScriptFieldObject(MonoObject* object, MonoClassField* field)
{
    MonoObject* value = nullptr;
    if (object != nullptr)
        mono_field_get_value(object, field, &value);
    return value;
}

// For a reference field Mono's setter takes the object pointer itself, whereas the getter above
// fills a pointer passed by address. Storing through Mono rather than by memcpy also keeps the
// garbage collector informed of the new reference.
void SetScriptFieldObject(MonoObject* object, MonoClassField* field, MonoObject* value)
{
    if (object != nullptr)
        mono_field_set_value(object, field, value);
}

std::int32_t LoadScriptEnum(const void* storage, const ScriptFieldInfo& info)
{
    switch (info.enumSize)
    {
        case 1:
        {
            std::uint8_t value;
            std::memcpy(&value, storage, 1);
            // The byte is read unsigned and cast only for signed enums, so that widening extends
            // the sign: 0xFE gives -2 when signed and 254 when not.
            return info.enumSigned ? static_cast<std::int8_t>(value) : value;
        }
        case 2:
        {
            std::uint16_t value;
            std::memcpy(&value, storage, 2);
            return info.enumSigned ? static_cast<std::int16_t>(value) : value;
        }
        case 8:
        {
            std::uint64_t value;
            std::memcpy(&value, storage, 8);
            // Only the low 32 bits are kept, so 0x100000005 loads as 5 and does not survive a
            // round trip.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        }
        default:
        {
            std::int32_t value;
            std::memcpy(&value, storage, 4);
            return value;
        }
    }
}

void StoreScriptEnum(void* storage, const ScriptFieldInfo& info, std::int32_t value)
{
    switch (info.enumSize)
    {
        case 1:
        {
            // Narrowing keeps the low bits: a stored 300 becomes 44 in a one-byte enum, while -1
            // becomes 0xFF and loads as -1 again if the enum is signed.
            const std::uint8_t narrow = static_cast<std::uint8_t>(value);
            std::memcpy(storage, &narrow, 1);
            break;
        }
        case 2:
        {
            const std::uint16_t narrow = static_cast<std::uint16_t>(value);
            std::memcpy(storage, &narrow, 2);
            break;
        }
        case 8:
        {
            // The stored 32 bits widen as the enum's own sign says.
            const std::int64_t wide = info.enumSigned ? static_cast<std::int64_t>(value)
                                                      : static_cast<std::int64_t>(static_cast<std::uint32_t>(value));
            std::memcpy(storage, &wide, 8);
            break;
        }
        default: std::memcpy(storage, &value, 4); break;
    }
}

std::int32_t ScriptReferenceInstanceID(MonoObject* wrapper)
{
    return wrapper != nullptr ? GetScriptWrapperInstanceID(wrapper) : 0;
}

// An unsuitable wrapper becomes null, as managed code would otherwise use an object of another
// class through the field's declared type. A null wrapper passes the test and is returned as null.
MonoObject* ResolveScriptReference(std::int32_t instanceID, MonoClass* declaredClass)
{
    MonoObject* wrapper = GetScriptWrapperForInstanceID(instanceID);
    return ScriptObjectFitsClass(wrapper, declaredClass) ? wrapper : nullptr;
}

MonoObject* NewConstructedScriptObject(MonoClass* klass)
{
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        RunDefaultConstructorLogged(object);
    return object;
}

// An object already in the field is reused as it is, without running its constructor again. The
// result is null when no object could be made.
MonoObject* PrepareNestedScriptObject(MonoObject* container, const ScriptFieldInfo& info)
{
    if (container == nullptr)
        return mono_object_new(mono_domain_get(), info.valueClass);
    MonoObject* nested = GetScriptFieldObject(container, info.field);
    if (nested == nullptr)
    {
        nested = NewConstructedScriptObject(info.valueClass);
        SetScriptFieldObject(container, info.field, nested);
    }
    return nested;
}

AnimationCurve* GetOrCreateScriptCurve(MonoObject* container, const ScriptFieldInfo& info)
{
    if (container == nullptr)
        return nullptr;
    MonoObject* managed = GetScriptFieldObject(container, info.field);
    if (managed == nullptr)
    {
        managed = NewConstructedScriptObject(info.valueClass);
        if (managed == nullptr)
            return nullptr;
        SetScriptFieldObject(container, info.field, managed);
    }
    return ReadFirstField<AnimationCurve*>(managed);
}

// The slot keeps a reference to info, not a copy, so info must outlive it. Without a container no
// list is looked up or made, and the slot then has no array and a count of 0.
ScriptArraySlot::ScriptArraySlot(MonoObject* container, const ScriptFieldInfo& info)
    : m_Container(container), m_Info(info)
{
    const std::int32_t stride = mono_class_array_element_size(info.valueClass);
    m_Stride = stride > 0 ? static_cast<std::size_t>(stride) : 0;
    if (info.listClass != nullptr && container != nullptr)
    {
        m_List = GetScriptFieldObject(container, info.field);
        if (m_List == nullptr)
        {
            m_List = NewConstructedScriptObject(info.listClass);
            m_ListIsNew = true;
        }
    }
}

// GetScriptFieldObject answers null for a null object, so a missing list or container simply shows
// up as a null array.
MonoArray* ScriptArraySlot::GetArray() const
{
    if (m_Info.listClass != nullptr)
        return reinterpret_cast<MonoArray*>(GetScriptFieldObject(m_List, m_Info.listItems));
    return reinterpret_cast<MonoArray*>(GetScriptFieldObject(m_Container, m_Info.field));
}

void ScriptArraySlot::SetArray(MonoArray* array)
{
    if (m_Info.listClass != nullptr)
        SetScriptFieldObject(m_List, m_Info.listItems, reinterpret_cast<MonoObject*>(array));
    else
        SetScriptFieldObject(m_Container, m_Info.field, reinterpret_cast<MonoObject*>(array));
}

std::int32_t ScriptArraySlot::GetCount() const
{
    const std::uint32_t length = ScriptArrayLength(GetArray());
    if (m_Info.listClass == nullptr)
        return static_cast<std::int32_t>(std::min<std::uint32_t>(length, INT32_MAX));
    if (m_List == nullptr)
        return 0;
    std::int32_t count = 0;
    mono_field_get_value(m_List, m_Info.listCount, &count);
    // A list often has spare room: count 3 with an item array of 4 gives 3. A count of 10 over the
    // same array is cut to 4, and a negative one to 0, which keeps indexes below the count inside
    // the array.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, length));
}

// Mono takes a plain value by address here. For an array field this does nothing, since the
// array's length is its count.
void ScriptArraySlot::SetCount(std::int32_t count)
{
    if (m_Info.listClass != nullptr && m_List != nullptr)
        mono_field_set_value(m_List, m_Info.listCount, &count);
}

bool ScriptArraySlot::Resize(std::int32_t count)
{
    if (count < 0 || (m_Container == nullptr && m_List == nullptr))
        return false;
    MonoArray* array = GetArray();
    // The array's length is compared, not the list's count: a list with 3 items in an array of 4,
    // resized to 3, gets a new array of 3. Old elements are not carried over; if the length
    // already matches, the array and its contents stay.
    if (array == nullptr || ScriptArrayLengthUnchecked(array) != static_cast<std::uint32_t>(count))
    {
        array = NewScriptArray(m_Info.valueClass, static_cast<std::size_t>(count));
        if (array == nullptr)
            return false;
        SetArray(array);
    }
    // Needed even when the array was kept: a list with count 3 and an array of 4, resized to 4,
    // still has to have its count raised.
    SetCount(count);
    return true;
}

// A list that was already in the field needs no store. Clearing the flag makes a second call do
// nothing.
void ScriptArraySlot::StoreList()
{
    if (m_ListIsNew && m_Container != nullptr)
        SetScriptFieldObject(m_Container, m_Info.field, m_List);
    m_ListIsNew = false;
}

// The array is looked up on each call, so the result follows a replaced array. The index is not
// checked: an array must exist and index must lie within its length. With a stride of 12, element
// 3 starts 36 bytes into the elements.
unsigned char* ScriptArraySlot::ElementStorage(std::int32_t index) const
{
    return ScriptArrayElements<unsigned char>(GetArray()) + static_cast<std::size_t>(index) * m_Stride;
}

// Fits only arrays whose elements are objects, because the element's storage is read as an object
// pointer. The index must lie within the array, as for ElementStorage; the result is null if the
// new object could not be made.
MonoObject* FetchScriptArrayElement(ScriptArraySlot& slot, std::int32_t index)
{
    MonoObject** element = reinterpret_cast<MonoObject**>(slot.ElementStorage(index));
    if (*element == nullptr)
        *element = NewConstructedScriptObject(slot.Info().valueClass);
    return *element;
}
