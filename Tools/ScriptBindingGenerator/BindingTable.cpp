/*
 * Turns the text of a binding table into a Table, reading it once from top to bottom. Parse strips
 * each line and takes it as a family header, a type declaration or a call; ParseCall breaks a call
 * apart and checks its types through Table::Resolve. Both see only what earlier lines have added,
 * so a type has to be declared before a call uses it, and a header applies until the next one. The
 * first fault ends the run through Fail, whose false is handed up to the caller.
 */
#include "Tools/ScriptBindingGenerator/BindingTable.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace binding_table
{
namespace
{
struct BuiltinType
{
    const char* name;
    TypeKind kind;
};

constexpr BuiltinType kBuiltinTypes[] = {
    {"void", TypeKind::Void},           {"bool", TypeKind::Bool},     {"int", TypeKind::Int},
    {"float", TypeKind::Float},         {"double", TypeKind::Double}, {"string", TypeKind::String},
    {"Type", TypeKind::SystemType},     {"object", TypeKind::SystemObject}, {"byte", TypeKind::Byte},
    {"char", TypeKind::Char},           {"short", TypeKind::Short},   {"IntPtr", TypeKind::NativePointer},
};

// Returns an owned copy, so the result outlives the text it was cut from. Text of nothing but
// whitespace gives an empty string, since the second loop stops at begin.
std::string Trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The cast is needed because std::isspace is undefined for a negative char, which a non-ASCII
    // byte can be.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// ".ctor" is let through by name because its dot would fail IsIdentifier.
bool IsMethodName(const std::string& text)
{
    return text == ".ctor" || IsIdentifier(text);
}

bool Fail(std::string& error, int line, const std::string& reason)
{
    error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The parameter texts between top-level commas: the commas of "float[,]" stay inside their
// parameter.
std::vector<std::string> SplitParameters(const std::string& text)
{
    // Starts with one empty entry, so blank text would yield one parameter, not none; ParseCall
    // makes no call for an empty list. A trailing comma also leaves an empty last entry, which
    // ParseCall rejects as malformed.
    std::vector<std::string> parameters(1);
    int depth = 0;
    for (char c : text)
    {
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == ',' && depth == 0)
            parameters.emplace_back();
        else
            parameters.back() += c;
    }
    return parameters;
}

// Expects a fresh call: parameters are appended to those it already has. On false the call may be
// half filled.
bool ParseCall(const std::string& text, int family, int line, const Table& table, InternalCall& call,
               std::string& error)
{
    const std::size_t open = text.find('(');
    const std::size_t close = text.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return Fail(error, line, "expected <class> static|instance <result> <method>(<parameters>)");

    const std::vector<std::string> head = Words(text.substr(0, open));
    if (head.size() != 4)
        return Fail(error, line, "expected <class> static|instance <result> <method>(<parameters>)");
    call.family = family;
    call.line = line;
    call.className = head[0];
    if (head[1] != "static" && head[1] != "instance")
        return Fail(error, line, "expected static or instance, not \"" + head[1] + "\"");
    call.isStatic = head[1] == "static";
    call.returnType = head[2];
    call.method = head[3];
    if (!IsIdentifier(call.className) || !IsMethodName(call.method))
        return Fail(error, line, "malformed class or method name");

    const std::string parameterText = Trim(text.substr(open + 1, close - open - 1));
    if (!parameterText.empty())
    {
        for (const std::string& one : SplitParameters(parameterText))
        {
            std::vector<std::string> words = Words(one);
            // "out int hit" has three words, so isOut is set and "out" is erased, leaving "int"
            // and "hit". Any other three-word parameter keeps its extra word and fails the size
            // check below.
            const bool isOut = words.size() == 3 && words[0] == "out";
            const bool isRef = words.size() == 3 && words[0] == "ref";
            if (isOut || isRef)
                words.erase(words.begin());
            if (words.size() != 2 || !IsIdentifier(words[1]))
                return Fail(error, line, "malformed parameter \"" + Trim(one) + "\"");
            call.parameters.push_back({words[0], words[1], isOut, isRef});
        }
    }

    // Without a tail, class Texture and method .ctor give Texture_ctor, as a dot cannot stand in a
    // C++ name. The "=" needs spaces around it: "=Load" is a single word and is refused.
    const std::vector<std::string> tail = Words(text.substr(close + 1));
    if (tail.empty())
        call.function = call.className + "_" + (call.method == ".ctor" ? std::string("ctor") : call.method);
    else if (tail.size() == 2 && tail[0] == "=" && IsIdentifier(tail[1]))
        call.function = tail[1];
    else
        return Fail(error, line, "expected \"= <function>\" after the parameters");

    ResolvedType resolved;
    // A void result passes here, while the loop below refuses void as a parameter type.
    if (!table.Resolve(call.returnType, resolved))
        return Fail(error, line, "unknown type \"" + call.returnType + "\"");
    for (const Parameter& parameter : call.parameters)
    {
        if (!table.Resolve(parameter.type, resolved) || resolved.kind == TypeKind::Void)
            return Fail(error, line, "unknown type \"" + parameter.type + "\"");
    }
    // Only an instance method needs a declared class; the class of a static one is not looked up.
    if (!call.isStatic && !Contains(table.objectClasses, call.className) &&
        !Contains(table.handleClasses, call.className))
        return Fail(error, line, "instance method of \"" + call.className + "\", which is no object or handle class");
    return true;
}
} // namespace

// The position of a name is the number kept in InternalCall::family and handed to
// WriteNativeFamily, so moving an entry renumbers families.
const std::vector<std::string>& FamilyNames()
{
    static const std::vector<std::string> names = {"BaseClass", "Animations", "Graphics", "GUI",
                                                   "GUIUtility", "Gizmos",   "Math",     "Networking",
                                                   "Physics",   "TextAsset",  "Terrain",  "Utils"};
    return names;
}

// The result points into the structs vector, so adding a struct may leave it dangling. Null means
// that no struct has this name.
const StructType* Table::FindStruct(const std::string& scriptName) const
{
    for (const StructType& type : structs)
    {
        if (type.scriptName == scriptName)
            return &type;
    }
    return nullptr;
}

// Strips at most one array suffix, then matches the rest against the built-in names and the
// declared lists. "int[][]" becomes "int[]", which matches nothing, so arrays of arrays are
// refused. On false, resolved has been partly overwritten and its kind means nothing.
bool Table::Resolve(const std::string& type, ResolvedType& resolved) const
{
    std::string element = type;
    resolved.rank = 0;
    for (const char* suffix : {"[]", "[,]", "[,,]"})
    {
        const std::size_t length = std::char_traits<char>::length(suffix);
        // The strict size comparison keeps a bare "[]" from becoming an array of an empty name.
        if (element.size() > length && element.compare(element.size() - length, length, suffix) == 0)
        {
            // A suffix is two brackets and one comma fewer than it has dimensions: "[,]" is 3
            // characters long and gives rank 2.
            resolved.rank = static_cast<int>(length) - 1;
            element.resize(element.size() - length);
            break;
        }
    }
    resolved.isArray = resolved.rank != 0;
    resolved.scriptName = element;
    for (const BuiltinType& builtin : kBuiltinTypes)
    {
        if (element == builtin.name)
        {
            resolved.kind = builtin.kind;
            return !(resolved.isArray && resolved.kind == TypeKind::Void);
        }
    }
    // Parse lets no name into two lists, so the order of these tests does not change the result.
    if (FindStruct(element) != nullptr)
        resolved.kind = TypeKind::Struct;
    else if (Contains(enums, element))
        resolved.kind = TypeKind::Enum;
    else if (Contains(objectClasses, element))
        resolved.kind = TypeKind::EngineObject;
    else if (Contains(handleClasses, element))
        resolved.kind = TypeKind::Handle;
    else if (Contains(managedClasses, element))
        resolved.kind = TypeKind::ManagedClass;
    else
        return false;
    return true;
}

// Clears table first. On failure it still holds what the lines before the fault added, so its
// content counts only after true.
bool Parse(std::string_view text, Table& table, std::string& error)
{
    table = Table();
    int family = -1;
    std::set<std::string> fullNames;
    std::map<std::string, std::string> functionSignatures;
    std::set<std::string> typeNames;

    std::istringstream lines{std::string(text)};
    std::string rawLine;
    int lineNumber = 0;
    while (std::getline(lines, rawLine))
    {
        ++lineNumber;
        // Trim also drops the "\r" that getline leaves from a Windows line ending.
        const std::size_t comment = rawLine.find('#');
        const std::string line = Trim(comment == std::string::npos ? rawLine : rawLine.substr(0, comment));
        if (line.empty())
            continue;

        if (line.front() == '[')
        {
            // A lone "[" fails here too, so the line has at least two characters and size() - 2
            // below cannot wrap around.
            if (line.back() != ']')
                return Fail(error, lineNumber, "malformed family header");
            const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
            const std::vector<std::string>& families = FamilyNames();
            auto found = std::find(families.begin(), families.end(), name);
            if (found == families.end())
                return Fail(error, lineNumber, "unknown binding family \"" + name + "\"");
            family = static_cast<int>(found - families.begin());
            continue;
        }

        const std::vector<std::string> words = Words(line);
        const std::string& keyword = words[0];
        if (keyword == "struct" || keyword == "enum" || keyword == "object" || keyword == "handle" ||
            keyword == "class")
        {
            if (keyword == "struct" && words.size() != 4)
                return Fail(error, lineNumber, "expected struct <script name> <engine type> <header>");
            if (words.size() < 2)
                return Fail(error, lineNumber, "expected at least one type name");
            // Of a struct's words only the first after the keyword is a script name; the engine
            // type and header are stored unchecked. The other keywords declare every word that
            // follows them.
            const std::size_t nameCount = keyword == "struct" ? 2 : words.size();
            for (std::size_t i = 1; i < nameCount; ++i)
            {
                ResolvedType builtin;
                // The set catches a name repeated within one line, as in "enum Key Key", which
                // Resolve would miss because the lists grow only after this loop. Resolve catches
                // the built-in names. It succeeds for "void" as well, which is let past so that
                // the next test can give its own message.
                if (!IsIdentifier(words[i]) || !typeNames.insert(words[i]).second ||
                    (table.Resolve(words[i], builtin) && builtin.kind != TypeKind::Void))
                    return Fail(error, lineNumber, "type \"" + words[i] + "\" is malformed or declared twice");
                if (words[i] == "void")
                    return Fail(error, lineNumber, "type \"void\" is built in");
            }
            if (keyword == "struct")
                table.structs.push_back({words[1], words[2], words[3]});
            else
            {
                std::vector<std::string>& list = keyword == "enum"     ? table.enums
                                                 : keyword == "object" ? table.objectClasses
                                                 : keyword == "class"  ? table.managedClasses
                                                                       : table.handleClasses;
                list.insert(list.end(), words.begin() + 1, words.end());
            }
            continue;
        }

        if (family < 0)
            return Fail(error, lineNumber, "an internal call before the first [family] header");
        InternalCall call;
        if (!ParseCall(line, family, lineNumber, table, call, error))
            return false;
        // FullName leaves out the parameters, so a second overload of a method is refused even
        // when its parameters differ.
        if (!fullNames.insert(FullName(call)).second)
            return Fail(error, lineNumber, "\"" + FullName(call) + "\" is listed twice");
        const std::string signature = NativeSignature(table, call);
        // emplace leaves an existing entry alone, so each later call naming a function is compared
        // with the signature of the first.
        auto [existing, inserted] = functionSignatures.emplace(call.function, signature);
        if (!inserted && existing->second != signature)
            return Fail(error, lineNumber, "function \"" + call.function + "\" is named with another signature");
        table.calls.push_back(std::move(call));
    }
    return true;
}

// The method name goes in as written: class Camera and method .ctor give
// "QuarnEngine.Camera::.ctor".
std::string FullName(const InternalCall& call)
{
    return "QuarnEngine." + call.className + "::" + call.method;
}
} // namespace binding_table
