// Physics components and settings read from stored data through their type trees: data of
// older layouts (the box's half size, the misspelt bounce threshold) and values that must
// not reach the kit.

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

class StoredFieldTest : public PhysicsSceneTest
{
};

TypeTree* FindField(TypeTree& tree, const std::string& name)
{
    for (TypeTree& child : tree.children)
        if (child.m_Name == name)
            return &child;
    return nullptr;
}

// Writes the source object, lets the case turn its tree and bytes into older or damaged
// data, and reads them into the target through that tree.
using Edit = std::function<void(TypeTree&, Bytes&)>;

void ReadThroughTree(Object& source, Object& target, const Edit& edit)
{
    TypeTree tree = ObjectTreeOf(source);
    Bytes bytes = WriteObjectNative(source);
    edit(tree, bytes);
    ReadObjectSafe(tree, bytes, target, 0);
}

void Rename(TypeTree& tree, const char* from, const char* to)
{
    TypeTree* field = FindField(tree, from);
    ASSERT_NE(field, nullptr) << from;
    field->m_Name = to;
}

TEST_F(StoredFieldTest, OlderBoxDataHoldsTheHalfSize)
{
    BoxCollider* written = MakeGround(Vector3f::zero, Vector3f{1, 2, 3});
    written->SetCenter(Vector3f{0.5f, 0, 0});
    BoxCollider* older = MakeGround(Vector3f{10, 0, 0}, Vector3f::one);
    ReadThroughTree(*written, *older, [](TypeTree& tree, Bytes&) {
        tree.version = 1;
        Rename(tree, "m_Size", "m_Extents");
    });
    EXPECT_EQ(older->GetSize(), (Vector3f{2, 4, 6}));
    EXPECT_EQ(older->GetCenter(), (Vector3f{0.5f, 0, 0}));

    // Data of the current version holds the full size.
    BoxCollider* current = MakeGround(Vector3f{20, 0, 0}, Vector3f::one);
    ReadThroughTree(*written, *current, [](TypeTree&, Bytes&) {});
    EXPECT_EQ(current->GetSize(), (Vector3f{1, 2, 3}));
}

TEST_F(StoredFieldTest, ManagerSettingsFromStoredData)
{
    struct Case
    {
        const char* name;
        Edit edit;
        float bounceThreshold;
        Vector3f gravity;
        bool refused;
    };
    const Vector3f written{1, -2, 3};
    const Case cases[] = {
        {"current layout", [](TypeTree&, Bytes&) {}, 3.0f, written, false},
        {"the misspelt bounce threshold of older data",
         [](TypeTree& tree, Bytes&) { Rename(tree, "m_BounceThreshold", "m_BounceTreshold"); }, 3.0f, written,
         false},
        // Gravity is the manager's first field: its x becomes infinite and the whole
        // vector is refused, the manager keeping its own.
        {"infinite gravity",
         [](TypeTree& tree, Bytes& bytes) {
             ASSERT_EQ(tree.children.front().m_Name, "m_Gravity");
             const float infinite = INFINITY;
             std::memcpy(bytes.data(), &infinite, sizeof(infinite));
         },
         3.0f, Vector3f{0, -9.81f, 0}, true},
    };
    m_Manager->SetGravity(written);
    m_Manager->SetBounceThreshold(3.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearErrors();
        auto* read = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        ReadThroughTree(*m_Manager, *read, c.edit);
        EXPECT_FLOAT_EQ(read->GetBounceThreshold(), c.bounceThreshold);
        EXPECT_EQ(read->GetGravity(), c.gravity);
        const std::vector<std::string> expectedErrors =
            c.refused ? std::vector<std::string>{"Invalid parameter because it was infinity or nan."}
                      : std::vector<std::string>{};
        EXPECT_EQ(Errors(), expectedErrors);
        DestroySingleObject(read);
        // The read wrote the kit's parameters, which the manager shares.
        m_Manager->SetBounceThreshold(3.0f);
    }
}
} // namespace
