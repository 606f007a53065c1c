#include "Runtime/Misc/Loading/GameObjectUtility.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/ScriptComponentServices.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Tests/Runtime/Misc/Loading/ResourceTestFolder.h"
#include "Tests/Runtime/Misc/Loading/StandInComponents.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace
{
using Names = std::vector<std::string>;

const char* const kSource = "..\\..\\Runtime\\Misc\\GameObjectUtility";

std::string LogLine(const std::string& message, int line)
{
    // Gives the text the log holds for a message: the message, a line with a single space, then
    // the source in brackets, ending for example in "Line: 305)". The spacing has to match
    // exactly, as the tests search for the whole string.
    return message + "\n \n(Filename: " + kSource + " Line: " + std::to_string(line) + ")";
}

// What the primitive hooks were handed, and how often the collider had been fitted then.
std::vector<std::string>& PrimitiveSteps()
{
    // One list shared by both hooks, whose lambdas capture nothing. It lives across calls, so the
    // test empties it before each primitive.
    static std::vector<std::string> steps;
    return steps;
}

void RecordPrimitiveStep(GameObject& primitive, Object* resource, const char* what)
{
    // A game object without a collider is recorded as -1 fits, which cannot be mistaken for a
    // collider that was never fitted. A usual entry reads "mesh null after 1 fits".
    const auto* collider = primitive.QueryComponent<standin::Collider>();
    PrimitiveSteps().push_back(std::string(what) + (resource == nullptr ? " null" : " set") + " after " +
                               std::to_string(collider != nullptr ? collider->contextResets : -1) + " fits");
}

class GameObjectUtilityTest : public StandInSceneTest
{
protected:
    // Makes a game object without a single component, not even a Transform, so the tests see
    // exactly what an addition brings along. CreateGameObject, in contrast, adds the components it
    // is given by name.
    static GameObject& Empty(const char* name)
    {
        GameObject* gameObject = Create<GameObject>();
        gameObject->SetName(name);
        return *gameObject;
    }
};

TEST_F(GameObjectUtilityTest, RequirementsAreInheritedAndOnlyListedClassesMayRepeat)
{
    // Only the direct requirement is listed. The Transform that the Rigidbody needs in turn is not
    // part of the joint's set; it comes in when the Rigidbody itself is added.
    EXPECT_EQ(GetRequiredComponents(standin::HingeJoint::kClassID), std::set<int>{standin::Rigidbody::kClassID});
    EXPECT_EQ(GetRequiredComponents(standin::SphereCollider::kClassID), std::set<int>{Transform::kClassID});
    EXPECT_EQ(GetRequiredComponents(standin::MeshRenderer::kClassID), std::set<int>{Transform::kClassID});
    EXPECT_TRUE(GetRequiredComponents(Transform::kClassID).empty());
    // Checks only that the Transform is among the requirements, so the set may hold more.
    EXPECT_TRUE(GetRequiredComponents(standin::AudioSource::kClassID).count(Transform::kClassID));

    for (int classID : {59, 138, 144, 153, 82, 45, 114, 148})
        EXPECT_TRUE(IsMultipleAllowed(classID)) << classID;
    for (int classID : {4, 54, 57, 65, 56, 145})
        EXPECT_FALSE(IsMultipleAllowed(classID)) << classID;
}

TEST_F(GameObjectUtilityTest, RequiredComponentsAreAddedFirstAndInTurn)
{
    GameObject& gameObject = Empty("Door");
    // A success leaves the error string as it was. Callers must therefore judge by the returned
    // pointer and not by whether the string is empty.
    std::string error = "stale";
    Component* joint = AddComponent(gameObject, standin::HingeJoint::kClassID, nullptr, &error);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetClassID(), standin::HingeJoint::kClassID);
    // The joint needs a Rigidbody, and the Rigidbody needs a Transform. The deepest requirement is
    // added first, so the order is Transform, Rigidbody, HingeJoint.
    EXPECT_EQ(ComponentNames(gameObject), (Names{"Transform", "Rigidbody", "HingeJoint"}));
    EXPECT_EQ(joint->GetGameObject(), &gameObject);
    EXPECT_EQ(error, "stale");

    // A present requirement is not added again.
    ASSERT_NE(AddComponent(gameObject, standin::BoxCollider::kClassID, nullptr, nullptr), nullptr);
    EXPECT_EQ(ComponentNames(gameObject), (Names{"Transform", "Rigidbody", "HingeJoint", "BoxCollider"}));
}

TEST_F(GameObjectUtilityTest, OnlyClassesThatMayRepeatAreAddedTwice)
{
    struct Case
    {
        int classID;
        bool secondAdded;
    };
    const Case cases[] = {
        {standin::BoxCollider::kClassID, false},
        {standin::Rigidbody::kClassID, false},
        {Transform::kClassID, false},
        {standin::AudioSource::kClassID, true},
        {standin::HingeJoint::kClassID, true},
    };
    for (const Case& test : cases)
    {
        GameObject& gameObject = Empty("Twice");
        ASSERT_NE(AddComponent(gameObject, test.classID, nullptr, nullptr), nullptr);
        // Counted after the first addition, which may have brought requirements with it. For the
        // second they are all present, so a permitted repeat adds exactly one component.
        const int before = gameObject.GetComponentCount();
        std::string error;
        Component* second = AddComponent(gameObject, test.classID, nullptr, &error);
        EXPECT_EQ(second != nullptr, test.secondAdded) << test.classID;
        EXPECT_EQ(gameObject.GetComponentCount(), before + (test.secondAdded ? 1 : 0));
        if (!test.secondAdded)
        {
            EXPECT_EQ(error, "Can't add component '" + ClassIDToString(test.classID) +
                                 "' to Twice because such a component is already added to the game object!");
        }
    }

    // The test is on classes derived from the one being added: another collider is fine.
    GameObject& gameObject = Empty("Colliders");
    ASSERT_NE(AddComponent(gameObject, standin::BoxCollider::kClassID, nullptr, nullptr), nullptr);
    // A SphereCollider is no kind of BoxCollider, so the two may stand side by side although both
    // are colliders.
    EXPECT_NE(AddComponent(gameObject, standin::SphereCollider::kClassID, nullptr, nullptr), nullptr);
    EXPECT_EQ(ComponentNames(gameObject), (Names{"Transform", "BoxCollider", "SphereCollider"}));
}

TEST_F(GameObjectUtilityTest, RefusalsNameTheirReasonAndAddNothing)
{
    struct Case
    {
        int classID;
        const char* message;
    };
    // Three different reasons: a class that is no component, a component class that cannot be
    // created itself, and a script behaviour for which no script was given.
    const Case cases[] = {
        {GameObject::kClassID, "Can't add component because 'GameObject' is not derived from Component."},
        {standin::Collider::kClassID, "Can't add component because the component 'Collider' can't be produced."},
        {kMonoBehaviourClassID, "Can't add script behaviour because the script couldn't be found."},
    };
    for (const Case& test : cases)
    {
        GameObject& gameObject = Empty("Refusing");
        std::string error;
        EXPECT_EQ(AddComponent(gameObject, test.classID, nullptr, &error), nullptr);
        EXPECT_EQ(error, test.message);
        // The error pointer is optional. With null the refusal shows only in the returned pointer.
        EXPECT_EQ(AddComponent(gameObject, test.classID, nullptr, nullptr), nullptr);
    }
}

TEST_F(GameObjectUtilityTest, ComponentsAreAddedByEngineClassName)
{
    GameObject& gameObject = Empty("Named");
    std::string error;
    // The engine namespace in front of the class name is accepted and dropped, and the bare name
    // works as well. Error texts quote the name without the namespace, as the "NoSuchThing" case
    // shows.
    Component* body = AddComponentByName(gameObject, "QuarnEngine.Rigidbody", &error);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetClassID(), standin::Rigidbody::kClassID);
    EXPECT_NE(AddComponentByName(gameObject, "BoxCollider", &error), nullptr);
    EXPECT_EQ(ComponentNames(gameObject), (Names{"Transform", "Rigidbody", "BoxCollider"}));

    EXPECT_EQ(AddComponentByName(gameObject, "QuarnEngine.NoSuchThing", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'NoSuchThing' doesn't exist!");
    EXPECT_EQ(AddComponentByName(gameObject, "GameObject", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because 'GameObject' is not derived from Component.");
    // Transform, Rigidbody and BoxCollider: the two refused names added nothing.
    EXPECT_EQ(gameObject.GetComponentCount(), 3);
}

TEST_F(GameObjectUtilityTest, AComponentOthersDependOnStaysUnlessAnotherOfItsKindIsThere)
{
    GameObject& gameObject = Empty("Door");
    AddComponent(gameObject, standin::HingeJoint::kClassID, nullptr, nullptr);
    // Index 1 is the Rigidbody, because the joint brought in the Transform at 0 and the Rigidbody
    // at 1 before it was added at 2.
    Component* body = gameObject.GetComponentAtIndex(1);
    ASSERT_EQ(body->GetClassID(), standin::Rigidbody::kClassID);

    std::string error;
    EXPECT_FALSE(RemoveComponent(*body, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
    // A refused removal changes nothing: the body still belongs to its game object and the count
    // stays at 3.
    EXPECT_EQ(body->GetGameObject(), &gameObject);
    EXPECT_EQ(gameObject.GetComponentCount(), 3);

    // Data may hold a second one, which the rule for the first does not protect.
    Component* second = Create<standin::Rigidbody>();
    // Attached directly, because AddComponent refuses a second Rigidbody.
    gameObject.AddComponentInternal(second);
    EXPECT_TRUE(RemoveComponent(*body, &error));
    // The successful removal empties the string that still held the refusal from above.
    // AddComponent, in contrast, leaves an old text in place.
    EXPECT_EQ(error, "");
    // Removing only detaches. The component stays alive without a game object until somebody
    // destroys it.
    EXPECT_EQ(body->GetGameObject(), nullptr);
    EXPECT_EQ(ComponentNames(gameObject), (Names{"Transform", "HingeJoint", "Rigidbody"}));
    // The caller destroys what it removed.
    DestroySingleObject(body);

    // Both the Rigidbody and the HingeJoint need the Transform, and both are named.
    EXPECT_FALSE(RemoveComponent(*gameObject.GetComponentAtIndex(0), &error));
    // The joint stands earlier in the list but is not the one reported, since its own requirement
    // is the Rigidbody and not the Transform.
    EXPECT_EQ(error, "Can't remove Transform because Rigidbody depends on it");
    Component* hinge = gameObject.GetComponentAtIndex(1);
    // Nothing requires the joint, so it can go although the Rigidbody it depends on is still
    // there.
    EXPECT_TRUE(RemoveComponent(*hinge, &error));
    DestroySingleObject(hinge);
    EXPECT_EQ(ComponentNames(gameObject), (Names{"Transform", "Rigidbody"}));
}

TEST_F(GameObjectUtilityTest, AComponentWithoutAGameObjectIsRemovedAtOnce)
{
    // Never attached to anything, so there are no neighbours that could depend on it and nothing
    // to detach it from.
    Component* loose = Create<standin::Rigidbody>();
    std::string error = "untouched";
    EXPECT_TRUE(RemoveComponent(*loose, &error));
    EXPECT_EQ(loose->GetGameObject(), nullptr);
    DestroySingleObject(loose);
}

TEST_F(GameObjectUtilityTest, CreatedGameObjectsHoldTheNamedComponentsAndWhatTheyNeed)
{
    // The list of component names has a variable length and ends at the null pointer, so the null
    // must not be left out. The Transform is not named here; it arrives as a requirement and
    // therefore stands first.
    GameObject& cube = CreateGameObject("Cube", "MeshFilter", "BoxCollider", "MeshRenderer", nullptr);
    EXPECT_STREQ(cube.GetName(), "Cube");
    EXPECT_TRUE(cube.IsActive());
    // Objects made at run time get negative instance IDs.
    EXPECT_LT(cube.GetInstanceID(), 0);
    EXPECT_EQ(ComponentNames(cube), (Names{"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}));

    // A name that fails is logged with the line of its position, and the next is tried.
    std::string log;
    GameObject* partial = nullptr;
    {
        // The block ends the capture before the checks run, so a failure report from them is not
        // swallowed with the log.
        CapturedOutput captured;
        // The first and third names are bad. The second and fourth are still added, so one unknown
        // name does not end the list.
        partial = &CreateGameObject("Partial", "Bogus", "Rigidbody", "Nonsense", "AudioSource", nullptr);
        log = captured.Text();
    }
    EXPECT_EQ(ComponentNames(*partial), (Names{"Transform", "Rigidbody", "AudioSource"}));
    EXPECT_NE(log.find(LogLine("Can't add component because class 'Bogus' doesn't exist!", 305)), std::string::npos)
        << log;
    EXPECT_NE(log.find(LogLine("Can't add component because class 'Nonsense' doesn't exist!", 316)), std::string::npos)
        << log;

}

TEST_F(GameObjectUtilityTest, PrimitivesHaveAColliderFittedToThem)
{
    struct Case
    {
        int type;
        const char* name;
        const char* collider;
    };
    // The cylinder has no collider of its own kind and gets a capsule, while the plane uses a mesh
    // collider.
    const Case cases[] = {
        {kPrimitiveSphere, "Sphere", "SphereCollider"},   {kPrimitiveCapsule, "Capsule", "CapsuleCollider"},
        {kPrimitiveCylinder, "Cylinder", "CapsuleCollider"}, {kPrimitiveCube, "Cube", "BoxCollider"},
        {kPrimitivePlane, "Plane", "MeshCollider"},
    };
    // The mesh is set before the collider is fitted again, the material after; no built-in
    // resources are registered here, so both are null.
    PrimitiveComponentHooks hooks;
    hooks.setSharedMesh = [](GameObject& primitive, Object* mesh) { RecordPrimitiveStep(primitive, mesh, "mesh"); };
    hooks.setMaterial = [](GameObject& primitive, Object* material) {
        RecordPrimitiveStep(primitive, material, "material");
    };
    SetPrimitiveComponentHooks(hooks);
    for (const Case& test : cases)
    {
        PrimitiveSteps().clear();
        GameObject* primitive = CreatePrimitive(test.type);
        ASSERT_NE(primitive, nullptr);
        EXPECT_STREQ(primitive->GetName(), test.name);
        EXPECT_EQ(ComponentNames(*primitive), (Names{"Transform", "MeshFilter", test.collider, "MeshRenderer"}));
        auto* collider = primitive->QueryComponent<standin::Collider>();
        ASSERT_NE(collider, nullptr);
        // Once when added, once more after the mesh was set.
        EXPECT_EQ(collider->contextResets, 2) << test.name;
        // Adding the collider fits it once, so the mesh hook sees 1. The collider is then fitted
        // again, so the material hook sees 2. Setting the mesh after the second fit would leave
        // the collider with the size of an object without a mesh.
        EXPECT_EQ(PrimitiveSteps(), (std::vector<std::string>{"mesh null after 1 fits", "material null after 2 fits"}))
            << test.name;
    }
    // The hooks are global and would otherwise stay in force for later tests.
    SetPrimitiveComponentHooks(PrimitiveComponentHooks());

    std::vector<std::int32_t> before;
    Object::FindAllDerivedObjects(GameObject::kClassID, &before);
    // An unknown type gives null and must not leave a half-built game object behind. Comparing the
    // IDs of all game objects before and after would reveal one.
    EXPECT_EQ(CreatePrimitive(5), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);
    std::vector<std::int32_t> after;
    Object::FindAllDerivedObjects(GameObject::kClassID, &after);
    EXPECT_EQ(before, after);
}

TEST_F(GameObjectUtilityTest, OnlyActiveTaggedGameObjectsAreFoundByTag)
{
    GameObject& untagged = Empty("Untagged");
    GameObject& first = Empty("First");
    first.SetTag(5);
    GameObject& hidden = Empty("Hidden");
    hidden.SetTag(5);
    // Carries the tag that is searched for, but as an inactive game object it must not be found.
    hidden.Deactivate(0);
    GameObject& other = Empty("Other");
    other.SetTag(6);
    GameObject& second = Empty("Second");
    second.SetTag(5);

    EXPECT_EQ(FindGameObjectWithTag(5), &first);
    // Starts with an unrelated entry to show that the search appends to the list and does not
    // clear it first.
    std::vector<GameObject*> found{&untagged};
    FindGameObjectsWithTag(5, found);
    EXPECT_EQ(found, (std::vector<GameObject*>{&untagged, &first, &second}));
    EXPECT_EQ(FindGameObjectWithTag(6), &other);
    EXPECT_EQ(FindGameObjectWithTag(7), nullptr);
    // Tag 0 finds nothing, not even the active game object that was never given a tag. The search
    // for several below behaves the same way.
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    found.clear();
    FindGameObjectsWithTag(0, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(GameObjectUtilityTest, MessagesToAllReachActiveGameObjectsThatStillLive)
{
    std::vector<GameObject*> gameObjects;
    std::vector<MessageRecorder*> recorders;
    for (const char* name : {"A", "B", "C", "D"})
    {
        GameObject& gameObject = CreateGameObject(name, "MessageRecorder", nullptr);
        gameObjects.push_back(&gameObject);
        recorders.push_back(gameObject.QueryComponent<MessageRecorder>());
    }
    // In ascending instance ID; run-time IDs count down, so the newest goes first.
    std::sort(gameObjects.begin(), gameObjects.end(),
              [](GameObject* a, GameObject* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    gameObjects[1]->Deactivate(0);
    const std::int32_t doomed = gameObjects[3]->GetInstanceID();
    // The first receiver destroys the last game object while the message is still going round. The
    // walk has to notice that a game object ahead of it is gone instead of using a stale pointer.
    gameObjects[0]->QueryComponent<MessageRecorder>()->destroyOnMessage = doomed;

    MessageData none;
    SendMessageToAllGameObjects(kApplicationQuit, none);
    // Index 1 is inactive and index 3 was destroyed by index 0, so only 0 and 2 receive the
    // message, in that order.
    EXPECT_EQ(QuitReceivers(), (std::vector<std::int32_t>{gameObjects[0]->GetInstanceID(),
                                                           gameObjects[2]->GetInstanceID()}));
    EXPECT_EQ(FindLoadedObjectByInstanceID(doomed), nullptr);
}

// Builds a chain of game objects, each the only child of the one before, linked as a
// file stores them: each transform names its father, and the father lists the child.
class HierarchyTest : public GameObjectUtilityTest
{
protected:
    // Makes a game object with a Transform and, if a father is given, links the two as loading
    // would. The father reference is written by a remap transfer instead of SetParent. A null
    // father makes a root.
    static Transform& Level(Transform* father, bool persistent)
    {
        GameObject& gameObject = CreateGameObject("Level", "Transform", nullptr);
        Transform& transform = *gameObject.QueryComponent<Transform>();
        if (father != nullptr)
        {
            struct FatherRemap : PPtrRemapFunctor
            {
                std::int32_t father;
                std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
                {
                    // Only a field that carries this flag bit is given the father's ID. All other
                    // references keep the ID they had, so the link to the game object survives.
                    return (fieldFlags & 0x80u) ? father : instanceID;
                }
            } remap;
            remap.father = father->GetInstanceID();
            PPtrRemapTransfer transfer(remap, true);
            transform.VirtualTransfer(transfer);
            // Has to follow the transfer, since only then is the father reference set. When Level
            // returns, the father counts the new child, which the tests check with GetChildCount.
            transform.CheckConsistency();
        }
        // Both halves get the same setting, so a game object and its Transform are either both
        // persistent or both not.
        gameObject.SetIsPersistent(persistent);
        transform.SetIsPersistent(persistent);
        return transform;
    }

    // Collects the IDs of each Transform and its game object. They are taken before the deletion
    // because the pointers are dead afterwards, while an ID can still be looked up and must then
    // give null.
    static std::vector<std::int32_t> LiveIDs(const std::vector<Transform*>& transforms)
    {
        std::vector<std::int32_t> ids;
        for (Transform* transform : transforms)
        {
            ids.push_back(transform->GetInstanceID());
            ids.push_back(transform->GetGameObjectInstanceID());
        }
        return ids;
    }
};

TEST_F(HierarchyTest, AWholeTreeGoesAndNothingElse)
{
    for (bool persistent : {false, true})
    {
        Transform& root = Level(nullptr, persistent);
        Transform& left = Level(&root, persistent);
        Transform& right = Level(&root, persistent);
        Transform& leaf = Level(&left, persistent);
        // The tree is a root with two children, left and right, and a leaf under left. It has both
        // a branch and a second level.
        ASSERT_EQ(root.GetChildCount(), 2);
        ASSERT_EQ(left.GetChild(0), &leaf);
        Transform& outside = Level(nullptr, persistent);
        const std::vector<std::int32_t> doomed = LiveIDs({&root, &left, &right, &leaf});
        const int before = Transform::GetLiveTransformCount();

        EXPECT_TRUE(DestroyGameObjectHierarchyImmediate(*root.GetGameObject()));
        for (std::int32_t id : doomed)
            EXPECT_EQ(FindLoadedObjectByInstanceID(id), nullptr) << id << (persistent ? " persistent" : "");
        // The count before includes the outside Transform. Exactly four fewer means that the tree
        // is gone and the outsider is not.
        EXPECT_EQ(Transform::GetLiveTransformCount(), before - 4);
        ASSERT_NE(outside.GetGameObject(), nullptr);
        // Also removes the outsider, so nothing of this round is left when the persistent round
        // begins.
        EXPECT_TRUE(DestroyGameObjectHierarchyImmediate(*outside.GetGameObject()));
    }
}

// Asset unloading deletes file objects this way; their data may nest very deeply.
TEST_F(HierarchyTest, AVeryDeepTreeIsDeletedWithoutADeepStack)
{
    // Deep enough that a deletion making one nested call per level would be likely to run out of
    // stack.
    constexpr int kDepth = 100000;
    const int before = Transform::GetLiveTransformCount();
    Transform* root = &Level(nullptr, true);
    Transform* last = root;
    for (int i = 1; i < kDepth; ++i)
        last = &Level(last, true);
    // The root has depth 0, so the last of 100000 levels has depth 99999. This makes sure that the
    // chain really is one long line before it is deleted.
    ASSERT_EQ(last->GetDepth(), kDepth - 1);
    const std::int32_t lastID = last->GetGameObjectInstanceID();

    EXPECT_TRUE(DestroyGameObjectHierarchyImmediate(*root->GetGameObject()));
    EXPECT_EQ(Transform::GetLiveTransformCount(), before);
    EXPECT_EQ(FindLoadedObjectByInstanceID(lastID), nullptr);
}

// Game objects of a data file are loaded on demand as the walk reaches them; deleting
// them leaves the file knowing them, so the same tree loads again afterwards.
class FileHierarchyTest : public ResourceFolderTest
{
};

TEST_F(FileHierarchyTest, ObjectsOfAFileAreLoadedDeletedAndCanBeReadAgain)
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    GameObject& child = CreateGameObject("Child", "Transform", "Rigidbody", nullptr);
    GameObject& sibling = CreateGameObject("Sibling", "Transform", nullptr);
    GameObject& leaf = CreateGameObject("Leaf", "Transform", nullptr);
    // The order of these calls fixes the order of the children: Child becomes index 0 and Sibling
    // index 1, which the checks after reloading rely on.
    child.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    sibling.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    leaf.QueryComponent<Transform>()->SetParent(child.QueryComponent<Transform>());

    DataFolderWriter writer;
    SerializedFileWriter& level = writer.AddFile("level0");
    // Each game object is followed by its components: the root is 1 and its Transform 2, Child
    // takes 3 to 5 with its Rigidbody, Sibling 6 and 7, Leaf 8 and 9. The root is therefore found
    // under file ID 1, and the file holds nine objects.
    std::int32_t pathID = 1;
    for (GameObject* gameObject : {&root, &child, &sibling, &leaf})
    {
        level.AddObject(*gameObject, pathID++);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            level.AddObject(*gameObject->GetComponentAtIndex(i), pathID++);
    }
    Write(writer);
    DestroySingleObject(&root);

    const std::int32_t rootID = m_Manager->InstanceIDForPathAndFileID("level0", 1);
    // The cast by instance ID loads the game object from the file if it is not in memory yet.
    auto* loaded = dynamic_instanceID_cast<GameObject>(rootID);
    ASSERT_NE(loaded, nullptr);
    std::set<std::int32_t> inMemory;
    m_Manager->LoadedInstanceIDsOfPath("level0", inMemory);
    // Fewer than the nine objects of the file are loaded at this point, so the deletion below has
    // to load the rest of the tree to reach it.
    EXPECT_LT(inMemory.size(), 9u);

    EXPECT_TRUE(DestroyGameObjectHierarchyImmediate(*loaded));
    inMemory.clear();
    m_Manager->LoadedInstanceIDsOfPath("level0", inMemory);
    EXPECT_TRUE(inMemory.empty());

    // The same instance ID works again, because the deletion removed the loaded objects but not
    // the file's record of them.
    loaded = dynamic_instanceID_cast<GameObject>(rootID);
    ASSERT_NE(loaded, nullptr);
    Transform* transform = loaded->QueryComponent<Transform>();
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(transform->GetChildCount(), 2);
    Transform* reloadedChild = transform->GetChild(0);
    ASSERT_NE(reloadedChild, nullptr);
    EXPECT_STREQ(reloadedChild->GetGameObject()->GetName(), "Child");
    // Looks past the Transforms: the other components of a child have to come back as well.
    EXPECT_NE(reloadedChild->GetGameObject()->QueryComponent<standin::Rigidbody>(), nullptr);
    EXPECT_STREQ(reloadedChild->GetChild(0)->GetGameObject()->GetName(), "Leaf");
    EXPECT_TRUE(DestroyGameObjectHierarchyImmediate(*loaded));
}

// Hands a freed block to the next request of the same size, as a busy heap may, so that
// an object loaded during a walk takes the memory of one the walk has just deleted.
class ReusingAllocator : public BaseAllocator
{
public:
    // Frees the blocks that were given back. Those still in use are not in this list, so objects
    // must be destroyed before their allocator.
    ~ReusingAllocator() override
    {
        for (auto& [size, blocks] : m_Free)
            for (void* block : blocks)
                std::free(block);
    }
    // Reuses a block only for exactly the same size, and takes the one freed last. An object
    // loaded right after another of its size was deleted thus gets the same address.
    void* Allocate(std::size_t size) override
    {
        std::vector<void*>& blocks = m_Free[size];
        void* block = nullptr;
        if (!blocks.empty())
        {
            block = blocks.back();
            blocks.pop_back();
            ++reuses;
        }
        else
        {
            block = std::malloc(size);
        }
        m_Sizes[block] = size;
        return block;
    }
    // Keeps the block for reuse instead of passing it to free, which is what makes an address come
    // back. A pointer that did not come from here, or was given back already, fails the test.
    void Deallocate(void* pointer) override
    {
        auto found = m_Sizes.find(pointer);
        ASSERT_NE(found, m_Sizes.end());
        m_Free[found->second].push_back(pointer);
        m_Sizes.erase(found);
    }
    bool RefusesAllocation() override { return false; }
    // Looks only at blocks in use, so a block waiting for reuse does not count as owned.
    bool OwnsPointer(const void* pointer) override { return m_Sizes.count(const_cast<void*>(pointer)) != 0; }

    // Lets the test prove that memory was in fact reused.
    int reuses = 0;

private:
    std::map<std::size_t, std::vector<void*>> m_Free;
    // Size of every block in use. Deallocate is given only the pointer and needs the size to find
    // the right list.
    std::map<void*, std::size_t> m_Sizes;
};

// As a member of the derived fixture, the allocator is destroyed after TearDown but before the
// base fixtures' own members.
class ReusedMemoryHierarchyTest : public FileHierarchyTest
{
protected:
    // Outlives the fixture's tear-down, which frees whatever a failed test left loaded.
    ReusingAllocator m_Allocator;
};

// The second child is loaded after the first has been deleted, into its memory.
TEST_F(ReusedMemoryHierarchyTest, AChildLoadedIntoADeletedObjectsMemoryIsStillDeleted)
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    GameObject& first = CreateGameObject("First", "Transform", nullptr);
    GameObject& second = CreateGameObject("Second", "Transform", nullptr);
    first.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    second.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    DataFolderWriter writer;
    SerializedFileWriter& level = writer.AddFile("level0");
    std::int32_t pathID = 1;
    for (GameObject* gameObject : {&root, &first, &second})
    {
        // The IDs run in pairs of game object and Transform: 1 and 2 for the root, 3 and 4 for the
        // first child, 5 and 6 for the second.
        level.AddObject(*gameObject, pathID++);
        level.AddObject(*gameObject->QueryComponent<Transform>(), pathID++);
    }
    Write(writer);
    DestroySingleObject(&root);

    SerializedFile* file = m_Manager->FileOfPath("level0");
    ASSERT_NE(file, nullptr);
    // Set before anything of the file is loaded, so that the root too comes from this allocator,
    // as the check on GetAllocator confirms.
    file->SetLoadingAllocator(&m_Allocator);
    auto* loaded = dynamic_instanceID_cast<GameObject>(m_Manager->InstanceIDForPathAndFileID("level0", 1));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetAllocator(), &m_Allocator);

    // A walk that remembers what it has visited by address would take the second child for the
    // deleted first one and leave it loaded.
    EXPECT_TRUE(DestroyGameObjectHierarchyImmediate(*loaded));
    // Without a reuse the case under test would not have occurred, and the check below would prove
    // nothing.
    EXPECT_GT(m_Allocator.reuses, 0);
    std::set<std::int32_t> inMemory;
    m_Manager->LoadedInstanceIDsOfPath("level0", inMemory);
    EXPECT_TRUE(inMemory.empty()) << inMemory.size() << " objects of the file stay loaded";
    // The file must not keep a pointer to an allocator that ends with the fixture.
    file->SetLoadingAllocator(nullptr);
}

// Stands for the script runtime: classes are records, scripts are TestScript objects.
struct FakeClass
{
    FakeClass(const char* nameSpaceText, const char* nameText, std::vector<FakeClass*> requiredTypes = {})
        : nameSpace(nameSpaceText), name(nameText), required(std::move(requiredTypes))
    {
    }

    std::string nameSpace;
    std::string name;
    // The records are only pointed to, not owned, so classes may require each other in a circle.
    std::vector<FakeClass*> required;
    // Null ends the chain that IsSameOrSubclass walks up.
    const FakeClass* base = nullptr;
};

// A MonoClass is only a handle here. It is a FakeClass address under another type, is not read as
// a MonoClass by the fake, and has to go back through AsFake before use.
MonoClass* AsMono(const FakeClass* type)
{
    return reinterpret_cast<MonoClass*>(const_cast<FakeClass*>(type));
}

const FakeClass* AsFake(MonoClass* type)
{
    return reinterpret_cast<const FakeClass*>(type);
}

// Answers the questions of the component code from one map of scripts and their descriptions.
// Tests change the entries directly to put a script into any state.
class FakeScriptServices : public ScriptComponentServices
{
public:
    bool HasCompileErrors() override { return compileErrors; }
    Object* FindScriptByClassName(const std::string& className) override
    {
        for (auto& [script, description] : scripts)
        {
            // Scripts without a resolved class are passed over, since there is no record to read a
            // name from. The namespace is not compared.
            if (description.scriptClass != nullptr && AsFake(description.scriptClass)->name == className)
                return script;
        }
        return nullptr;
    }
    Object* FindScriptByClass(MonoClass* scriptClass) override
    {
        for (auto& [script, description] : scripts)
        {
            if (description.scriptClass == scriptClass)
                return script;
        }
        return nullptr;
    }
    // The script must be registered in the map, as at() throws for an unknown one.
    ScriptDescription DescribeScript(Object* script) override { return scripts.at(script); }
    std::vector<MonoClass*> GetRequiredComponentTypes(MonoClass* scriptClass) override
    {
        std::vector<MonoClass*> types;
        for (FakeClass* type : AsFake(scriptClass)->required)
            types.push_back(AsMono(type));
        return types;
    }
    std::string GetClassNamespace(MonoClass* type) override { return AsFake(type)->nameSpace; }
    std::string GetClassName(MonoClass* type) override { return AsFake(type)->name; }
    // Decides whether a component meets a requirement. A script behaviour matches if the class of
    // its script is the required one or derives from it. Any other component matches by the name
    // of an engine class, and there too derived classes count.
    bool ComponentMatchesScriptClass(Component* component, MonoClass* type) override
    {
        if (auto* behaviour = DynamicCastToMonoBehaviour(component))
        {
            Object* script = static_cast<standin::MonoBehaviour*>(behaviour)->script;
            return script != nullptr && IsSameOrSubclass(scripts.at(script).scriptClass, type);
        }
        const FakeClass* fake = AsFake(type);
        // The namespace is tested first, so the name of a user class is not looked up among the
        // engine classes.
        return fake->nameSpace == "QuarnEngine" && component->IsDerivedFrom(ClassIDFromName(fake->name));
    }
    Object* GetBehaviourScript(Component* behaviour) override
    {
        // The cast is unchecked, so the caller may pass only behaviours, as
        // DynamicCastToMonoBehaviour finds them.
        return static_cast<standin::MonoBehaviour*>(behaviour)->script;
    }
    void SetBehaviourScript(Component* behaviour, Object* script) override
    {
        static_cast<standin::MonoBehaviour*>(behaviour)->script = script;
    }
    MonoClass* GetBehaviourInstanceClass(Component* behaviour) override
    {
        Object* script = GetBehaviourScript(behaviour);
        // A behaviour that has no script yet also has no class, which is reported as null.
        return script != nullptr ? scripts.at(script).scriptClass : nullptr;
    }
    // A class counts as its own subclass. For a null type the loop does not run and the answer is
    // false.
    bool IsSameOrSubclass(MonoClass* type, MonoClass* baseType) override
    {
        for (const FakeClass* walk = AsFake(type); walk != nullptr; walk = walk->base)
        {
            if (walk == AsFake(baseType))
                return true;
        }
        return false;
    }

    bool compileErrors = false;
    std::map<Object*, ScriptDescription> scripts;
};

class ScriptComponentTest : public GameObjectUtilityTest
{
protected:
    void SetUp() override
    {
        GameObjectUtilityTest::SetUp();
        // Only a pointer is handed over; the fixture keeps the services, so TearDown has to take
        // them back.
        SetScriptComponentServices(&m_Services);
    }
    void TearDown() override
    {
        // The scene goes first, while the services are still installed. The scripts go last,
        // because behaviours in the scene point to them.
        GameObjectUtilityTest::TearDown();
        SetScriptComponentServices(nullptr);
        for (auto& [script, description] : m_Services.scripts)
            DestroySingleObject(script);
    }

    // Makes a script for a class and registers it with the services. The script object carries the
    // class name itself, so a refusal can still quote it when the description has no class.
    Object* Script(FakeClass& type, int state = ScriptComponentServices::kScriptUsable)
    {
        TestScript* script = Create<TestScript>();
        script->SetName(type.name.c_str());
        ScriptComponentServices::ScriptDescription description;
        description.state = state;
        description.scriptClass = AsMono(&type);
        m_Services.scripts[script] = description;
        return script;
    }

    FakeScriptServices m_Services;
    // Describes an engine class that scripts may require. It has no script of its own and is
    // matched by namespace and name.
    FakeClass m_Rigidbody{"QuarnEngine", "Rigidbody"};
};

TEST_F(ScriptComponentTest, ScriptsThatCannotRunAreRefusedWithTheirReason)
{
    FakeClass type{"", "Mover"};
    Object* script = Script(type);
    struct Case
    {
        int state;
        bool editor;
        bool resolved;
        bool abstract;
        bool compileErrors;
        const char* message;
    };
    // Several cases share a state and differ in one flag. State 4 asks for compile errors to be
    // fixed if there are some and otherwise blames the file name. State 3 is refused as an editor
    // script or, without that flag, for its base class.
    const Case cases[] = {
        {4, false, true, false, false,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in "
         "the script!"},
        {4, false, true, false, true,
         "Can't add script behaviour Mover. You need to fix all compile errors in all scripts first!"},
        {3, true, true, false, false,
         "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be outside "
         "the 'Editor' folder."},
        {-1, false, true, false, false,
         "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished "
         "and try again."},
        {3, false, true, false, false, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
        {0, false, false, false, true, "Can't add script behaviour 'Mover'. All scripts need to successfully compile first!"},
        {0, false, false, false, false,
         "Can't add script behaviour 'Mover'. The script needs to derive from MonoBehaviour!"},
        {0, false, true, true, false, "Can't add script behaviour 'Mover'. The script class can't be abstract!"},
    };
    for (const Case& test : cases)
    {
        ScriptComponentServices::ScriptDescription& description = m_Services.scripts[script];
        // Every field a case varies is set anew on each pass, so nothing carries over from the
        // case before.
        description.state = test.state;
        description.isEditorScript = test.editor;
        description.scriptClass = test.resolved ? AsMono(&type) : nullptr;
        description.classIsAbstract = test.abstract;
        m_Services.compileErrors = test.compileErrors;
        GameObject& gameObject = Empty("Scripted");
        std::string error;
        EXPECT_EQ(AddComponent(gameObject, kMonoBehaviourClassID, script, &error), nullptr);
        EXPECT_EQ(error, test.message);
        // A refused script leaves the game object without a single component.
        EXPECT_EQ(gameObject.GetComponentCount(), 0);
    }
}

TEST_F(ScriptComponentTest, ScriptsBringTheComponentsTheirClassesRequire)
{
    FakeClass helper{"", "Helper"};
    // The order of requirements counts: first the engine component, then the other script.
    FakeClass mover{"", "Mover", {&m_Rigidbody, &helper}};
    Object* moverScript = Script(mover);
    Object* helperScript = Script(helper);

    GameObject& gameObject = Empty("Scripted");
    std::string error;
    Component* added = AddComponentByName(gameObject, "Mover", &error);
    ASSERT_NE(added, nullptr) << error;
    auto* behaviour = static_cast<standin::MonoBehaviour*>(added);
    EXPECT_EQ(behaviour->script, moverScript);
    EXPECT_EQ(behaviour->awakeModes.back(), static_cast<int>(AwakeMode::Instantiated));
    // The Rigidbody brings its Transform, then the Helper behaviour follows, and Mover comes last.
    // The checks below use these places: 1 is the Rigidbody, 2 is Helper.
    EXPECT_EQ(ComponentNames(gameObject), (Names{"Transform", "Rigidbody", "MonoBehaviour", "MonoBehaviour"}));
    EXPECT_EQ(static_cast<standin::MonoBehaviour*>(gameObject.GetComponentAtIndex(2))->script, helperScript);

    // A behaviour is shown under the name of its script class with a suffix, other components
    // under their plain class name. The refusals further down use the same names.
    EXPECT_EQ(GetComponentDisplayName(*added), "Mover (Script)");
    EXPECT_EQ(GetComponentDisplayName(*gameObject.GetComponentAtIndex(1)), "Rigidbody");
    // Two components have this class ID, so the script decides which is meant. Without a script,
    // the class alone is enough.
    EXPECT_EQ(GetComponentOfClassOrScript(gameObject, kMonoBehaviourClassID, moverScript), added);
    EXPECT_EQ(GetComponentOfClassOrScript(gameObject, standin::Rigidbody::kClassID, nullptr),
              gameObject.GetComponentAtIndex(1));
    EXPECT_EQ(DynamicCastToMonoBehaviour(added), added);
    EXPECT_EQ(DynamicCastToMonoBehaviour(&gameObject), nullptr);
    EXPECT_EQ(DynamicCastToMonoBehaviour(nullptr), nullptr);

    // The script's requirements protect what they name.
    EXPECT_FALSE(RemoveComponent(*gameObject.GetComponentAtIndex(1), &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because Mover (Script) depends on it");
    EXPECT_FALSE(RemoveComponent(*gameObject.GetComponentAtIndex(2), &error));
    EXPECT_EQ(error, "Can't remove Helper (Script) because Mover (Script) depends on it");
    // Nothing requires Mover, so it can be removed while both of its requirements stay.
    EXPECT_TRUE(RemoveComponent(*added, &error));
    DestroySingleObject(added);
}

TEST_F(ScriptComponentTest, ScriptsThatRequireEachOtherAreEachAddedOnce)
{
    FakeClass first{"", "First"};
    FakeClass second{"", "Second"};
    FakeClass third{"", "Third"};
    // The requirements are filled in afterwards, because each record has to exist before another
    // can point to it.
    first.required = {&second};
    second.required = {&third};
    third.required = {&first, &m_Rigidbody};
    Object* firstScript = Script(first);
    Script(second);
    Script(third);

    GameObject& gameObject = Empty("Cycle");
    std::string error;
    std::string log;
    Component* added = nullptr;
    {
        CapturedOutput captured;
        added = AddComponent(gameObject, kMonoBehaviourClassID, firstScript, &error);
        log = captured.Text();
    }
    ASSERT_NE(added, nullptr) << error;
    std::vector<std::string> scripts;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (auto* behaviour = DynamicCastToMonoBehaviour(gameObject.GetComponentAtIndex(i)))
            scripts.push_back(static_cast<standin::MonoBehaviour*>(behaviour)->script->GetName());
    }
    // First asks for Second, which asks for Third. Third asks for First, which is already being
    // added, so that requirement is skipped and logged. Third is then finished first, followed by
    // Second and First.
    EXPECT_EQ(scripts, (Names{"Third", "Second", "First"}));
    EXPECT_EQ(ComponentNames(gameObject).front(), "Transform");
    // The requirement listed after the skipped one is still met: Third gets its Rigidbody, and
    // only one is added.
    EXPECT_EQ(gameObject.CountComponentsDerivedFrom(standin::Rigidbody::kClassID), 1);
    EXPECT_NE(log.find("First required by Third"), std::string::npos) << log;
    EXPECT_NE(log.find("Line: 188"), std::string::npos) << log;
}
TEST_F(ScriptComponentTest, AGameObjectDestroyedByARequiredComponentEndsTheAddition)
{
    // Names an engine component that destroys the game object it is being added to.
    FakeClass destroyer{"QuarnEngine", "GameObjectDestroyer"};
    // The requirement after the destroyer must not touch the destroyed game object.
    FakeClass doomed{"", "Doomed", {&destroyer, &m_Rigidbody}};
    Object* script = Script(doomed);
    GameObject& gameObject = Empty("Doomed");
    // The ID is taken beforehand, since the reference must not be used once the game object is
    // destroyed.
    const std::int32_t gameObjectID = gameObject.GetInstanceID();

    std::string error;
    std::string log;
    {
        CapturedOutput captured;
        EXPECT_EQ(AddComponent(gameObject, kMonoBehaviourClassID, script, &error), nullptr);
        log = captured.Text();
    }
    EXPECT_EQ(FindLoadedObjectByInstanceID(gameObjectID), nullptr);
    // Two additions fail. The outer one tells its caller through the error string, while the one
    // for the required component reports its own failure in the log.
    EXPECT_EQ(error, "Can't add component 'MonoBehaviour' because its game object was destroyed while the components "
                     "it requires were added.");
    EXPECT_NE(log.find("Can't add component 'GameObjectDestroyer' because it was destroyed while it was added."),
              std::string::npos)
        << log;
}
} // namespace
