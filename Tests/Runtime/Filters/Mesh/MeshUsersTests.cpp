// The objects that use a mesh: told of changes in list order (a receiver may leave the
// list while it is told), and told of the mesh's death before anything else is let go.

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mesh_test;

namespace
{
// What the users, the one-frame renderers and the physics kit saw, in order.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}
} // namespace

// Stands for a component that uses a mesh (a filter or a collider): logs the mesh
// messages it gets and may leave the mesh's user list when it gets one.
class MeshUserRecorder : public NamedObject
{
    DECLARE_OBJECT_CLASS(MeshUserRecorder, NamedObject, 280)

public:
    MeshUserRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode), node(this) {}
    static void InitializeClass()
    {
        REGISTER_MESSAGE_VOID(MeshUserRecorder, kDidModifyMesh, OnModified);
        REGISTER_MESSAGE_VOID(MeshUserRecorder, kDidModifyMeshDelete, OnDeleted);
    }
    void OnModified() { Record("modified"); }
    void OnDeleted() { Record("deleted"); }

    ListNode<Object> node;
    bool leaveWhenTold = false;

private:
    void Record(const char* what)
    {
        Events().push_back(GetName() + std::string(" ") + what);
        if (leaveWhenTold)
            node.RemoveFromList();
    }
};

IMPLEMENT_OBJECT_CLASS(MeshUserRecorder)

namespace
{
const bool gRecorderHooked = [] {
    RegisterClassCallbacks(MeshUserRecorder::kClassID, &MeshUserRecorder::RegisterClass, nullptr, nullptr);
    return true;
}();

class DrawOnceRecorder : public MeshDrawOnceUser
{
public:
    void ClearMesh() override { Events().emplace_back("draw once cleared"); }
    ListNode<MeshDrawOnceUser> node{this};
};

// A kit whose physics meshes are tokens; it logs their release.
class ReleaseRecordingKit : public PhysicsMeshKit
{
public:
    bool CookConvexMesh(const PhysicsConvexMeshDescription&, PhysicsMemoryStream& stream) override
    {
        return stream.StoreBuffer("c", 1);
    }
    bool CookTriangleMesh(const PhysicsTriangleMeshDescription&, PhysicsMemoryStream& stream) override
    {
        return stream.StoreBuffer("t", 1);
    }
    PhysicsConvexMesh* CreateConvexMesh(PhysicsMemoryStream&) override
    {
        return reinterpret_cast<PhysicsConvexMesh*>(&m_Token);
    }
    PhysicsTriangleMesh* CreateTriangleMesh(PhysicsMemoryStream&) override
    {
        return reinterpret_cast<PhysicsTriangleMesh*>(&m_Token);
    }
    void ReleaseConvexMesh(PhysicsConvexMesh*) override { Events().emplace_back("convex released"); }
    void ReleaseTriangleMesh(PhysicsTriangleMesh*) override { Events().emplace_back("triangle released"); }

private:
    int m_Token = 0;
};

class MeshUsers : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const bool started = [] {
            StartObjectModelForTests(&MeshUserRecorder::InitializeClass);
            return gRecorderHooked;
        }();
        (void)started;
    }
    void SetUp() override { Events().clear(); }

    ObjectHandle<MeshUserRecorder> AddUser(Mesh& mesh, const char* name, bool leaveWhenTold = false)
    {
        ObjectHandle<MeshUserRecorder> user = settings_test::CreateManagedObject<MeshUserRecorder>();
        user->SetName(name);
        user->leaveWhenTold = leaveWhenTold;
        mesh.GetObjectUsers().PushBack(user->node);
        return user;
    }
};

std::vector<std::string> UserNames(Mesh& mesh)
{
    std::vector<std::string> names;
    for (Object& user : mesh.GetObjectUsers())
        names.push_back(static_cast<NamedObject&>(user).GetName());
    return names;
}

TEST_F(MeshUsers, EveryUserIsToldInOrderWhileSomeLeaveTheList)
{
    struct Case
    {
        const char* name;
        std::vector<bool> leaving;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {"none leave", {false, false, false}, {"a", "b", "c"}},
        {"the middle one leaves", {false, true, false}, {"a", "c"}},
        {"the first and last leave", {true, false, true}, {"b"}},
        {"all leave", {true, true, true}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Events().clear();
        ObjectHandle<Mesh> mesh = CreateQuad();
        ObjectHandle<MeshUserRecorder> users[] = {AddUser(*mesh, "a", c.leaving[0]), AddUser(*mesh, "b", c.leaving[1]),
                                                  AddUser(*mesh, "c", c.leaving[2])};
        const Vector3f moved[4] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
        ASSERT_TRUE(mesh->SetVertices(moved, 4));
        EXPECT_EQ(Events(), (std::vector<std::string>{"a modified", "b modified", "c modified"}));
        EXPECT_EQ(UserNames(*mesh), c.remaining);
        // The users die first here; their nodes leave the list as they go.
        for (ObjectHandle<MeshUserRecorder>& user : users)
            user.reset();
        EXPECT_TRUE(mesh->GetObjectUsers().empty());
    }
}

TEST_F(MeshUsers, ADyingMeshTellsItsUsersBeforeItLetsAnythingGo)
{
    ReleaseRecordingKit kit;
    SetPhysicsMeshKit(&kit);
    ObjectHandle<Mesh> mesh = CreateQuad();
    mesh->UpdateCollisionTriangles();
    ASSERT_NE(mesh->GetSharedTriangleMesh(), nullptr);
    ObjectHandle<MeshUserRecorder> leaving = AddUser(*mesh, "leaving", true);
    ObjectHandle<MeshUserRecorder> staying = AddUser(*mesh, "staying");
    DrawOnceRecorder drawOnce;
    mesh->GetDrawOnceUsers().PushBack(drawOnce.node);

    mesh.reset();
    SetPhysicsMeshKit(nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"leaving deleted", "staying deleted", "draw once cleared",
                                                  "triangle released"}));
    // The mesh's lists let go of the nodes that stayed in them.
    EXPECT_FALSE(staying->node.IsInList());
    EXPECT_FALSE(drawOnce.node.IsInList());
}
} // namespace
