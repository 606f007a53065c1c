/*
 * Turns a curve's field path into a raw pointer inside a managed script object, together with the
 * type name of the value there. The path is split at its first dot: the front part is looked up
 * among the fields that SelectScriptFields accepts, and the rest becomes a byte offset inside that
 * field. Both offsets are added and checked against the instance size before a pointer is handed
 * out. The pointer leads into the managed object itself, so it is of use only while that object
 * stays alive and in place.
 */
#include "Runtime/Mono/ScriptFieldAddress.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptFieldContext.h"
#include "Runtime/Mono/ScriptFieldSelection.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// The float members of a stored value type, named as its serialized tree names them, in
// memory order.
struct FloatMembers
{
    const char* const* names;
    std::size_t count;
};

FloatMembers MembersOf(ScriptFieldKind kind)
{
    // Shorter vectors share the front of kVector: Vector2 sees just "x" and "y", so "z" finds
    // nothing there.
    static const char* const kVector[] = {"x", "y", "z", "w"};
    static const char* const kColor[] = {"r", "g", "b", "a"};
    static const char* const kRect[] = {"x", "y", "width", "height"};
    switch (kind)
    {
        case ScriptFieldKind::Vector2: return {kVector, 2};
        case ScriptFieldKind::Vector3: return {kVector, 3};
        case ScriptFieldKind::Vector4:
        case ScriptFieldKind::Quaternion: return {kVector, 4};
        case ScriptFieldKind::Color: return {kColor, 4};
        case ScriptFieldKind::Rect: return {kRect, 4};
        default: return {nullptr, 0};
    }
}

// The byte offset of a named float member inside a value field; false when the kind has
// no member of that name.
bool FindMemberOffset(ScriptFieldKind kind, std::string_view member, std::size_t& offset)
{
    if (kind == ScriptFieldKind::Matrix4x4)
    {
        // "e<row><column>"; memory holds the matrix column by column.
        if (member.size() != 3 || member[0] != 'e' || member[1] < '0' || member[1] > '3' || member[2] < '0' ||
            member[2] > '3')
            return false;
        const std::size_t row = static_cast<std::size_t>(member[1] - '0');
        const std::size_t column = static_cast<std::size_t>(member[2] - '0');
        // Each column takes four floats, so "e12" (row 1, column 2) lies at (2 * 4 + 1) * 4 = byte
        // 36.
        offset = (column * 4 + row) * sizeof(float);
        return true;
    }
    const FloatMembers members = MembersOf(kind);
    for (std::size_t index = 0; index < members.count; ++index)
    {
        if (member == members.names[index])
        {
            offset = index * sizeof(float);
            return true;
        }
    }
    return false;
}

// The serialized field of that name, searched level by level from the most basic class,
// in the order the fields are stored.
bool FindSerializedField(MonoClass* klass, const ManagedClassCache& classCache, std::string_view name,
                         ScriptFieldInfo& found)
{
    // ScriptFieldParentClass climbs from derived to base, so the levels are gathered first and
    // then visited in reverse. The private-variables flag is worked out anew for each class, as
    // one level may carry the attribute and the next not.
    std::vector<ScriptFieldContext> levels;
    ScriptFieldContext level;
    level.klass = klass;
    level.classCache = &classCache;
    while (level.klass != nullptr)
    {
        level.serializeNonPublic = HasSerializePrivateVariables(level.klass, classCache);
        levels.push_back(level);
        level.klass = ScriptFieldParentClass(level);
    }
    std::vector<ScriptFieldInfo> fields;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
    {
        fields.clear();
        SelectScriptFields(*it, fields);
        for (const ScriptFieldInfo& info : fields)
        {
            // When a base and a derived class both declare the name, the base field wins because
            // its level is visited first.
            if (info.name != nullptr && name == info.name)
            {
                found = info;
                return true;
            }
        }
    }
    return false;
}
} // namespace

void* FindScriptFieldAddress(MonoObject* instance, MonoClass* klass, const ManagedClassCache& classCache,
                             const char* path, std::string& typeName)
{
    typeName.clear();
    if (instance == nullptr || klass == nullptr || path == nullptr)
        return nullptr;
    const std::string_view fullPath(path);
    const std::size_t dot = fullPath.find('.');
    const std::string_view fieldName = fullPath.substr(0, dot);
    // "speed." leaves an empty member and so acts like "speed"; "offset.y.z" leaves "y.z", which
    // matches no member.
    const std::string_view member = dot == std::string_view::npos ? std::string_view() : fullPath.substr(dot + 1);

    ScriptFieldInfo info;
    // For an array the kind describes its elements, so a float array has to be turned away before
    // the kind is tested below.
    if (!FindSerializedField(klass, classCache, fieldName, info) || info.isArray || info.field == nullptr)
        return nullptr;

    std::size_t offset = mono_field_get_offset(info.field);
    std::size_t size = 0;
    if (member.empty() && info.kind == ScriptFieldKind::Float)
    {
        typeName = "float";
        size = sizeof(float);
    }
    else if (member.empty() && info.kind == ScriptFieldKind::Bool)
    {
        typeName = "bool";
        size = 1;
    }
    else
    {
        std::size_t memberOffset = 0;
        if (member.empty() || !FindMemberOffset(info.kind, member, memberOffset))
            return nullptr;
        typeName = "float";
        offset += memberOffset;
        size = sizeof(float);
    }

    // The write must stay inside the instance's own storage.
    const std::int32_t instanceSize = mono_class_instance_size(klass);
    // The sum is the end of the value, so it may equal the size: in a 24-byte instance a float at
    // offset 20 passes and one at 24 does not.
    if (instanceSize <= 0 || offset + size > static_cast<std::size_t>(instanceSize))
    {
        typeName.clear();
        return nullptr;
    }
    return reinterpret_cast<unsigned char*>(instance) + offset;
}
