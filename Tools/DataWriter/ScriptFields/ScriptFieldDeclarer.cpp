/*
 * Declaring a field adds its node through the shared builder and puts its default under the same
 * name in the JSON object that m_Values points at, so tree and values stay in step. For a nested
 * class, m_Values points at an inner object until the inner fields are done. The nodes gather
 * under a temporary root, and AdoptScriptFields then copies them to the component's tree.
 */
#include "Tools/DataWriter/ScriptFields/ScriptFieldDeclarer.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptFieldContext.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

using Json = nlohmann::ordered_json;

void ScriptFieldDeclarer::Int(const char* name, std::int32_t value)
{
    std::int32_t stored = value;
    m_Builder.Transfer(stored, name, kScriptFieldFlags);
    (*m_Values)[name] = value;
}

void ScriptFieldDeclarer::Float(const char* name, float value)
{
    float stored = value;
    m_Builder.Transfer(stored, name, kScriptFieldFlags);
    (*m_Values)[name] = value;
}

void ScriptFieldDeclarer::Bool(const char* name, bool value)
{
    // The stored value is a byte, so the JSON default is the number 1 or 0 too, not true or false.
    std::uint8_t stored = value ? 1 : 0;
    m_Builder.Transfer(stored, name, kScriptByteFieldFlags);
    m_Builder.Align();
    (*m_Values)[name] = value ? 1 : 0;
}

void ScriptFieldDeclarer::Color(const char* name, const ColorRGBAf& value)
{
    ColorRGBAf stored = value;
    m_Builder.Transfer(stored, name, kScriptFieldFlags);
    (*m_Values)[name] = Json{{"r", value.r}, {"g", value.g}, {"b", value.b}, {"a", value.a}};
}

void ScriptFieldDeclarer::Vector2(const char* name)
{
    Vector2f stored(0.0f, 0.0f);
    m_Builder.Transfer(stored, name, kScriptFieldFlags);
    (*m_Values)[name] = Json{{"x", 0.0f}, {"y", 0.0f}};
}

void ScriptFieldDeclarer::String(const char* name, const std::string& value)
{
    // A script string's "Array" node is marked 1, unlike the engine's own strings.
    std::string stored = value;
    m_Builder.BeginField(name, "string", &stored, kScriptFieldFlags);
    m_Builder.TransferArray(stored, "Array", 1);
    m_Builder.Align();
    m_Builder.EndField();
    (*m_Values)[name] = value;
}

void ScriptFieldDeclarer::Reference(const char* name, const char* className)
{
    // A className of "Material" gives the type name "PPtr<$Material>".
    const std::string typeName = std::string("PPtr<$") + className + ">";
    m_Builder.BeginField(name, typeName.c_str(), nullptr, kScriptFieldFlags);
    std::int32_t fileID = 0, pathID = 0;
    m_Builder.TransferWithTypeString(fileID, "m_FileID", "SInt32", kHideInEditorFieldFlag);
    m_Builder.TransferWithTypeString(pathID, "m_PathID", "SInt32", kHideInEditorFieldFlag);
    m_Builder.EndField();
    (*m_Values)[name] = Json{{"m_FileID", 0}, {"m_PathID", 0}};
}

void ScriptFieldDeclarer::BeginNested(const char* name, const char* className)
{
    // The field stays open here. Nested must close it with EndField after the inner fields, or
    // later fields would land inside it.
    m_Builder.BeginField(name, className, nullptr, kScriptFieldFlags);
}

void AdoptScriptFields(TypeTree& tree, const TypeTree& fieldsRoot)
{
    for (const TypeTree& field : fieldsRoot.children)
    {
        tree.children.push_back(field);
        // The temporary root dies when AppendScriptFields returns, so a parent pointer to it would
        // dangle.
        tree.children.back().parent = &tree;
    }
    // The component's own name makes its size variable.
    tree.byteCount = -1;
    // The flag is only added: a tree that already has it keeps it even if no new field aligns.
    if (fieldsRoot.fieldFlags & kAnyChildUsesAlignBytesFieldFlag)
        tree.fieldFlags |= kAnyChildUsesAlignBytesFieldFlag;
}
