/*
 * Decides which fields declared by one class level are serialized and describes each as a
 * ScriptFieldInfo. SelectScriptFields filters on field flags and attributes, then sends arrays and
 * generic instances to DispatchArray and the other types to DispatchSingle. DispatchArray finds
 * the element class and leaves its kind to DispatchElement, which has its own, smaller set of
 * accepted types. A field whose type no dispatcher accepts is left out, and the rest keep the
 * order in which Mono lists them. Everything here needs the level's class and class cache to be
 * set; the level's object is not used.
 */
#include "Runtime/Mono/ScriptFieldSelection.h"

#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstring>

namespace
{
// ECMA-335 field attributes.
constexpr std::uint32_t kFieldFamily = 4;
constexpr std::uint32_t kFieldStatic = 0x10;
constexpr std::uint32_t kFieldInitOnly = 0x20;
constexpr std::uint32_t kFieldNotSerialized = 0x80;
constexpr std::uint32_t kTypeSerializable = 0x2000;

// Metadata names end in a backtick and the number of type parameters, so this is the name of
// List<T>.
constexpr const char* kGenericListName = "List`1";
// The list's item array and element count, by their names in Mono 6.8's core library.
constexpr const char* kListItemsField = "_items";
constexpr const char* kListCountField = "_size";

bool IsNonPublic(std::uint32_t flags)
{
    return (flags & 1u) != 0 || (flags & 0xFu) == kFieldFamily;
}

// Without the attribute's class in the cache, no field counts as marked. The attribute info
// belongs to the caller, so the answer is taken out before the info is freed.
bool HasSerializeField(MonoClass* klass, MonoClassField* field, const ManagedClassCache& cache)
{
    if (cache.serializeField == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(klass, field);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, cache.serializeField) != 0;
    mono_custom_attrs_free(attributes);
    return has;
}

// Elements are known by class, whereas type codes belong to types, so this goes through the
// class's own type. A missing class or type gives 0.
int TypeCodeOfClass(MonoClass* klass)
{
    MonoType* type = klass != nullptr ? mono_class_get_type(klass) : nullptr;
    return type != nullptr ? mono_type_get_type(type) : 0;
}

// The engine value types that script structs stand for.
bool EngineValueKind(MonoClass* klass, const ManagedClassCache& cache, ScriptFieldKind& kind)
{
    const std::pair<MonoClass*, ScriptFieldKind> table[] = {
        {cache.vector3, ScriptFieldKind::Vector3},       {cache.vector2, ScriptFieldKind::Vector2},
        {cache.vector4, ScriptFieldKind::Vector4},       {cache.rect, ScriptFieldKind::Rect},
        {cache.quaternion, ScriptFieldKind::Quaternion}, {cache.matrix4x4, ScriptFieldKind::Matrix4x4},
        {cache.color, ScriptFieldKind::Color},           {cache.layerMask, ScriptFieldKind::LayerMask},
    };
    for (const auto& [engineClass, engineKind] : table)
    {
        // Cache entries may be null; without the first test a null class would match such an entry
        // and be taken for an engine type.
        if (engineClass != nullptr && engineClass == klass)
        {
            kind = engineKind;
            return true;
        }
    }
    return false;
}

// The size and signedness of an enum's underlying type, from its "value__" field.
bool DescribeEnum(MonoClass* enumClass, ScriptFieldInfo& info)
{
    MonoClassField* value = mono_class_get_field_from_name(enumClass, "value__");
    if (value == nullptr)
        return false;
    // LoadScriptEnum and StoreScriptEnum depend on this size and sign: the memory byte 0xFF reads
    // as 255 in a byte enum and as -1 in an sbyte enum.
    switch (mono_type_get_type(mono_field_get_type(value)))
    {
        case kTypeBoolean:
        case kTypeUInt8: info.enumSize = 1; info.enumSigned = false; return true;
        case kTypeInt8: info.enumSize = 1; info.enumSigned = true; return true;
        case kTypeChar:
        case kTypeUInt16: info.enumSize = 2; info.enumSigned = false; return true;
        case kTypeInt16: info.enumSize = 2; info.enumSigned = true; return true;
        case kTypeInt32: info.enumSize = 4; info.enumSigned = true; return true;
        case kTypeUInt32: info.enumSize = 4; info.enumSigned = false; return true;
        case kTypeInt64: info.enumSize = 8; info.enumSigned = true; return true;
        case kTypeUInt64: info.enumSize = 8; info.enumSigned = false; return true;
        default: return false;
    }
}

// The first test stops a class that directly holds a field of itself. Longer cycles, such as A
// holding B holding A, end through the depth limit: levels 0 to 15 may nest, so the deepest object
// is at depth 16 and its own nested fields are left out.
bool IsNestableClass(MonoClass* klass, const ScriptFieldContext& level)
{
    return klass != level.klass && level.depth <= kMaxScriptFieldNestingDepth && IsSerializableScriptClass(klass);
}

// Codes not listed, such as 16-bit and 64-bit integers, end in the default and leave the field
// unserialized. An enum over one of those types is still accepted, since it arrives as a value
// type and is stored by its enum size.
bool DispatchSingle(int code, MonoType* type, const ScriptFieldContext& level, ScriptFieldInfo& info)
{
    const ManagedClassCache& cache = *level.classCache;
    switch (code)
    {
        case kTypeBoolean: info.kind = ScriptFieldKind::Bool; return true;
        case kTypeUInt8: info.kind = ScriptFieldKind::Byte; return true;
        case kTypeInt32: info.kind = ScriptFieldKind::Int; return true;
        case kTypeSingle: info.kind = ScriptFieldKind::Float; return true;
        case kTypeDouble: info.kind = ScriptFieldKind::Double; return true;
        case kTypeString: info.kind = ScriptFieldKind::String; return true;
        case kTypeValueType:
        {
            MonoClass* klass = mono_class_from_mono_type(type);
            info.valueClass = klass;
            if (EngineValueKind(klass, cache, info.kind))
                return true;
            // Engine types have been ruled out by now, so of the remaining value types just enums
            // are accepted. A script's own struct reaches the false below even when it is marked
            // Serializable.
            if (klass != nullptr && mono_class_is_enum(klass) && DescribeEnum(klass, info))
            {
                info.kind = ScriptFieldKind::Enum;
                return true;
            }
            return false;
        }
        case kTypeClass:
        {
            MonoClass* klass = mono_class_from_mono_type(type);
            if (klass == nullptr)
                return false;
            info.valueClass = klass;
            // The order matters: a class with an engine class ID is stored as a reference even if
            // it is also marked Serializable, and only what is neither reference nor curve may be
            // stored inline.
            if (MonoClassToClassID(klass) != -1)
                info.kind = ScriptFieldKind::Reference;
            else if (cache.animationCurve != nullptr && klass == cache.animationCurve)
                info.kind = ScriptFieldKind::Curve;
            else if (IsNestableClass(klass, level))
                info.kind = ScriptFieldKind::Nested;
            else
                return false;
            return true;
        }
        default: return false;
    }
}

// Accepts less than DispatchSingle: double elements are refused and there is no case for curves.
// An element that is itself an array or a list matches nothing either, so int[][] and List<int>[]
// are not serialized.
bool DispatchElement(MonoClass* element, const ScriptFieldContext& level, ScriptFieldInfo& info)
{
    const int code = TypeCodeOfClass(element);
    // ScriptArraySlot takes both the element stride and the class of new arrays from valueClass,
    // so it is set for plain values such as int too.
    info.valueClass = element;
    switch (code)
    {
        case kTypeInt32: info.kind = ScriptFieldKind::Int; return true;
        case kTypeSingle: info.kind = ScriptFieldKind::Float; return true;
        case kTypeUInt8: info.kind = ScriptFieldKind::Byte; return true;
        case kTypeString: info.kind = ScriptFieldKind::String; return true;
        default: break;
    }
    if (EngineValueKind(element, *level.classCache, info.kind))
        return true;
    if (code == kTypeBoolean)
    {
        info.kind = ScriptFieldKind::Bool;
        return true;
    }
    if (code == kTypeValueType && mono_class_is_enum(element))
    {
        info.kind = ScriptFieldKind::Enum;
        return DescribeEnum(element, info);
    }
    if (code == kTypeClass && MonoClassToClassID(element) != -1)
    {
        info.kind = ScriptFieldKind::Reference;
        return true;
    }
    if (code == kTypeClass && IsNestableClass(element, level))
    {
        info.kind = ScriptFieldKind::Nested;
        return true;
    }
    return false;
}

// The core library's list is read through two of its private fields; a library without
// them is reported once and its lists are not serialized.
bool DescribeList(MonoClass* listClass, ScriptFieldInfo& info)
{
    MonoClassField* items = mono_class_get_field_from_name(listClass, kListItemsField);
    MonoClassField* count = mono_class_get_field_from_name(listClass, kListCountField);
    const bool fits = items != nullptr && count != nullptr &&
                      mono_type_get_type(mono_field_get_type(items)) == kTypeSingleArray &&
                      mono_type_get_type(mono_field_get_type(count)) == kTypeInt32;
    if (!fits)
    {
        static std::atomic<bool> reported{false};
        // exchange returns the previous value, so if several threads get here together, just one
        // of them logs.
        if (!reported.exchange(true))
            ErrorString("The core library's List<T> has no item array \"_items\" and count \"_size\"; "
                        "list fields of scripts are not serialized");
        return false;
    }
    info.listClass = listClass;
    info.listItems = items;
    info.listCount = count;
    return true;
}

// An array type gives its element class directly. A list is resolved through its class, and its
// fields are recorded in info on the way, so that storage code can later tell a list from an array
// by listClass.
bool DispatchArray(int code, MonoType* type, const ScriptFieldContext& level, ScriptFieldInfo& info)
{
    MonoClass* element = nullptr;
    if (code == kTypeSingleArray)
        element = mono_type_get_class(type);
    else
    {
        MonoClass* generic = mono_class_from_mono_type(type);
        // The image test keeps out a script's own class that happens to be called List`1.
        // DescribeList comes last, so its error is raised only for the core library's list.
        if (generic == nullptr || std::strcmp(mono_class_get_name(generic), kGenericListName) != 0 ||
            mono_class_get_image(generic) != mono_get_corlib() || !DescribeList(generic, info))
            return false;
        // In List<int> the item field has type int[], and the class of that array type is its
        // element, int.
        element = mono_type_get_class(mono_field_get_type(info.listItems));
    }
    if (element == nullptr)
        return false;
    info.isArray = true;
    return DispatchElement(element, level, info);
}
} // namespace

bool HasSerializePrivateVariables(MonoClass* klass, const ManagedClassCache& classCache)
{
    if (klass == nullptr || classCache.serializePrivateVariables == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(klass);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, classCache.serializePrivateVariables) != 0;
    mono_custom_attrs_free(attributes);
    return has;
}

// Reads only the level's class and cache. A nested class climbs on to System.Object, which becomes
// a level without fields to select; its null parent then ends the climb.
MonoClass* ScriptFieldParentClass(const ScriptFieldContext& level)
{
    MonoClass* parent = mono_class_get_parent(level.klass);
    if (parent == nullptr || parent == level.classCache->monoBehaviour || parent == level.classCache->scriptableObject)
        return nullptr;
    return parent;
}

void SelectScriptFields(const ScriptFieldContext& level, std::vector<ScriptFieldInfo>& fields)
{
    fields.clear();
    void* iterator = nullptr;
    // Mono keeps its place in iterator, which must start as null. It lists the fields of this
    // class alone, so inherited ones never appear here.
    while (MonoClassField* field = mono_class_get_fields(level.klass, &iterator))
    {
        const std::uint32_t flags = mono_field_get_flags(field);
        // Tested before any attribute, so SerializeField cannot bring back a static, readonly or
        // NonSerialized field. Constants are static in metadata and go the same way.
        if ((flags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
            continue;
        // The attribute lookup comes last because it builds and frees attribute info; public
        // fields and levels that serialize non-public fields skip it.
        if (IsNonPublic(flags) && !level.serializeNonPublic &&
            !HasSerializeField(level.klass, field, *level.classCache))
            continue;

        // A fresh info for each field keeps what a refused field left behind, such as a list class
        // or enum size, out of the next one.
        ScriptFieldInfo info;
        info.field = field;
        info.name = mono_field_get_name(field);
        MonoType* type = mono_field_get_type(field);
        const int code = mono_type_get_type(type);
        // Every generic instance takes the array path, so a Dictionary<K, V> is refused there by
        // its name.
        const bool selected = (code == kTypeGenericInstance || code == kTypeSingleArray)
                                  ? DispatchArray(code, type, level, info)
                                  : DispatchSingle(code, type, level, info);
        if (selected)
            fields.push_back(info);
    }
}

// Serializable is a bit in the type's flags, so no attribute lookup is needed. Library classes can
// carry it as well, hence the comparison with the loaded script images. Without a manager no class
// qualifies, and class fields that would be nested are left out.
bool IsSerializableScriptClass(MonoClass* klass)
{
    if (klass == nullptr || (mono_class_get_flags(klass) & kTypeSerializable) == 0)
        return false;
    MonoImage* image = mono_class_get_image(klass);
    if (image == nullptr || image == mono_get_corlib())
        return false;
    const MonoManager* manager = GetMonoManager();
    if (manager == nullptr)
        return false;
    for (std::size_t index = 0; index < manager->GetScriptImageCount(); ++index)
    {
        if (manager->GetScriptImage(index) == image)
            return true;
    }
    return false;
}

// A class Player gives "PPtr<$Player>". The name has no namespace, so classes of the same name in
// two namespaces give the same string.
std::string MakeScriptPPtrTypeName(MonoClass* klass)
{
    std::string name = "PPtr<$";
    if (klass != nullptr)
        name += mono_class_get_name(klass);
    name += '>';
    return name;
}

bool ScriptObjectFitsClass(MonoObject* object, MonoClass* declaredClass)
{
    // A null reference fits any declaration, even a missing class, while a real object never fits
    // a missing class.
    if (object == nullptr || declaredClass == nullptr)
        return object == nullptr;
    MonoClass* actual = mono_object_get_class(object);
    // The last argument makes Mono count interfaces, so an object also fits a declared interface
    // that it implements.
    return actual == declaredClass || mono_class_is_subclass_of(actual, declaredClass, true) != 0;
}
