#pragma once
// Engine class IDs and managed classes, both ways. The script manager owns the tables
// (one entry per class ID up to the highest registered one) and rebuilds them for every
// script domain; their storage is also published here, so that making a script twin needs
// no manager.

#include <span>

struct MonoClass;
struct MonoImage;
struct MonoVTable;

// Whether the class is the base class, derives from it or implements it (an interface);
// false when either is null.
bool DerivesFromOrIs(MonoClass* klass, MonoClass* baseClass);

// The managed class that stands for an engine class in the image: the class of the same
// name in "QuarnEngine" when it derives from (or is) the managed Object class, else the
// same for the nearest engine base class; null when not even Object has one.
MonoClass* FindDerivedEngineClass(int classID, MonoImage* image, MonoClass* managedObjectClass);

// The engine class ID of a managed class: its own name (a "QuarnEngine" class, with
// "ScriptableObject" read as "MonoBehaviour") or its nearest base's; -1 when no class of
// its ancestry is an engine class.
int MonoClassToClassID(MonoClass* klass);

// The tables of the manager that built them last; empty while none exists. An entry is
// null for a class ID without a managed class.
std::span<MonoClass* const> GetClassIDToMonoClassTable();
std::span<MonoVTable* const> GetClassIDToMonoVTableTable();

namespace class_tables_detail
{
// For the manager: its tables' storage, published after every change and withdrawn when it
// goes.
void PublishClassIDTables(std::span<MonoClass* const> classes, std::span<MonoVTable* const> vtables);
void WithdrawClassIDTables(const MonoClass* const* classes);
} // namespace class_tables_detail
