#pragma once
// Declares script fields in a type tree as the script runtime stores them (the flags,
// alignment and type names its walk gives each kind of field), and gives each its default
// value in the JSON object of the class being declared. The writer uses it for script
// classes of the engine assembly whose layout it knows, so their components need no
// script runtime to be written.

#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class TypeTree;

class ScriptFieldDeclarer
{
public:
    ScriptFieldDeclarer(TypeTreeBuilder& builder, nlohmann::ordered_json& values) : m_Builder(builder), m_Values(&values)
    {
    }

    void Int(const char* name, std::int32_t value);
    void Float(const char* name, float value);
    // Stored as a byte, padded to four.
    void Bool(const char* name, bool value);
    void Color(const char* name, const ColorRGBAf& value);
    void Vector2(const char* name);
    void String(const char* name, const std::string& value);
    // A reference to an engine object of the class, none by default.
    void Reference(const char* name, const char* className);
    // A field holding an instance of a serializable class, declared by `fields`.
    template <class Fields>
    void Nested(const char* name, const char* className, Fields fields)
    {
        BeginNested(name, className);
        nlohmann::ordered_json* outer = m_Values;
        nlohmann::ordered_json nested = nlohmann::ordered_json::object();
        m_Values = &nested;
        fields(*this);
        m_Values = outer;
        (*m_Values)[name] = std::move(nested);
        m_Builder.EndField();
    }

private:
    void BeginNested(const char* name, const char* className);

    TypeTreeBuilder& m_Builder;
    nlohmann::ordered_json* m_Values;
};

// Appends the fields that `declare` gives (called with a ScriptFieldDeclarer) after a
// script component's own fields: their nodes under `tree`, the component's root, and
// their defaults in `values`.
template <class Declare>
void AppendScriptFields(TypeTree& tree, nlohmann::ordered_json& values, Declare declare);

// The part of AppendScriptFields that does not depend on the declaration: moves the
// declared fields of `fieldsRoot` under `tree`.
void AdoptScriptFields(TypeTree& tree, const TypeTree& fieldsRoot);

template <class Declare>
void AppendScriptFields(TypeTree& tree, nlohmann::ordered_json& values, Declare declare)
{
    TypeTree fieldsRoot;
    TypeTreeBuilder builder(fieldsRoot, kSerializeGameRelease);
    builder.BeginField("Base", "MonoBehaviour", nullptr, 0);
    ScriptFieldDeclarer fields(builder, values);
    declare(fields);
    builder.EndField();
    AdoptScriptFields(tree, fieldsRoot);
}
