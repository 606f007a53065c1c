/*
 * Renders the binding table as source text: C# partial classes, C++ declarations, one registration
 * file per family, an index of the entries and the definitions of the by-reference forms. A call
 * that passes or returns a struct by value reaches the runtime through a second native function
 * that takes pointers, and CrossesByReference makes that choice for all the outputs. The C#
 * extern, the native declaration, the definition and the registered address must agree, so a
 * change to one side's parameters has to be made on the other too. The writers return their text
 * and leave storing it to the caller.
 */
#include "Tools/ScriptBindingGenerator/BindingTable.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace binding_table
{
namespace
{
constexpr const char* kGeneratedNotice = "Generated from Runtime/Export/ScriptBindings.txt by ScriptBindingGenerator.";

// Gives the C++ type in which a value of a table type crosses to the engine function.
std::string NativeType(const Table& table, const std::string& type)
{
    ResolvedType resolved;
    // The result of Resolve is not looked at, so the type must be one that the table knows.
    table.Resolve(type, resolved);
    // For an array the kind describes the element, so this test must come before the switch: int[]
    // is MonoArray*, not std::int32_t.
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
    case TypeKind::Char:
        return "std::uint16_t";
    case TypeKind::Short:
        return "std::int16_t";
    // Enums cross as 32-bit integers, just like int.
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
    case TypeKind::NativePointer:
        return "void*";
    case TypeKind::Struct:
        // The pointer is used unchecked: a type resolved as a struct has to be findable under its
        // script name.
        return table.FindStruct(resolved.scriptName)->engineType;
    // These four kinds differ to scripts, but each crosses as a plain object reference.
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
    // These two names are written in full because the generated C# imports only
    // System.Runtime.CompilerServices, not System.
    std::string name = resolved.kind == TypeKind::SystemType      ? "System.Type"
                       : resolved.kind == TypeKind::NativePointer ? "System.IntPtr"
                                                                  : resolved.scriptName;
    // An array of rank r takes r − 1 commas: a rank 1 float array is float[], a rank 2 one is
    // float[,].
    return resolved.isArray ? name + "[" + std::string(static_cast<std::size_t>(resolved.rank - 1), ',') + "]" : name;
}

bool IsStructValue(const Table& table, const std::string& type)
{
    ResolvedType resolved;
    // An array of structs is one object reference and so does not count. Whether the parameter is
    // ref or out is not seen here; callers test IsPointer themselves.
    return table.Resolve(type, resolved) && resolved.kind == TypeKind::Struct && !resolved.isArray;
}

// The by-reference form's last parameter, which receives a struct result: a name that no
// parameter of the entry uses.
std::string ResultName(const InternalCall& call)
{
    // With parameters named result and result_, the name becomes result__. The wrapper's local
    // variable, the C# out parameter and the C++ pointer all take their name from here.
    std::string name = "result";
    while (std::any_of(call.parameters.begin(), call.parameters.end(),
                       [&](const Parameter& parameter) { return parameter.name == name; }))
        name += "_";
    return name;
}

std::string Joined(const std::vector<std::string>& parts)
{
    // The separator depends on the text so far being empty, so parts must not be empty strings. An
    // empty list gives empty text, which suits a call without parameters.
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

// The engine function's parameters, or with byReference those of the registered
// by-reference form.
std::string NativeParameters(const Table& table, const InternalCall& call, bool withNames, bool byReference = false)
{
    // The order is self, the declared parameters, then the result pointer. With a struct whose
    // engine type is E, an instance call taking a struct p and an int n and returning that struct
    // gets "MonoObject* self, const E* p, std::int32_t n, E* result" in the by-reference form.
    std::vector<std::string> parts;
    if (!call.isStatic)
        parts.push_back(withNames ? "MonoObject* self" : "MonoObject*");
    for (const Parameter& parameter : call.parameters)
    {
        std::string type = NativeType(table, parameter.type);
        // A ref or out parameter is a pointer in both forms and stays writable. Only a struct
        // passed by value turns into a const pointer, and only in the by-reference form.
        if (parameter.IsPointer())
            type += "*";
        else if (byReference && IsStructValue(table, parameter.type))
            type = "const " + type + "*";
        parts.push_back(withNames ? type + " " + parameter.name : type);
    }
    if (byReference && IsStructValue(table, call.returnType))
    {
        std::string result = NativeType(table, call.returnType) + "*";
        if (withNames)
        {
            result += ' ';
            result += ResultName(call);
        }
        parts.push_back(result);
    }
    return Joined(parts);
}

std::string RegisteredResultType(const Table& table, const InternalCall& call)
{
    // A struct result leaves through the last pointer, so the function itself returns nothing.
    return IsStructValue(table, call.returnType) ? "void" : NativeType(table, call.returnType);
}

bool IsGetter(const InternalCall& call)
{
    // Calling rfind with position 0 tests the prefix only. A get_ method that takes parameters is
    // no property and is written as an ordinary method.
    return call.method.rfind("get_", 0) == 0 && call.parameters.empty() && call.returnType != "void";
}

bool IsSetter(const InternalCall& call)
{
    return call.method.rfind("set_", 0) == 0 && call.parameters.size() == 1 && call.returnType == "void";
}

std::string Visibility(const std::string& name)
{
    // For a property the caller passes the name without its accessor prefix; with get_ in front,
    // the Internal_ prefix would not be found.
    return name.rfind("Internal_", 0) == 0 ? "internal" : "public";
}

// Goes on members without a body, which the runtime supplies.
constexpr const char* kInternalCallAttribute = "[MethodImpl(MethodImplOptions.InternalCall)]";
// Goes on the wrappers around a by-reference form and asks the JIT to fold that extra call into
// the caller.
constexpr const char* kInliningAttribute = "[MethodImpl(MethodImplOptions.AggressiveInlining)]";

// The parameter list of the script side's declaration, or of the by-reference form.
std::string ScriptParameters(const Table& table, const InternalCall& call, bool byReference)
{
    std::vector<std::string> parts;
    for (const Parameter& parameter : call.parameters)
    {
        // An out parameter stays out. A struct that is passed by value in the public member
        // becomes ref in the by-reference form, which hands the runtime its address.
        const char* mode = parameter.isOut ? "out "
                           : parameter.isRef || (byReference && IsStructValue(table, parameter.type)) ? "ref "
                                                                                                       : "";
        parts.push_back(mode + ScriptType(table, parameter.type) + " " + parameter.name);
    }
    if (byReference && IsStructValue(table, call.returnType))
        parts.push_back("out " + ScriptType(table, call.returnType) + " " + ResultName(call));
    return Joined(parts);
}

// The statements of a public member that calls the by-reference form with its own
// parameters.
// The arguments that pass a member's own parameters on to its by-reference form.
std::vector<std::string> ByReferenceArguments(const Table& table, const InternalCall& call)
{
    std::vector<std::string> arguments;
    for (const Parameter& parameter : call.parameters)
    {
        // C# wants the modifiers at a call to match the declaration, so this choice must follow
        // the one in ScriptParameters with byReference set.
        const char* mode = parameter.isOut ? "out " : parameter.isRef || IsStructValue(table, parameter.type) ? "ref " : "";
        arguments.push_back(mode + parameter.name);
    }
    return arguments;
}

// Writes the body of a wrapper. The arguments use the member's own parameter names, so a property
// setter's parameter must be called value in the table, the only name C# gives it inside an
// accessor.
std::string CallByReference(const Table& table, const InternalCall& call, const std::string& indent)
{
    std::vector<std::string> arguments = ByReferenceArguments(table, call);
    const std::string result = ResultName(call);
    if (IsStructValue(table, call.returnType))
    {
        arguments.push_back("out " + result);
        // For a method M that takes nothing and returns a struct S this gives "S result; M(out
        // result); return result;" on three lines.
        return indent + ScriptType(table, call.returnType) + " " + result + ";\n" + indent + call.method + "(" +
               Joined(arguments) + ");\n" + indent + "return " + result + ";\n";
    }
    return indent + (call.returnType == "void" ? "" : "return ") + call.method + "(" + Joined(arguments) + ");\n";
}

// The private extern that the runtime binds in place of a member crossing by reference.
std::string ByReferenceDeclaration(const Table& table, const InternalCall& call)
{
    // No visibility is written, which makes the member private in C#. It may share the public
    // member's name because its ref and out parameters give it another signature.
    return "        " + std::string(kInternalCallAttribute) + "\n        " + (call.isStatic ? "static " : "") +
           "extern " + (IsStructValue(table, call.returnType) ? "void" : ScriptType(table, call.returnType)) +
           " " + call.method + "(" + ScriptParameters(table, call, true) + ");\n";
}

// An accessor that crosses by reference gets a body calling the private extern; any other is left
// without a body and marked as an internal call.
void WriteAccessor(std::ostringstream& member, const Table& table, const InternalCall& call, const char* accessor)
{
    if (CrossesByReference(table, call))
        member << "            " << kInliningAttribute << "\n            " << accessor << "\n            {\n"
               << CallByReference(table, call, "                ") << "            }\n";
    else
        member << "            " << kInternalCallAttribute << "\n            " << accessor << ";\n";
}

void WriteClass(std::ostringstream& out, const Table& table, const std::string& className,
                const std::vector<const InternalCall*>& calls)
{
    // Static methods of a value type (LayerMask) extend its struct.
    const char* kind = table.FindStruct(className) != nullptr ? "struct" : "class";
    // Partial, so that other source can add members to the same type.
    out << "    public partial " << kind << " " << className << "\n    {\n";
    // Accessors pair up into properties by name and staticness.
    std::map<std::pair<std::string, bool>, const InternalCall*> setters;
    // The setters are gathered before anything is written, so that a getter can be joined with a
    // setter that comes later in the table.
    for (const InternalCall* call : calls)
    {
        if (IsSetter(*call))
            setters[{call->method.substr(4), call->isStatic}] = call;
    }
    // Holds the properties already written, so that a pair of accessors yields one property.
    // Staticness is part of the key, as it is in the setters' map.
    std::set<std::pair<std::string, bool>> written;
    std::vector<std::string> members;
    for (const InternalCall* call : calls)
    {
        std::ostringstream member;
        const std::string modifiers = Visibility(call->method) + (call->isStatic ? " static" : "");
        if (IsGetter(*call) || IsSetter(*call))
        {
            // Both prefixes are four characters long, so one cut serves get_ and set_ alike.
            const std::pair<std::string, bool> key{call->method.substr(4), call->isStatic};
            if (!written.insert(key).second)
                continue;
            const InternalCall* getter = IsGetter(*call) ? call : nullptr;
            const auto setter = setters.find(key);
            const std::string type = ScriptType(table, getter != nullptr ? call->returnType : call->parameters.front().type);
            // Decides whether the property itself is extern: it may be only when its accessors
            // have no bodies.
            const bool byReference = CrossesByReference(table, *call);
            member << "        " << Visibility(key.first) << (call->isStatic ? " static" : "")
                   << (byReference ? " " : " extern ") << type << " " << key.first << "\n        {\n";
            if (getter != nullptr)
                WriteAccessor(member, table, *getter, "get");
            if (setter != setters.end())
                WriteAccessor(member, table, *setter->second, "set");
            member << "        }\n";
            // The private externs are methods and cannot stand inside the property, so they follow
            // it as members of their own.
            if (byReference && getter != nullptr)
                member << "\n" << ByReferenceDeclaration(table, *getter);
            if (byReference && setter != setters.end())
                member << "\n" << ByReferenceDeclaration(table, *setter->second);
        }
        else if (CrossesByReference(table, *call) && call->method == ".ctor")
        {
            // A constructor cannot be called by name: the public one chains to the private
            // extern constructor that takes its structs by reference.
            member << "        public " << className << "(" << ScriptParameters(table, *call, false) << ") : this("
                   << Joined(ByReferenceArguments(table, *call)) << ")\n        {\n        }\n\n        " << kInternalCallAttribute << "\n        extern "
                   << className << "(" << ScriptParameters(table, *call, true) << ");\n";
        }
        else if (CrossesByReference(table, *call))
        {
            // Writes a public wrapper with the script's natural signature, then the private extern
            // overload of the same name that it calls.
            member << "        " << kInliningAttribute << "\n        " << modifiers << " "
                   << ScriptType(table, call->returnType) << " " << call->method << "("
                   << ScriptParameters(table, *call, false) << ")\n        {\n"
                   << CallByReference(table, *call, "            ") << "        }\n\n"
                   << ByReferenceDeclaration(table, *call);
        }
        else
        {
            const std::string parameters = ScriptParameters(table, *call, false);
            member << "        " << kInternalCallAttribute << "\n";
            // A constructor is written under the class name and without a return type.
            if (call->method == ".ctor")
                member << "        public extern " << className << "(" << parameters << ");\n";
            else
                member << "        " << modifiers << " extern " << ScriptType(table, call->returnType) << " "
                       << call->method << "(" << parameters << ");\n";
        }
        members.push_back(member.str());
    }
    // The members are collected first so that blank lines fall only between them, not before the
    // closing brace.
    for (std::size_t i = 0; i < members.size(); ++i)
        out << (i != 0 ? "\n" : "") << members[i];
    out << "    }\n";
}

// Each function once, in order of first appearance.
std::vector<const InternalCall*> DistinctFunctions(const Table& table, int family)
{
    // Several entries may name one engine function. The first one's types are used for it, so
    // entries that share a function must agree on its signature. The pointers lead into the table
    // and last only while its calls are unchanged.
    std::vector<const InternalCall*> functions;
    std::set<std::string> seen;
    for (const InternalCall& call : table.calls)
    {
        // A negative family takes all calls. The family is tested before the insertion, so a
        // function skipped for its family is not marked as seen.
        if ((family < 0 || call.family == family) && seen.insert(call.function).second)
            functions.push_back(&call);
    }
    return functions;
}

std::string FamilyConstant(int family)
{
    // The family must be a valid index into FamilyNames. A family named X gives kXBindings.
    return "k" + FamilyNames()[static_cast<std::size_t>(family)] + "Bindings";
}

std::string Quoted(const std::string& text)
{
    // Nothing is escaped, so the text must hold no quotes or backslashes.
    return "\"" + text + "\"";
}
} // namespace

// Describes the engine function itself, by types alone: an instance call that returns a float and
// takes nothing gives float(MonoObject*).
std::string NativeSignature(const Table& table, const InternalCall& call)
{
    return NativeType(table, call.returnType) + "(" + NativeParameters(table, call, false) + ")";
}

bool CrossesByReference(const Table& table, const InternalCall& call)
{
    return IsStructValue(table, call.returnType) ||
           std::any_of(call.parameters.begin(), call.parameters.end(), [&](const Parameter& parameter) {
               // A ref or out struct already crosses as a pointer and needs no second form; only
               // one passed by value does.
               return !parameter.IsPointer() && IsStructValue(table, parameter.type);
           });
}

// The declarations, the definitions, the family files and the index all take the name from here,
// so the suffix is chosen in one place.
std::string RegisteredFunction(const Table& table, const InternalCall& call)
{
    return CrossesByReference(table, call) ? call.function + "_ByReference" : call.function;
}

// The counterpart of NativeSignature for the function whose address is registered. The two are
// equal when no struct crosses by value.
std::string RegisteredSignature(const Table& table, const InternalCall& call)
{
    return RegisteredResultType(table, call) + "(" +
           NativeParameters(table, call, false, CrossesByReference(table, call)) + ")";
}

std::string WriteCSharp(const Table& table)
{
    std::ostringstream out;
    out << "// " << kGeneratedNotice << "\n\nusing System.Runtime.CompilerServices;\n\nnamespace QuarnEngine\n{\n";
    std::vector<std::string> classes;
    std::map<std::string, std::vector<const InternalCall*>> callsByClass;
    for (const InternalCall& call : table.calls)
    {
        // An empty list marks a class met for the first time. The vector keeps the classes in
        // table order, which the map, sorted by name, would lose.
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
    // Only filters repeats: the includes follow the order of the structs, each header at its first
    // use.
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
    out << "\n// The by-reference forms registered for the functions whose values cross as structs.\n";
    for (const InternalCall* call : DistinctFunctions(table, -1))
    {
        if (CrossesByReference(table, *call))
            out << RegisteredResultType(table, *call) << " " << RegisteredFunction(table, *call) << "("
                << NativeParameters(table, *call, true, true) << ");\n";
    }
    out << "} // namespace script_bindings\n";
    return out.str();
}

std::string WriteNativeFamily(const Table& table, int family)
{
    std::ostringstream out;
    out << "// " << kGeneratedNotice << "\n// The " << FamilyNames()[static_cast<std::size_t>(family)]
        << " binding file: its internal calls in registration order.\n\n";
    // All the family's calls are taken, not just distinct functions: two script names bound to one
    // function each need a row.
    std::vector<const InternalCall*> calls;
    for (const InternalCall& call : table.calls)
    {
        if (call.family == family)
            calls.push_back(&call);
    }
    // Returns early because C++ does not allow an array of unstated size with an empty
    // initializer.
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
            << RegisteredFunction(table, *call) << ")},\n";
    // The generated constant exists for its initializer: the comma expression calls
    // AddInternalCalls while static objects are set up, then yields true.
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
    // As in the family files, an empty array cannot be written, so the function returns an empty
    // span.
    if (table.calls.empty())
    {
        out << "} // namespace\n\nstd::span<const ScriptBindingTableEntry> GetScriptBindingTable()\n{\n"
            << "    return {};\n}\n";
        return out.str();
    }
    out << "const ScriptBindingTableEntry kEntries[] = {\n";
    // The number in each row counts script parameters, plus one for a struct result's out
    // parameter. An instance call with two parameters that returns a struct gives 3; self is not
    // counted, and the static flag beside it tells whether there is one.
    for (const InternalCall& call : table.calls)
        out << "    {" << FamilyConstant(call.family) << ", " << Quoted(call.className) << ", " << Quoted(call.method)
            << ", " << Quoted(FullName(call)) << ", " << (call.isStatic ? "true" : "false") << ", "
            << call.parameters.size() + (IsStructValue(table, call.returnType) ? 1 : 0)
            << ", reinterpret_cast<const void*>(&script_bindings::" << RegisteredFunction(table, call) << "), "
            << (CrossesByReference(table, call) ? "true" : "false") << "},\n";
    out << "};\n} // namespace\n\nstd::span<const ScriptBindingTableEntry> GetScriptBindingTable()\n{\n"
        << "    return kEntries;\n}\n";
    return out.str();
}

std::string WriteNativeByReferenceForms(const Table& table)
{
    std::ostringstream out;
    out << "// " << kGeneratedNotice << "\n// The by-reference forms: each reads the struct values its "
        << "pointers give, calls the engine\n// function and stores a struct result where the last pointer says.\n\n"
        << "#include \"Runtime/Export/Bindings/ScriptValueReads.h\"\n"
        << "#include \"Runtime/Export/Generated/ScriptBindingDeclarations.h\"\n\nnamespace script_bindings\n{\n";
    for (const InternalCall* call : DistinctFunctions(table, -1))
    {
        // The other functions are registered directly and need no second form.
        if (!CrossesByReference(table, *call))
            continue;
        std::vector<std::string> arguments;
        if (!call->isStatic)
            arguments.push_back("self");
        // Only a struct passed by value is read through its pointer. A ref or out parameter goes
        // on as the pointer it is, so the engine function can write to the caller's variable.
        for (const Parameter& parameter : call->parameters)
            arguments.push_back(!parameter.IsPointer() && IsStructValue(table, parameter.type)
                                    ? "ReadScriptValue(" + parameter.name + ")"
                                    : parameter.name);
        const std::string engineCall = call->function + "(" + Joined(arguments) + ")";
        out << RegisteredResultType(table, *call) << " " << RegisteredFunction(table, *call) << "("
            << NativeParameters(table, *call, true, true) << ")\n{\n    ";
        // With a struct result and one struct parameter p, an instance function F gets the body
        // "*result = F(self, ReadScriptValue(p));". The name must be the one NativeParameters
        // wrote, hence ResultName again.
        if (IsStructValue(table, call->returnType))
            out << "*" << ResultName(*call) << " = " << engineCall << ";\n";
        else
            out << (call->returnType == "void" ? "" : "return ") << engineCall << ";\n";
        out << "}\n\n";
    }
    out << "} // namespace script_bindings\n";
    return out.str();
}
} // namespace binding_table
