#include "Tools/ScriptBindingGenerator/BindingTable.h"

#include <map>
#include <set>
#include <sstream>

namespace binding_table
{
namespace
{
constexpr const char* kGeneratedNotice = "Generated from Runtime/Export/ScriptBindings.txt by ScriptBindingGenerator.";

std::string NativeType(const Table& table, const std::string& type)
{
    ResolvedType resolved;
    table.Resolve(type, resolved);
    if (resolved.isArray)
        return "MonoArray*";
    switch (resolved.kind)
    {
    case TypeKind::Void:
        return "void";
    case TypeKind::Bool:
        return "ScriptBool";
    case TypeKind::Byte:
        return "std::uint8_t";
    case TypeKind::Int:
    case TypeKind::Enum:
        return "std::int32_t";
    case TypeKind::Float:
        return "float";
    case TypeKind::Double:
        return "double";
    case TypeKind::String:
        return "MonoString*";
    case TypeKind::SystemType:
        return "MonoReflectionType*";
    case TypeKind::Struct:
        return table.FindStruct(resolved.scriptName)->engineType;
    case TypeKind::SystemObject:
    case TypeKind::EngineObject:
    case TypeKind::Handle:
    case TypeKind::ManagedClass:
        return "MonoObject*";
    }
    return "void";
}

std::string ScriptType(const Table& table, const std::string& type)
{
    ResolvedType resolved;
    table.Resolve(type, resolved);
    std::string name = resolved.kind == TypeKind::SystemType ? "System.Type" : resolved.scriptName;
    return resolved.isArray ? name + "[]" : name;
}

std::string NativeParameters(const Table& table, const InternalCall& call, bool withNames)
{
    std::string text;
    if (!call.isStatic)
        text = withNames ? "MonoObject* self" : "MonoObject*";
    for (const Parameter& parameter : call.parameters)
    {
        if (!text.empty())
            text += ", ";
        text += NativeType(table, parameter.type) + (parameter.isOut ? "*" : "");
        if (withNames)
            text += " " + parameter.name;
    }
    return text;
}

bool IsGetter(const InternalCall& call)
{
    return call.method.rfind("get_", 0) == 0 && call.parameters.empty() && call.returnType != "void";
}

bool IsSetter(const InternalCall& call)
{
    return call.method.rfind("set_", 0) == 0 && call.parameters.size() == 1 && call.returnType == "void";
}

std::string Visibility(const std::string& name)
{
    return name.rfind("Internal_", 0) == 0 ? "internal" : "public";
}

constexpr const char* kInternalCallAttribute = "[MethodImpl(MethodImplOptions.InternalCall)]";

void WriteClass(std::ostringstream& out, const Table& table, const std::string& className,
                const std::vector<const InternalCall*>& calls)
{
    // Static methods of a value type (LayerMask) extend its struct.
    const char* kind = table.FindStruct(className) != nullptr ? "struct" : "class";
    out << "    public partial " << kind << " " << className << "\n    {\n";
    // Accessors pair up into properties by name and staticness.
    std::map<std::pair<std::string, bool>, const InternalCall*> setters;
    for (const InternalCall* call : calls)
    {
        if (IsSetter(*call))
            setters[{call->method.substr(4), call->isStatic}] = call;
    }
    std::set<std::pair<std::string, bool>> written;
    std::vector<std::string> members;
    for (const InternalCall* call : calls)
    {
        std::ostringstream member;
        const std::string modifiers = Visibility(call->method) + (call->isStatic ? " static" : "");
        if (IsGetter(*call) || IsSetter(*call))
        {
            const std::pair<std::string, bool> key{call->method.substr(4), call->isStatic};
            if (!written.insert(key).second)
                continue;
            const bool hasGetter = IsGetter(*call);
            const bool hasSetter = setters.count(key) != 0;
            const std::string type =
                ScriptType(table, hasGetter ? call->returnType : call->parameters.front().type);
            member << "        " << Visibility(key.first) << (call->isStatic ? " static" : "") << " extern " << type
                   << " " << key.first << "\n        {\n";
            if (hasGetter)
                member << "            " << kInternalCallAttribute << "\n            get;\n";
            if (hasSetter)
                member << "            " << kInternalCallAttribute << "\n            set;\n";
            member << "        }\n";
        }
        else
        {
            std::string parameters;
            for (const Parameter& parameter : call->parameters)
            {
                if (!parameters.empty())
                    parameters += ", ";
                parameters += (parameter.isOut ? "out " : "") + ScriptType(table, parameter.type) + " " + parameter.name;
            }
            member << "        " << kInternalCallAttribute << "\n";
            if (call->method == ".ctor")
                member << "        public extern " << className << "(" << parameters << ");\n";
            else
                member << "        " << modifiers << " extern " << ScriptType(table, call->returnType) << " "
                       << call->method << "(" << parameters << ");\n";
        }
        members.push_back(member.str());
    }
    for (std::size_t i = 0; i < members.size(); ++i)
        out << (i != 0 ? "\n" : "") << members[i];
    out << "    }\n";
}

// Each function once, in order of first appearance.
std::vector<const InternalCall*> DistinctFunctions(const Table& table, int family)
{
    std::vector<const InternalCall*> functions;
    std::set<std::string> seen;
    for (const InternalCall& call : table.calls)
    {
        if ((family < 0 || call.family == family) && seen.insert(call.function).second)
            functions.push_back(&call);
    }
    return functions;
}

std::string FamilyConstant(int family)
{
    return "k" + FamilyNames()[static_cast<std::size_t>(family)] + "Bindings";
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}
} // namespace

std::string NativeSignature(const Table& table, const InternalCall& call)
{
    return NativeType(table, call.returnType) + "(" + NativeParameters(table, call, false) + ")";
}

std::string WriteCSharp(const Table& table)
{
    std::ostringstream out;
    out << "// " << kGeneratedNotice << "\n\nusing System.Runtime.CompilerServices;\n\nnamespace QuarnEngine\n{\n";
    std::vector<std::string> classes;
    std::map<std::string, std::vector<const InternalCall*>> callsByClass;
    for (const InternalCall& call : table.calls)
    {
        if (callsByClass[call.className].empty())
            classes.push_back(call.className);
        callsByClass[call.className].push_back(&call);
    }
    for (std::size_t i = 0; i < classes.size(); ++i)
    {
        if (i != 0)
            out << "\n";
        WriteClass(out, table, classes[i], callsByClass[classes[i]]);
    }
    out << "}\n";
    return out.str();
}

std::string WriteNativeDeclarations(const Table& table)
{
    std::ostringstream out;
    out << "#pragma once\n// " << kGeneratedNotice << "\n// The engine functions that the internal calls name.\n\n"
        << "#include \"Runtime/Export/Generated/ScriptBindingTypes.h\"\n";
    std::set<std::string> headers;
    for (const StructType& type : table.structs)
    {
        if (headers.insert(type.header).second)
            out << "#include " << Quoted(type.header) << "\n";
    }
    out << "\nnamespace script_bindings\n{\n";
    for (const InternalCall* call : DistinctFunctions(table, -1))
        out << NativeType(table, call->returnType) << " " << call->function << "("
            << NativeParameters(table, *call, true) << ");\n";
    out << "} // namespace script_bindings\n";
    return out.str();
}

std::string WriteNativeFamily(const Table& table, int family)
{
    std::ostringstream out;
    out << "// " << kGeneratedNotice << "\n// The " << FamilyNames()[static_cast<std::size_t>(family)]
        << " binding file: its internal calls in registration order.\n\n";
    std::vector<const InternalCall*> calls;
    for (const InternalCall& call : table.calls)
    {
        if (call.family == family)
            calls.push_back(&call);
    }
    if (calls.empty())
    {
        out << "// The family holds no calls yet.\n";
        return out.str();
    }
    out << "#include \"Runtime/BaseClasses/ScriptBindingFamilies.h\"\n"
        << "#include \"Runtime/Export/Generated/ScriptBindingDeclarations.h\"\n\nnamespace\n{\n"
        << "const InternalCall kInternalCalls[] = {\n";
    for (const InternalCall* call : calls)
        out << "    {" << Quoted(FullName(*call)) << ", reinterpret_cast<const void*>(&script_bindings::"
            << call->function << ")},\n";
    out << "};\n\n[[maybe_unused]] const bool kAdded = (AddInternalCalls(" << FamilyConstant(family)
        << ", kInternalCalls), true);\n} // namespace\n";
    return out.str();
}

std::string WriteNativeIndex(const Table& table)
{
    std::ostringstream out;
    out << "// " << kGeneratedNotice << "\n// Every entry of the table, for the checks that the runtime binds them all.\n\n"
        << "#include \"Runtime/Export/Generated/ScriptBindingDeclarations.h\"\n"
        << "#include \"Runtime/Export/Generated/ScriptBindingTable.h\"\n\nnamespace\n{\n";
    if (table.calls.empty())
    {
        out << "} // namespace\n\nstd::span<const ScriptBindingTableEntry> GetScriptBindingTable()\n{\n"
            << "    return {};\n}\n";
        return out.str();
    }
    out << "const ScriptBindingTableEntry kEntries[] = {\n";
    for (const InternalCall& call : table.calls)
        out << "    {" << FamilyConstant(call.family) << ", " << Quoted(call.className) << ", " << Quoted(call.method)
            << ", " << Quoted(FullName(call)) << ", " << (call.isStatic ? "true" : "false") << ", "
            << call.parameters.size() << ", reinterpret_cast<const void*>(&script_bindings::" << call.function
            << ")},\n";
    out << "};\n} // namespace\n\nstd::span<const ScriptBindingTableEntry> GetScriptBindingTable()\n{\n"
        << "    return kEntries;\n}\n";
    return out.str();
}
} // namespace binding_table
