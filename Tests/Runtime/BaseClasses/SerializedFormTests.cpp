// The type tree each object-model class builds, compared node by node with the form its
// data has on disk: names, types, order, versions, flags and alignment.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

#include <string>

namespace
{
using SerializedFormTest = SceneTest;

// The tag manager's 32 layer fields follow one naming rule; the table spells it out.
std::string TagManagerTable()
{
    std::string table = "TagManager Base\n"
                        "  vector tags flags=0x800\n"
                        "    string data\n";
    for (int layer = 0; layer < 32; ++layer)
        table += (layer < 8 ? "  string \"Builtin Layer " : "  string \"User Layer ") + std::to_string(layer) +
                 (layer < 8 ? "\" flags=0x810 align\n" : "\" flags=0x800 align\n");
    return table;
}

TEST_F(SerializedFormTest, EachClassBuildsItsStoredForm)
{
    const SerializedFormCase cases[] = {
        {GameObject::kClassID, R"(
GameObject Base version=3
  vector m_Component flags=0x10061
    pair data
      SInt32 first
      PPtr<Component> second
  UInt32 m_Layer
  string m_Name align
  UInt16 m_Tag
  UInt8 m_IsActive flags=1
)"},
        {Component::kClassID, R"(
Component Base
  PPtr<GameObject> m_GameObject flags=0x10061
)"},
        {Transform::kClassID, R"(
Transform Base
  PPtr<GameObject> m_GameObject flags=0x10061
  Quaternionf m_LocalRotation flags=0x800
  Vector3f m_LocalPosition flags=0x800
  Vector3f m_LocalScale flags=0x800
  vector m_Children flags=0x10061
    PPtr<Transform> data
  PPtr<Transform> m_Father flags=0x10081
)"},
        {TagManager::kClassID, TagManagerTable()},
    };
    for (const SerializedFormCase& form : cases)
        EXPECT_TRUE(NewObjectMatchesTable(form.classID, form.table)) << ClassIDToString(form.classID);
}

// Copies and clones leave out the owner links: with option 2 a component writes nothing of
// its game object and a transform nothing of its hierarchy.
TEST_F(SerializedFormTest, OptionTwoLeavesOutTheLinks)
{
    const SerializedFormCase cases[] = {
        {Component::kClassID, "Component Base\n"},
        {Transform::kClassID, R"(
Transform Base
  Quaternionf m_LocalRotation flags=0x800
  Vector3f m_LocalPosition flags=0x800
  Vector3f m_LocalScale flags=0x800
)"},
    };
    for (const SerializedFormCase& form : cases)
        EXPECT_TRUE(NewObjectMatchesTable(form.classID, form.table, 2)) << ClassIDToString(form.classID);
}
} // namespace
