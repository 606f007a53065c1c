// Every manager the engine registers is stored under the root type its kind gives: a
// manager without fields of its own as a bare global or level manager, a manager with
// fields under its own class name. The stored root type is what readers of older data
// match, so a manager that names itself without adding a field breaks those files.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/StaticClassTable.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
std::string ExpectedRootType(const ClassRecord& record, const TypeTree& tree)
{
    // The scene registry and the animation manager store nothing, yet their stored forms
    // name their own classes.
    if (record.className == "Scene" || record.className == "AnimationManager")
        return record.className;
    if (!tree.children.empty())
        return record.className;
    return Object::IsDerivedFromClassID(record.classID, GlobalGameManager::kClassID) ? "GlobalGameManager"
                                                                                     : "GameManager";
}
} // namespace

TEST(ManagerRootType, EveryRegisteredManagerHasTheRootTypeOfItsKind)
{
    std::set<std::string> checked;
    for (const StaticClassEntry& entry : GetStaticClassTable())
    {
        const ClassRecord* record = FindClassRecord(entry.classID);
        if (record == nullptr || record->factory == nullptr || record->isAbstract ||
            !Object::IsDerivedFromClassID(entry.classID, GameManager::kClassID))
            continue;
        SCOPED_TRACE(record->className);
        Object* manager = CreateObjectOfClass(entry.classID, 0, nullptr, ObjectCreationMode::Registered);
        ASSERT_NE(manager, nullptr);
        TypeTree tree;
        BuildTypeTree(*manager, tree, 0);
        EXPECT_EQ(tree.m_Name, "Base");
        EXPECT_EQ(tree.typeName, ExpectedRootType(*record, tree));
        DestroySingleObject(manager);
        checked.insert(record->className);
    }
    // The walk reached the managers of both kinds, with and without fields.
    for (const char* name : {"RenderManager", "DelayedCallManager", "NotificationManager", "QualitySettings",
                             "InputManager", "TimeManager", "MonoManager", "BehaviourManager", "Scene"})
        EXPECT_EQ(checked.count(name), 1u) << name << " was not checked";
}
