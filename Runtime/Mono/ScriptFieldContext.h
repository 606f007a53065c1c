#pragma once
// The serialized fields of a script instance: one walk per transfer back-end, all sharing
// the same field selection, order and type dispatch. A walk visits one class level of
// one managed object; base classes and nested serializable objects get their own level.

#include "Runtime/Mono/MonoTypes.h"

struct ManagedClassCache;
class BinaryWrite;
class FastBinaryRead;
class FastBinaryReadSwapped;
class PPtrRemapTransfer;
class SafeBinaryRead;
class TypeTreeBuilder;

struct ScriptFieldContext
{
    // The object whose field storage is read or written; null while the tree of an
    // array's element class is built.
    MonoObject* object = nullptr;
    // The class whose own declared fields this level visits.
    MonoClass* klass = nullptr;
    // The level's class carries SerializePrivateVariables.
    bool serializeNonPublic = false;
    const ManagedClassCache* classCache = nullptr;
    // 0 for the script's own class; nested objects sit one deeper than their container.
    int depth = 0;
};

// Class-typed fields are followed into nested objects only from levels up to this depth,
// so nested objects exist at depths 1 to 16.
constexpr int kMaxScriptFieldNestingDepth = 15;

// Meta flags of script field nodes; bytes and bools also show as toggles.
constexpr unsigned kScriptFieldFlags = 0x800;
constexpr unsigned kScriptByteFieldFlags = 0x900;

// Whether the class's custom attributes hold SerializePrivateVariables.
bool HasSerializePrivateVariables(MonoClass* klass, const ManagedClassCache& classCache);

void TransferScriptFields(const ScriptFieldContext& context, TypeTreeBuilder& transfer);
void TransferScriptFields(const ScriptFieldContext& context, BinaryWrite& transfer);
void TransferScriptFields(const ScriptFieldContext& context, FastBinaryRead& transfer);
void TransferScriptFields(const ScriptFieldContext& context, FastBinaryReadSwapped& transfer);
void TransferScriptFields(const ScriptFieldContext& context, SafeBinaryRead& transfer);
void TransferScriptFields(const ScriptFieldContext& context, PPtrRemapTransfer& transfer);
