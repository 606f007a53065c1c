#pragma once
// Every internal call of the table, as generated from Runtime/Export/ScriptBindings.txt:
// what the runtime must bind, and to which engine function.

#include "Runtime/BaseClasses/ScriptBindingFamilies.h"

#include <span>

struct ScriptBindingTableEntry
{
    ScriptBindingFamilyID family;
    const char* className;
    const char* method;
    // "QuarnEngine.<class>::<method>"
    const char* fullName;
    bool isStatic;
    // Of the registered method, without the instance of an instance method: a struct result
    // adds the by-reference form's last parameter.
    int parameterCount;
    // The registered function: the engine function or its by-reference form.
    const void* function;
    // A struct parameter or result: the call crosses in its by-reference form.
    bool byReference;
};

std::span<const ScriptBindingTableEntry> GetScriptBindingTable();
