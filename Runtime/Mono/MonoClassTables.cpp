/*
 * Translates between engine class IDs and managed classes in both directions. BuildClassIDTables
 * resolves the registered IDs through FindDerivedEngineClass, keeps classes and vtables in the
 * manager's vectors and publishes views of them for code that has no manager. MonoClassToClassID
 * goes the other way by walking up the managed parents. The published views own nothing, so they
 * have to be set again when the vectors are resized and withdrawn before these are freed.
 */
#include "Runtime/Mono/MonoClassTables.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kEngineNamespace = "QuarnEngine";

std::span<MonoClass* const> gClassIDToMonoClass;
std::span<MonoVTable* const> gClassIDToMonoVTable;

// Interfaces are left out of this test, unlike in DerivesFromOrIs.
bool IsClassOrSubclass(MonoClass* klass, MonoClass* baseClass)
{
    return klass == baseClass || mono_class_is_subclass_of(klass, baseClass, false);
}
} // namespace

bool DerivesFromOrIs(MonoClass* klass, MonoClass* baseClass)
{
    return klass != nullptr && baseClass != nullptr &&
           (klass == baseClass || mono_class_is_subclass_of(klass, baseClass, true));
}

MonoClass* FindDerivedEngineClass(int classID, MonoImage* image, MonoClass* managedObjectClass)
{
    if (image == nullptr || managedObjectClass == nullptr)
        return nullptr;
    // The loop has no condition of its own; it ends at Object, which is tested after the lookup so
    // that Object's own managed class is still tried.
    for (int id = classID;; id = GetBaseClassID(id))
    {
        const std::string& name = ClassIDToString(id);
        if (!name.empty())
        {
            // A class that merely shares the name but does not derive from the managed Object is
            // passed over, and the search goes on with the engine base class.
            MonoClass* klass = mono_class_from_name(image, kEngineNamespace, name.c_str());
            if (klass != nullptr && IsClassOrSubclass(klass, managedObjectClass))
                return klass;
        }
        if (id == Object::kClassID)
            return nullptr;
    }
}

int MonoClassToClassID(MonoClass* klass)
{
    // A game's own class outside the engine namespace is skipped and its parent tried, so one
    // derived directly from MonoBehaviour yields MonoBehaviour's ID. An engine-namespace class
    // whose name has no ID is passed over in the same way.
    for (; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        if (std::strcmp(mono_class_get_namespace(klass), kEngineNamespace) != 0)
            continue;
        const char* name = mono_class_get_name(klass);
        // Script objects that are not components are MonoBehaviours to the engine.
        if (std::strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        const int classID = ClassIDFromName(name);
        if (classID != -1)
            return classID;
    }
    return -1;
}

std::span<MonoClass* const> GetClassIDToMonoClassTable()
{
    return gClassIDToMonoClass;
}

std::span<MonoVTable* const> GetClassIDToMonoVTableTable()
{
    return gClassIDToMonoVTable;
}

void class_tables_detail::PublishClassIDTables(std::span<MonoClass* const> classes,
                                               std::span<MonoVTable* const> vtables)
{
    gClassIDToMonoClass = classes;
    gClassIDToMonoVTable = vtables;
}

void class_tables_detail::WithdrawClassIDTables(const MonoClass* const* classes)
{
    // Another manager's tables stay: only storage about to be freed is withdrawn.
    if (gClassIDToMonoClass.data() != classes)
        return;
    gClassIDToMonoClass = {};
    gClassIDToMonoVTable = {};
}

void MonoManager::BuildClassIDTables(MonoImage* engineImage)
{
    std::vector<int> classIDs;
    FindAllDerivedClasses(Object::kClassID, classIDs, false);
    int highestClassID = -1;
    for (int classID : classIDs)
        highestClassID = std::max(highestClassID, classID);

    // The ID is the index, so a highest ID of 114 needs 115 entries. With no registered class, -1
    // + 1 gives empty tables.
    const std::size_t size = static_cast<std::size_t>(highestClassID + 1);
    m_ClassIDToMonoClass.assign(size, nullptr);
    m_ClassIDToVTable.assign(size, nullptr);
    // Must follow the two assignments, which may move the storage. The entries filled in below
    // show through the views without publishing again, and without an engine image the published
    // entries stay null.
    class_tables_detail::PublishClassIDTables(m_ClassIDToMonoClass, m_ClassIDToVTable);
    if (engineImage == nullptr)
        return;

    MonoClass* managedObjectClass = mono_class_from_name(engineImage, kEngineNamespace, "Object");
    MonoDomain* domain = mono_domain_get();
    for (int classID : classIDs)
    {
        // This may be the class of an engine base, so several IDs can share one managed class. IDs
        // between the registered ones keep their null entries.
        MonoClass* klass = FindDerivedEngineClass(classID, engineImage, managedObjectClass);
        m_ClassIDToMonoClass[static_cast<std::size_t>(classID)] = klass;
        if (klass != nullptr)
            m_ClassIDToVTable[static_cast<std::size_t>(classID)] = mono_class_vtable(domain, klass);
    }
    // Twins made from here on use the layout of this assembly's Object class.
    RefreshScriptWrapperLayout();
}

MonoClass* MonoManager::GetClassForClassID(int classID) const
{
    // Class IDs reach here from data and scripts too: one past the table is no class.
    if (classID < 0 || static_cast<std::size_t>(classID) >= m_ClassIDToMonoClass.size())
        return nullptr;
    return m_ClassIDToMonoClass[static_cast<std::size_t>(classID)];
}
