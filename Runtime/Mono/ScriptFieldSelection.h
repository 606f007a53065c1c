#pragma once
// Which fields of a script class level are serialized, in which order, and as what: the
// visibility and attribute rules and the table from managed types to stored types.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptFieldContext.h"

#include <cstdint>
#include <string>
#include <vector>

// What a serialized field, or each element of a serialized array or list, holds.
enum class ScriptFieldKind : std::uint8_t
{
    Bool,
    Byte,
    Int,
    Enum,
    Float,
    Double,
    String,
    Vector2,
    Vector3,
    Vector4,
    Rect,
    Quaternion,
    Matrix4x4,
    Color,
    LayerMask,
    // An engine object, named by its declared class.
    Reference,
    Curve,
    // An object of a serializable script class, stored inline.
    Nested,
};

struct ScriptFieldInfo
{
    MonoClassField* field = nullptr;
    const char* name = nullptr;
    ScriptFieldKind kind = ScriptFieldKind::Int;
    // The field's class, or the element class of an array or list.
    MonoClass* valueClass = nullptr;
    bool isArray = false;
    // For a List<T> field: the list class and its item-array and count fields.
    MonoClass* listClass = nullptr;
    MonoClassField* listItems = nullptr;
    MonoClassField* listCount = nullptr;
    // Enums are stored as 32 bits whatever their size in memory (1, 2, 4 or 8 bytes).
    int enumSize = 4;
    bool enumSigned = true;
};

// The serialized fields that the level's class itself declares, in declaration order.
// The base classes are separate levels (ScriptFieldParentClass).
void SelectScriptFields(const ScriptFieldContext& level, std::vector<ScriptFieldInfo>& fields);

// The base class whose fields come first, or null when the level's parent is the managed
// MonoBehaviour, ScriptableObject or nothing.
MonoClass* ScriptFieldParentClass(const ScriptFieldContext& level);

// A class whose objects are stored inline: marked Serializable and from one of the loaded
// script assemblies (never the core library).
bool IsSerializableScriptClass(MonoClass* klass);

// "PPtr<$" + the class name + ">"; "PPtr<$>" without a class.
std::string MakeScriptPPtrTypeName(MonoClass* klass);

// Whether the object may be stored in a field declared with the class: every script
// component is class 114 to the engine, so only the managed class can tell.
bool ScriptObjectFitsClass(MonoObject* object, MonoClass* declaredClass);
