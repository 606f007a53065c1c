// Reading a script object's fields: streamed in either byte order, or matched by name
// against the tree stored with the data.

#include "Runtime/Mono/ScriptFieldWalker.h"

void TransferScriptFields(const ScriptFieldContext& context, FastBinaryRead& transfer)
{
    ScriptFieldWalker<FastBinaryRead>(transfer).Walk(context);
}

void TransferScriptFields(const ScriptFieldContext& context, FastBinaryReadSwapped& transfer)
{
    ScriptFieldWalker<FastBinaryReadSwapped>(transfer).Walk(context);
}

void TransferScriptFields(const ScriptFieldContext& context, SafeBinaryRead& transfer)
{
    ScriptFieldWalker<SafeBinaryRead>(transfer).Walk(context);
}
