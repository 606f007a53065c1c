#pragma once
// The table of internal calls: every engine function that scripts reach, with its binding
// family, script class, method name, parameters and result. Both sides are generated from
// it, so the C# declarations and the native registration arrays always agree.
//
// The table's text, one entry per line ("#" starts a comment):
//   struct <script name> <engine type> <header>   a value type (crosses by reference, below)
//   enum <name>...                                  enumerations, crossing as 32-bit ints
//   object <name>...                                engine object classes (their twin)
//   handle <name>...                                handle classes (first field: a record)
//   class <name>...                                 plain managed classes written by hand in
//                                                   C#, crossing as object references
//   [<family>]                                      the binding family of the calls below
//   <class> static|instance <result> <method>(<type> <name>, ...) [= <function>]
// A parameter written "out <type> <name>" is one the call fills, and one written
// "ref <type> <name>" one the call reads and may change in place: the script passes either
// by reference and the native function gets a pointer to it.
// Struct values never cross in registers: the runtime's reflection invoke on x86_64 places
// the structs that the C calling convention passes in SSE registers (Vector2, Vector3,
// Quaternion, Color, Rect...) elsewhere than its compiled calls do, so a call made through
// MethodInfo.Invoke or PropertyInfo would read garbage or crash. A call with a struct
// parameter or result is therefore registered in its by-reference form: a private extern
// of the same name that takes every struct parameter by "ref" and returns a struct result
// through a last "out" parameter, wrapped by the public member scripts see (same name,
// types and properties), and a generated native function that turns the pointers back
// into the values the hand-written engine function takes.
// Built-in types: void, bool, byte, char (a UTF-16 unit), short, int, float, double, string, Type (System.Type), object
// (System.Object), IntPtr (a native record's address, void* on the engine side); any type followed by "[]" is an array of it,
// and one followed by "[,]" or "[,,]" a rectangular array of two or three dimensions. The function is named
// <class>_<method> unless given; several entries may name one function.

#include <string>
#include <string_view>
#include <vector>

namespace binding_table
{
// The twelve binding families in registration order: the file name of each, which is also
// its name in the table.
const std::vector<std::string>& FamilyNames();

enum class TypeKind
{
    Void,
    Bool,
    Byte,
    Char,
    Short,
    Int,
    Float,
    Double,
    String,
    SystemType,
    SystemObject,
    NativePointer,
    Enum,
    Struct,
    EngineObject,
    Handle,
    ManagedClass,
};

struct ResolvedType
{
    TypeKind kind = TypeKind::Void;
    std::string scriptName;
    bool isArray = false;
    // Dimensions of an array: 1 for "[]", 2 for "[,]", 3 for "[,,]".
    int rank = 0;
};

struct StructType
{
    std::string scriptName;
    std::string engineType;
    std::string header;
};

struct Parameter
{
    std::string type;
    std::string name;
    bool isOut = false;
    bool isRef = false;

    // Out and ref parameters reach the native function as pointers.
    bool IsPointer() const { return isOut || isRef; }
};

struct InternalCall
{
    int family = 0;
    std::string className;
    bool isStatic = true;
    std::string returnType;
    std::string method;
    std::vector<Parameter> parameters;
    std::string function;
    int line = 0;
};

struct Table
{
    std::vector<StructType> structs;
    std::vector<std::string> enums;
    std::vector<std::string> objectClasses;
    std::vector<std::string> handleClasses;
    std::vector<std::string> managedClasses;
    std::vector<InternalCall> calls;

    // False for a name the table does not know.
    bool Resolve(const std::string& type, ResolvedType& resolved) const;
    const StructType* FindStruct(const std::string& scriptName) const;
};

// False with "line N: reason" for the first fault: an unknown family or type, a malformed
// entry, a second entry with the same script name, a method without a family, an instance
// method of a class that is neither an engine object nor a handle class, or one function
// named by entries whose native signatures differ.
bool Parse(std::string_view text, Table& table, std::string& error);

// The script name the runtime binds: "QuarnEngine.<class>::<method>".
std::string FullName(const InternalCall& call);
// The native parameter list and result type of an entry's engine function.
std::string NativeSignature(const Table& table, const InternalCall& call);
// True when a struct parameter or result makes the entry cross in its by-reference form.
bool CrossesByReference(const Table& table, const InternalCall& call);
// The function the runtime is given for an entry: the engine function, or the generated
// by-reference form "<function>_ByReference".
std::string RegisteredFunction(const Table& table, const InternalCall& call);
// The native parameter list and result type of the registered function.
std::string RegisteredSignature(const Table& table, const InternalCall& call);

std::string WriteCSharp(const Table& table);
std::string WriteNativeDeclarations(const Table& table);
std::string WriteNativeFamily(const Table& table, int family);
std::string WriteNativeIndex(const Table& table);
std::string WriteNativeByReferenceForms(const Table& table);
} // namespace binding_table
