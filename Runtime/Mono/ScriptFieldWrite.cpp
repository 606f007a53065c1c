// Writing a script object's fields.

#include "Runtime/Mono/ScriptFieldWalker.h"

void TransferScriptFields(const ScriptFieldContext& context, BinaryWrite& transfer)
{
    ScriptFieldWalker<BinaryWrite>(transfer).Walk(context);
}
