// Visiting the engine-object references among a script object's fields.

#include "Runtime/Mono/ScriptFieldWalker.h"

void TransferScriptFields(const ScriptFieldContext& context, PPtrRemapTransfer& transfer)
{
    ScriptFieldWalker<PPtrRemapTransfer>(transfer).Walk(context);
}
