/*
 * Keeps the callback table; setting it replaces the whole table, not single callbacks.
 */
#include "Runtime/Mono/ScriptDomainSeams.h"

namespace
{
ScriptDomainSeams gSeams;
}

const ScriptDomainSeams& GetScriptDomainSeams()
{
    return gSeams;
}

void SetScriptDomainSeams(const ScriptDomainSeams& seams)
{
    gSeams = seams;
}
