/*
 * Moves the serialized fields of a managed object between that object and one transfer back-end,
 * chosen at compile time. Walk climbs to the most basic class, selects the fields of each level
 * and sends each field to a single-value or an array routine picked by its kind. The usual pattern
 * there is to load the managed value unless a fast reader is at work, hand it to the transfer, and
 * store it back when reading. Nested classes re-enter Walk with a derived context. The order of
 * the transfer calls is the stored layout, so the back-end branches have to agree on it.
 */
#pragma once
// The one walk over a script object's serialized fields, instantiated once per transfer
// back-end. Every back-end visits the same fields in the same order; they differ in
// whether values are taken from the object (writing, the tree, the safe reader's
// defaults), stored into it (the readers) or only references are visited (remapping).
// Only the source files that instantiate the walk include this header.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptFieldContext.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptFieldStorage.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// An array of bytes or bools: the bytes, then alignment to 4 inside the array's node.
struct ScriptByteArray
{
    std::vector<std::uint8_t> bytes;

    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The alignment comes after the elements and within this type's own Transfer, so it
        // belongs to the array's layout and not to the field that follows. Five bytes starting on
        // a multiple of 4 are followed by three bytes of padding.
        transfer.TransferArray(bytes, "Array", 0);
        transfer.Align();
    }
};

// One element of an array of engine-object references, as the instance ID it names. The
// type name accepts a stored reference to any class.
struct ScriptReferenceID
{
    std::int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<$>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

// The fewest bytes an element of the context's class takes in a stream, from its tree.
std::int64_t MinimumScriptElementBytes(const ScriptFieldContext& element);

template <class Transfer>
class ScriptFieldWalker
{
    // These constants drive "if constexpr", which drops the branches of other back-ends before
    // they are instantiated. That is what lets one routine call functions that only a single
    // back-end has, so an ordinary "if" in their place may fail to compile.
    static constexpr bool kTree = std::is_same_v<Transfer, TypeTreeBuilder>;
    static constexpr bool kWrite = std::is_same_v<Transfer, BinaryWrite>;
    static constexpr bool kFast =
        std::is_same_v<Transfer, FastBinaryRead> || std::is_same_v<Transfer, FastBinaryReadSwapped>;
    static constexpr bool kSafe = std::is_same_v<Transfer, SafeBinaryRead>;
    static constexpr bool kRemap = std::is_same_v<Transfer, PPtrRemapTransfer>;
    // Remapping is not counted as reading although it can also store into the object: it does so
    // only for references, and only when the transfer asks for it at run time.
    static constexpr bool kReading = kFast || kSafe;

public:
    explicit ScriptFieldWalker(Transfer& transfer) : m_Transfer(transfer) {}

    // Base classes first, the most basic one first; then the level's own fields.
    void Walk(const ScriptFieldContext& context)
    {
        // A null object is not refused here, because the tree walk over an array's element class
        // has a class but no instance. The cache is dereferenced further down and so must be
        // present.
        if (context.klass == nullptr || context.classCache == nullptr)
            return;
        if (MonoClass* parent = ScriptFieldParentClass(context))
        {
            // The copy keeps the object and the depth, since a base class is part of the same
            // instance and not a nested one. The non-public setting is looked up again for the
            // parent, so a derived class does not impose its own on inherited fields.
            ScriptFieldContext base = context;
            base.klass = parent;
            base.serializeNonPublic = HasSerializePrivateVariables(parent, *context.classCache);
            // The recursion comes before this level's selection: for C deriving from B deriving
            // from A, the stream holds the fields of A, then B, then C. Moving it below the loop
            // would change the stored layout.
            Walk(base);
        }
        std::vector<ScriptFieldInfo> fields;
        SelectScriptFields(context, fields);
        for (const ScriptFieldInfo& info : fields)
        {
            if (info.isArray)
                TransferArrayField(context, info);
            else
                TransferSingleField(context, info);
        }
    }

private:
    void TransferSingleField(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        switch (info.kind)
        {
            case ScriptFieldKind::Bool: TransferByte(context, info, true); break;
            case ScriptFieldKind::Byte: TransferByte(context, info, false); break;
            case ScriptFieldKind::Int: TransferPlain<std::int32_t>(context, info); break;
            case ScriptFieldKind::Enum: TransferEnum(context, info); break;
            case ScriptFieldKind::Float: TransferPlain<float>(context, info); break;
            case ScriptFieldKind::Double: TransferPlain<double>(context, info); break;
            case ScriptFieldKind::String: TransferString(context, info); break;
            case ScriptFieldKind::Vector2: TransferPlain<Vector2f>(context, info); break;
            case ScriptFieldKind::Vector3: TransferPlain<Vector3f>(context, info); break;
            case ScriptFieldKind::Vector4: TransferPlain<Vector4f>(context, info); break;
            case ScriptFieldKind::Rect: TransferPlain<Rectf>(context, info); break;
            case ScriptFieldKind::Quaternion: TransferPlain<Quaternionf>(context, info); break;
            case ScriptFieldKind::Matrix4x4: TransferPlain<Matrix4x4f>(context, info); break;
            case ScriptFieldKind::Color: TransferPlain<ColorRGBAf>(context, info); break;
            case ScriptFieldKind::LayerMask: TransferPlain<BitField>(context, info); break;
            case ScriptFieldKind::Reference: TransferReference(context, info); break;
            case ScriptFieldKind::Nested: TransferNested(context, info); break;
            case ScriptFieldKind::Curve: TransferCurve(context, info); break;
        }
    }

    // Values whose managed storage has the engine type's layout.
    template <class V>
    void TransferPlain(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        if constexpr (!kRemap)
        {
            // The value is copied as raw bytes in both directions, which is only defined for
            // trivially copyable types.
            static_assert(std::is_trivially_copyable_v<V>);
            V value{};
            // A fast reader takes the value from the stream, so loading the old one would be
            // wasted. The safe reader does load it: when the stored data lacks the field, the
            // value written back below is then the one the object already had.
            if constexpr (!kFast)
                LoadScriptFieldBytes(context.object, info.field, &value, sizeof(V));
            m_Transfer.Transfer(value, info.name, kScriptFieldFlags);
            if constexpr (kReading)
                StoreScriptFieldBytes(context.object, info.field, &value, sizeof(V));
        }
    }

    void TransferByte(const ScriptFieldContext& context, const ScriptFieldInfo& info, bool isBool)
    {
        if constexpr (!kRemap)
        {
            std::uint8_t value = 0;
            if constexpr (!kFast)
                LoadScriptFieldBytes(context.object, info.field, &value, 1);
            m_Transfer.Transfer(value, info.name, kScriptByteFieldFlags);
            // The padding follows the single byte in every back-end that gets here, so a bool or
            // byte field at a multiple of 4 takes up 4 bytes. Leaving it out for one back-end
            // would shift everything after the field.
            m_Transfer.Align();
            if constexpr (kReading)
            {
                // Any nonzero stored byte becomes 1, so a stored 2 reaches the managed bool as 1.
                // Byte fields keep their value, and writing passes the loaded byte on unchanged.
                if (isBool)
                    value = value != 0 ? 1 : 0;
                StoreScriptFieldBytes(context.object, info.field, &value, 1);
            }
        }
    }

    void TransferEnum(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        if constexpr (!kRemap)
        {
            // Holds the enum in its managed width. The enumSize bytes are copied into and out of
            // this buffer, so enumSize must not exceed 8.
            unsigned char storage[8] = {};
            std::int32_t value = 0;
            if constexpr (!kFast)
            {
                LoadScriptFieldBytes(context.object, info.field, storage, static_cast<std::size_t>(info.enumSize));
                value = LoadScriptEnum(storage, info);
            }
            // The stream carries a 32-bit integer whatever the enum's managed width is: an enum
            // based on a byte is widened from 1 byte to 4 here and narrowed again on reading.
            m_Transfer.Transfer(value, info.name, kScriptFieldFlags);
            if constexpr (kReading)
            {
                StoreScriptEnum(storage, info, value);
                // Only enumSize bytes are copied back, so a one-byte enum does not overwrite the
                // fields next to it in the object.
                StoreScriptFieldBytes(context.object, info.field, storage, static_cast<std::size_t>(info.enumSize));
            }
        }
    }

    void TransferString(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        if constexpr (!kRemap)
        {
            std::string text;
            if constexpr (!kFast)
                text = ScriptStringToStdString(
                    reinterpret_cast<MonoString*>(GetScriptFieldObject(context.object, info.field)));
            if constexpr (kTree)
            {
                // A script string's "Array" node is marked 1, unlike the engine's own strings.
                m_Transfer.BeginField(info.name, "string", &text, kScriptFieldFlags);
                m_Transfer.TransferArray(text, "Array", 1);
                m_Transfer.Align();
                m_Transfer.EndField();
            }
            else
                m_Transfer.Transfer(text, info.name, kScriptFieldFlags);
            // The field holds an object reference, not characters, so the text is turned into a
            // managed string first. This happens on every read, whether or not the safe reader
            // found the field in the stored data.
            if constexpr (kReading)
                SetScriptFieldObject(context.object, info.field,
                                     reinterpret_cast<MonoObject*>(StdStringToScriptString(text)));
        }
    }

    void TransferReference(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        // The current ID is fetched for every back-end, the fast readers included. It is the value
        // to write, the ID to remap, and what the safe reader starts from.
        std::int32_t instanceID = ScriptReferenceInstanceID(GetScriptFieldObject(context.object, info.field));
        if constexpr (kRemap)
        {
            // TransferPPtr takes no name or flags, so the field's flags are pushed around the call
            // and popped straight after it. The returned bool tells whether the ID, possibly
            // changed by the call, has to be resolved and stored in the field.
            m_Transfer.PushFieldFlags(kScriptFieldFlags);
            const bool writeBack = m_Transfer.TransferPPtr(instanceID);
            m_Transfer.PopFieldFlags();
            if (writeBack)
                SetScriptFieldObject(context.object, info.field, ResolveScriptReference(instanceID, info.valueClass));
        }
        else
        {
            // The type name is built from the field's declared class, so the tree and the safe
            // reader see which class the reference is meant for, and not merely that it is a
            // reference.
            const std::string typeName = MakeScriptPPtrTypeName(info.valueClass);
            PPtr<Object> reference;
            reference.SetInstanceID(instanceID);
            m_Transfer.TransferWithTypeString(reference, info.name, typeName.c_str(), kScriptFieldFlags);
            if constexpr (kReading)
                SetScriptFieldObject(context.object, info.field,
                                     ResolveScriptReference(reference.GetInstanceID(), info.valueClass));
        }
    }

    // A curve field is read and written through the native curve its managed object wraps;
    // without one (no object, or a curve that could not be made) a stand-in keeps the
    // stream in step.
    void TransferCurve(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        AnimationCurve* curve = GetOrCreateScriptCurve(context.object, info);
        if constexpr (!kRemap)
        {
            AnimationCurve standIn;
            m_Transfer.Transfer(curve != nullptr ? *curve : standIn, info.name, kScriptFieldFlags);
        }
    }

    // Derives the context for an object held in a field. The non-public setting comes from the
    // nested class, not from the class that declares the field. Depth counts nesting only: a field
    // of an object at depth 0 gives depth 1, and the base classes of that nested object stay at 1.
    // The object may be null, as it is for array elements, whose instance is filled in later.
    ScriptFieldContext NestedContext(const ScriptFieldContext& context, const ScriptFieldInfo& info,
                                     MonoObject* object) const
    {
        ScriptFieldContext nested;
        nested.object = object;
        nested.klass = info.valueClass;
        nested.serializeNonPublic = HasSerializePrivateVariables(info.valueClass, *context.classCache);
        nested.classCache = context.classCache;
        nested.depth = context.depth + 1;
        return nested;
    }

    void TransferNested(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        const ScriptFieldContext nested =
            NestedContext(context, info, PrepareNestedScriptObject(context.object, info));
        // Without an object the field is passed over entirely: no node is opened and no bytes are
        // read or written for it.
        if (nested.object == nullptr)
            return;
        const char* className = mono_class_get_name(info.valueClass);
        if constexpr (kTree)
        {
            m_Transfer.BeginField(info.name, className, nullptr, kScriptFieldFlags);
            Walk(nested);
            m_Transfer.EndField();
        }
        else if constexpr (kSafe)
        {
            // A class stored under another name keeps its constructed values.
            ConversionFunction converter = nullptr;
            const int found = m_Transfer.BeginField(info.name, className, &converter);
            // A field that was not found was never opened, so it must be left without EndField.
            // The other two results reach the EndField below, also when the contents are only
            // reported as unreadable.
            if (found == SafeBinaryRead::kNotFound)
                return;
            if (found != SafeBinaryRead::kNeedConversion)
                Walk(nested);
            else
                m_Transfer.ReportUnreadableField(info.name, className);
            m_Transfer.EndField();
        }
        else if constexpr (kRemap)
        {
            // Remapping opens no field node, so the pushed flags are what carries this field's
            // flags to the references found inside the nested object.
            m_Transfer.PushFieldFlags(kScriptFieldFlags);
            Walk(nested);
            m_Transfer.PopFieldFlags();
        }
        else
            Walk(nested);
    }

    void TransferArrayField(const ScriptFieldContext& context, const ScriptFieldInfo& info)
    {
        // The slot stands for the field's array or list and gives the element count, stride and
        // storage. The routines below may resize it or give it another array, so an element
        // address taken before such a change must not be used after it.
        ScriptArraySlot slot(context.object, info);
        switch (info.kind)
        {
            case ScriptFieldKind::Int: TransferPlainArray<std::int32_t>(slot); break;
            case ScriptFieldKind::Float: TransferPlainArray<float>(slot); break;
            case ScriptFieldKind::Vector2: TransferPlainArray<Vector2f>(slot); break;
            case ScriptFieldKind::Vector3: TransferPlainArray<Vector3f>(slot); break;
            case ScriptFieldKind::Vector4: TransferPlainArray<Vector4f>(slot); break;
            case ScriptFieldKind::Rect: TransferPlainArray<Rectf>(slot); break;
            case ScriptFieldKind::Quaternion: TransferPlainArray<Quaternionf>(slot); break;
            case ScriptFieldKind::Matrix4x4: TransferPlainArray<Matrix4x4f>(slot); break;
            case ScriptFieldKind::Color: TransferPlainArray<ColorRGBAf>(slot); break;
            case ScriptFieldKind::LayerMask: TransferPlainArray<BitField>(slot); break;
            case ScriptFieldKind::Byte: TransferByteArray(slot, false); break;
            case ScriptFieldKind::Bool: TransferByteArray(slot, true); break;
            case ScriptFieldKind::Enum: TransferEnumArray(slot); break;
            case ScriptFieldKind::String: TransferStringArray(slot); break;
            case ScriptFieldKind::Reference: TransferReferenceArray(slot); break;
            case ScriptFieldKind::Nested: TransferNestedArray(context, slot); break;
            // Double and Curve have no array routine and end up here, so an array of them adds
            // nothing to the stream.
            default: break;
        }
        // Runs last because the routines may have changed the slot's array and count. Their early
        // returns come back here too, so it is reached whatever happened to the elements.
        slot.StoreList();
    }

    // A new array for the fast readers; the safe reader and remapping keep an array of the
    // right length. False when no array of that size could be made.
    static bool PrepareArrayForStore(ScriptArraySlot& slot, std::size_t size)
    {
        // Managed counts are signed 32-bit here. The test comes before the cast, because a size of
        // 2147483648 would otherwise turn into a negative count.
        if (size > static_cast<std::size_t>(INT32_MAX))
            return false;
        const std::int32_t count = static_cast<std::int32_t>(size);
        if constexpr (kFast)
        {
            if (!slot.HasContainer())
                return false;
            MonoArray* array = NewScriptArray(slot.Info().valueClass, size);
            if (array == nullptr)
                return false;
            // The array and its count are set as a pair: SetArray gives the slot the new storage
            // and SetCount the number of elements in use, here the full length.
            slot.SetArray(array);
            slot.SetCount(count);
            return true;
        }
        else
            return slot.Resize(count);
    }

    template <class V>
    static void LoadElements(const ScriptArraySlot& slot, std::vector<V>& values)
    {
        // The size follows the slot even if the stride does not match V. In that case the elements
        // keep their initial values, so three elements still go out as three and the count in the
        // stream stays true.
        values.resize(static_cast<std::size_t>(slot.GetCount()));
        if (!values.empty() && slot.ElementStride() == sizeof(V))
            std::memcpy(static_cast<void*>(values.data()), slot.ElementStorage(0), values.size() * sizeof(V));
    }

    template <class V>
    void TransferPlainArray(ScriptArraySlot& slot)
    {
        if constexpr (!kRemap)
        {
            std::vector<V> values;
            if constexpr (!kFast)
                LoadElements(slot, values);
            m_Transfer.Transfer(values, slot.Info().name, kScriptFieldFlags);
            if constexpr (kReading)
            {
                // The order of the tests matters. A stride that differs from V leaves the managed
                // array alone. The array is then prepared even for zero values, so that an empty
                // stored array really empties the field. Only the copy is skipped when there is
                // nothing to copy. The transfer has already run by now, so the stream is past the
                // data in all of these cases.
                if (slot.ElementStride() == sizeof(V) && PrepareArrayForStore(slot, values.size()) && !values.empty())
                    std::memcpy(slot.ElementStorage(0), static_cast<const void*>(values.data()),
                                values.size() * sizeof(V));
            }
        }
    }

    void TransferByteArray(ScriptArraySlot& slot, bool isBool)
    {
        if constexpr (!kRemap)
        {
            ScriptByteArray values;
            if constexpr (!kFast)
                LoadElements(slot, values.bytes);
            m_Transfer.Transfer(values, slot.Info().name, kScriptFieldFlags);
            if constexpr (kReading)
            {
                // The bytes have already been taken from the stream, so returning here leaves the
                // managed array as it was without disturbing the fields that follow.
                if (slot.ElementStride() != 1 || !PrepareArrayForStore(slot, values.bytes.size()))
                    return;
                for (std::size_t index = 0; index < values.bytes.size(); ++index)
                {
                    const std::uint8_t byte = isBool ? (values.bytes[index] != 0 ? 1 : 0) : values.bytes[index];
                    *slot.ElementStorage(static_cast<std::int32_t>(index)) = byte;
                }
            }
        }
    }

    void TransferEnumArray(ScriptArraySlot& slot)
    {
        if constexpr (!kRemap)
        {
            const ScriptFieldInfo& info = slot.Info();
            if (slot.ElementStride() != static_cast<std::size_t>(info.enumSize))
                return;
            // Elements travel as 32-bit integers, as a single enum field does: ten enums of one
            // byte each take 40 bytes in the stream besides the count.
            std::vector<std::int32_t> values;
            if constexpr (!kFast)
            {
                values.resize(static_cast<std::size_t>(slot.GetCount()));
                for (std::size_t index = 0; index < values.size(); ++index)
                    values[index] = LoadScriptEnum(slot.ElementStorage(static_cast<std::int32_t>(index)), info);
            }
            m_Transfer.Transfer(values, info.name, kScriptFieldFlags);
            if constexpr (kReading)
            {
                if (!PrepareArrayForStore(slot, values.size()))
                    return;
                for (std::size_t index = 0; index < values.size(); ++index)
                    StoreScriptEnum(slot.ElementStorage(static_cast<std::int32_t>(index)), info, values[index]);
            }
        }
    }

    void TransferStringArray(ScriptArraySlot& slot)
    {
        if constexpr (!kRemap)
        {
            std::vector<std::string> values;
            if constexpr (!kFast)
            {
                values.resize(static_cast<std::size_t>(slot.GetCount()));
                for (std::size_t index = 0; index < values.size(); ++index)
                    values[index] = ScriptStringToStdString(
                        *reinterpret_cast<MonoString**>(slot.ElementStorage(static_cast<std::int32_t>(index))));
            }
            m_Transfer.Transfer(values, slot.Info().name, kScriptFieldFlags);
            if constexpr (kReading)
            {
                if (!PrepareArrayForStore(slot, values.size()))
                    return;
                // Each element is a reference to its own managed string. In an assignment the
                // right side is evaluated first, so the string exists before the element's address
                // is asked for.
                for (std::size_t index = 0; index < values.size(); ++index)
                    *reinterpret_cast<MonoString**>(slot.ElementStorage(static_cast<std::int32_t>(index))) =
                        StdStringToScriptString(values[index]);
            }
        }
    }

    void TransferReferenceArray(ScriptArraySlot& slot)
    {
        const ScriptFieldInfo& info = slot.Info();
        if constexpr (kTree)
        {
            // The tree is built by hand because ScriptReferenceID would name every element
            // PPtr<$>, whereas the tree should show the field's class. One element describes them
            // all, so the count stays 0.
            std::int32_t count = 0;
            const std::string typeName = MakeScriptPPtrTypeName(info.valueClass);
            m_Transfer.BeginField(info.name, "vector", nullptr, kScriptFieldFlags);
            m_Transfer.BeginArray("Array", "Array", &count, 0);
            PPtr<Object> element;
            m_Transfer.TransferWithTypeString(element, "data", typeName.c_str());
            m_Transfer.EndArray();
            m_Transfer.EndField();
        }
        else
        {
            std::vector<ScriptReferenceID> ids;
            if constexpr (!kFast)
            {
                ids.resize(static_cast<std::size_t>(slot.GetCount()));
                for (std::size_t index = 0; index < ids.size(); ++index)
                    ids[index].instanceID = ScriptReferenceInstanceID(
                        *reinterpret_cast<MonoObject**>(slot.ElementStorage(static_cast<std::int32_t>(index))));
            }
            // Readers store unconditionally, writing never does, and for remapping the transfer
            // decides below. The IDs are all gathered and transferred before any element is
            // replaced.
            bool store = kReading;
            if constexpr (kRemap)
            {
                m_Transfer.PushFieldFlags(kScriptFieldFlags);
                for (ScriptReferenceID& id : ids)
                    m_Transfer.TransferPPtr(id.instanceID);
                m_Transfer.PopFieldFlags();
                store = m_Transfer.IsWritingBack();
            }
            else
                m_Transfer.Transfer(ids, info.name, kScriptFieldFlags);
            if (!store || !PrepareArrayForStore(slot, ids.size()))
                return;
            // Once storing is decided, every element is resolved and assigned again, including
            // those whose ID did not change.
            for (std::size_t index = 0; index < ids.size(); ++index)
                *reinterpret_cast<MonoObject**>(slot.ElementStorage(static_cast<std::int32_t>(index))) =
                    ResolveScriptReference(ids[index].instanceID, info.valueClass);
        }
    }

    void TransferNestedArray(const ScriptFieldContext& context, ScriptArraySlot& slot)
    {
        const ScriptFieldInfo& info = slot.Info();
        // One context serves all elements: class, non-public setting and depth are the same for
        // each, and only the object is replaced on the way through the array.
        ScriptFieldContext element = NestedContext(context, info, nullptr);
        const char* className = mono_class_get_name(info.valueClass);
        if constexpr (kTree)
        {
            std::int32_t count = 0;
            m_Transfer.BeginField(info.name, className, nullptr, kScriptFieldFlags);
            m_Transfer.BeginArray("Array", "Array", &count, 0);
            m_Transfer.BeginField("data", "Generic Mono", nullptr, 0);
            // Walks the element class once without an instance, since the layout does not depend
            // on how many elements the array has.
            Walk(element);
            m_Transfer.EndField();
            m_Transfer.EndArray();
            m_Transfer.EndField();
        }
        else if constexpr (kWrite)
        {
            std::int32_t count = slot.GetCount();
            // The write branch puts out the bare count and then the elements' fields, with no
            // marker per element. The fast branch below must consume exactly this sequence.
            m_Transfer.TransferBasicData(count);
            WalkElements(slot, element, count);
        }
        else if constexpr (kFast)
        {
            std::int32_t count = 0;
            m_Transfer.TransferBasicData(count);
            // The position is taken after the count, so it marks the first element. For a class of
            // two ints the minimum is 8 bytes, and a count of 1000 therefore needs 8000 more. A
            // zero count skips the test and the building of a tree that comes with it.
            BlockCacheReader& reader = m_Transfer.GetCachedReader();
            // A count that the remaining bytes cannot hold is corrupted data, reported by
            // the reader; nothing is allocated for it.
            if (count != 0 && !reader.AcceptArray(reader.GetPosition(), count, MinimumScriptElementBytes(element)))
                count = 0;
            if (slot.Resize(count))
                WalkElements(slot, element, count);
        }
        else if constexpr (kSafe)
        {
            ConversionFunction converter = nullptr;
            const int found = m_Transfer.BeginField(info.name, className, &converter);
            if (found == SafeBinaryRead::kNotFound)
                return;
            std::int32_t count = slot.GetCount();
            // An array stored under another class name is reported and keeps its present elements.
            // Only a matching array that could be opened gets resized.
            if (found == SafeBinaryRead::kNeedConversion)
                m_Transfer.ReportUnreadableField(info.name, className);
            else if (m_Transfer.BeginArray("Array", "Array", count))
            {
                if (count != 0 && !AcceptStoredElements(count))
                    count = 0;
                if (slot.Resize(count))
                {
                    for (std::int32_t index = 0; index < count; ++index)
                    {
                        element.object = FetchScriptArrayElement(slot, index);
                        const int elementFound = m_Transfer.BeginField("data", "Generic Mono", &converter);
                        // An element without a readable "data" node was not opened, so the loop
                        // moves on without EndField, and that element keeps the values it was
                        // fetched with.
                        if (elementFound == SafeBinaryRead::kNotFound)
                            continue;
                        if (elementFound != SafeBinaryRead::kNeedConversion)
                            Walk(element);
                        m_Transfer.EndField();
                    }
                }
                // Placed outside the Resize test so that the opened array is closed even if no
                // array of the stored length could be made.
                m_Transfer.EndArray();
            }
            m_Transfer.EndField();
        }
        else
        {
            m_Transfer.PushFieldFlags(kScriptFieldFlags);
            // Remapping goes through the elements that are there and never resizes the array,
            // since only the references inside them can change.
            WalkElements(slot, element, slot.GetCount());
            m_Transfer.PopFieldFlags();
        }
    }

    void WalkElements(ScriptArraySlot& slot, ScriptFieldContext& element, std::int32_t count)
    {
        for (std::int32_t index = 0; index < count; ++index)
        {
            element.object = FetchScriptArrayElement(slot, index);
            Walk(element);
        }
    }

    // The safe reader stands on the stored array after its count: the count must fit in
    // the bytes that are left for the stored element layout.
    bool AcceptStoredElements(std::int32_t count)
    {
        if constexpr (kSafe)
        {
            const TypeTree* array = m_Transfer.GetCurrentStoredNode();
            // The element layout is the second child of the array node, after the size. Without
            // one the minimum stays 0. The stored layout is used, not today's class: if an element
            // was stored as one int and the class now has three, 100 elements need 400 bytes, and
            // asking for 1200 could refuse good data.
            std::int64_t minimumBytes = 0;
            if (array != nullptr && array->children.size() >= 2)
                minimumBytes = MinimumStoredByteCount(*std::next(array->children.begin()));
            BlockCacheReader& reader = m_Transfer.GetCachedReader();
            return reader.AcceptArray(reader.GetPosition(), count, minimumBytes);
        }
        else
            return true;
    }

    // Not owned, so it must outlive the walker. Nested walks run on the same walker and thus carry
    // on from the same transfer position.
    Transfer& m_Transfer;
};
