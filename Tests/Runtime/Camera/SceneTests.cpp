/*
 * Puts a Scene object in its manager slot and checks that GetScene returns it until it is
 * destroyed, and that its type tree has no fields. A second test switches the screen copy flag of
 * ImageFilters on and off.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Camera/TestCamera.h"

#include <gtest/gtest.h>

TEST(SceneTest, IsTheRegisteredLevelManagerOfItsSlotAndStoresNothing)
{
    EnsureCameraTestClasses();
    EXPECT_EQ(ClassIDFromName("Scene"), 29);
    EXPECT_TRUE(Object::IsDerivedFromClassID(29, LevelGameManager::kClassID));

    Object* scene = CreateObjectOfClass(Scene::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(GetScene(), nullptr);
    SetManagerInContext(ManagerContext::kScene, scene);
    EXPECT_EQ(GetScene(), scene);

    TypeTree tree;
    BuildTypeTree(*scene, tree, 0);
    EXPECT_EQ(tree.typeName, "Scene");
    EXPECT_TRUE(tree.children.empty());

    // Destroying the object must also empty the slot, or GetScene would go on returning a dead
    // pointer.
    DestroySingleObject(scene);
    EXPECT_EQ(GetScene(), nullptr);
}

TEST(ImageFiltersTest, ForceScreenCopyIsAGlobalSwitch)
{
    EXPECT_FALSE(ImageFilters::GetForceScreenCopy());
    ImageFilters::SetForceScreenCopy(true);
    EXPECT_TRUE(ImageFilters::GetForceScreenCopy());
    // The flag outlives the test, so a repeated run needs it back at false.
    ImageFilters::SetForceScreenCopy(false);
    EXPECT_FALSE(ImageFilters::GetForceScreenCopy());
}
