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
    // Without the instance of an instance method.
    int parameterCount;
    const void* function;
};

std::span<const ScriptBindingTableEntry> GetScriptBindingTable();
