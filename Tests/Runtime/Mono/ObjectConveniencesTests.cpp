// The script API's conveniences over the object, component, camera, audio and debug
// bindings: searches through a hierarchy, generic forms, Camera.main, objects' texts and
// sounds played at a point, driven from C# in a level with cameras, audio and time.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Whether an entry's message starts with the text.
bool ConveniencesLogHas(const LogRecorder& log, const std::string& text)
{
    // rfind with position 0 can match only at the start of the message, so this is a prefix test
    // that ignores whatever follows the text, such as a stack trace. Empty text would match the
    // first entry.
    for (const LoggedEntry& entry : log.Entries())
    {
        if (entry.message.rfind(text, 0) == 0)
            return true;
    }
    return false;
}
} // namespace

// Holds one script domain for the whole suite and builds fresh audio, delayed call and time
// managers, a null graphics device and the marker script for each test. Tests build a scene with
// the Make helpers, call a static C# method through Call or CallForString, and check the returned
// text or wrapper against the native objects. Time moves only when a test calls RunFrame.
class ObjectConveniencesTest : public BindingScriptsTest
{
protected:
    // Used twice: to register the assembly with the manager and to point the marker's MonoScript
    // at it. The two must stay equal, or the script class can't be found.
    static constexpr const char* kScriptsIdentifier = "ObjectScripts.dll";

    // Runs once for the suite, so scripts are loaded a single time and any static state in them
    // carries over from test to test.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        // The scripts' assembly has an identifier of its own, by which the marker's script finds it.
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/ObjectScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", kScriptsIdentifier});
        s_Manager->SetCustomDlls({});
        s_ReloadResult = s_Manager->ReloadAssembly(AllAssemblies(*s_Manager));
    }

    // Order matters: the device comes before the tests' cameras, the loopback audio output is
    // chosen before the audio manager is created, and the clock is set before the time manager
    // reads it.
    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
        AudioManager::KitStart start;
        start.options.output = AudioOutputKind::kLoopback;
        AudioManager::SetKitStart(start);
        Manage(ManagerContext::kAudioManager, AudioManager::kClassID);
        Manage(ManagerContext::kDelayedCallManager, DelayedCallManager::kClassID);
        // The clock is shared by all the tests and RunFrame advances it, so each test puts it back
        // to the same start.
        gTestClock = 50.0;
        m_Time = static_cast<TimeManager*>(Manage(ManagerContext::kTimeManager, TimeManager::kClassID));
        m_Time->SetRealtimeClock(&TestClock);
        m_Time->RestartLevelTime();
        // Past the restart frame, so that frames follow the clock.
        m_Time->Update();
        m_Time->Update();

        // AddComponentByName gets "ObjectMarker" as a plain class name; this script object ties
        // that name to the managed class. Its name, class and assembly are filled in before
        // AwakeAfterLoad, as they would be after reading it from a file.
        MonoScript* marker = static_cast<MonoScript*>(
            CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        marker->SetName("ObjectMarker");
        marker->SetScriptClassName("ObjectMarker");
        marker->SetAssemblyIdentifier(kScriptsIdentifier);
        marker->AwakeAfterLoad(AwakeMode::FromFile);
        m_Others.push_back(marker->GetInstanceID());
    }

    // Scene objects go first, while the managers they may call on are still in their slots; then
    // come the managers, and last the render managers and the device.
    void TearDown() override
    {
        // The scripts make game objects of their own.
        std::vector<Object*> gameObjects;
        Object::FindAllDerivedObjectPointers(GameObject::kClassID, &gameObjects);
        std::vector<std::int32_t> created;
        // Instance IDs are gathered before anything is destroyed, so the list can't hold a pointer
        // to an object that went away with an earlier one.
        for (Object* gameObject : gameObjects)
            created.push_back(gameObject->GetInstanceID());
        created.insert(created.end(), m_Others.begin(), m_Others.end());
        DestroyTestObjects(created);
        // The reverse of the order of creation in SetUp. A manager added there with Manage needs
        // its slot listed here too, since nothing else destroys it.
        for (int slot : {ManagerContext::kTimeManager, ManagerContext::kDelayedCallManager, ManagerContext::kAudioManager})
        {
            DestroySingleObject(GetManagerFromContext(slot));
            // Clears the slot so that it doesn't keep pointing at the destroyed manager when the
            // next test starts.
            SetManagerInContext(slot, nullptr);
        }
        RemoveRenderManagers();
        DestroyGfxDevice();
    }

    // The slot is the only record of the new manager, and TearDown reaches it through there.
    static Object* Manage(int slot, int classID)
    {
        Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
        SetManagerInContext(slot, manager);
        return manager;
    }

    // The result needs no entry in m_Others, because TearDown finds game objects by class.
    // Children are attached in the order of the calls, which the search tests rely on.
    static GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            gameObject.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        return gameObject;
    }

    // Takes engine classes such as "AudioSource" and script classes such as "ObjectMarker" alike;
    // the error text explains a failure in the test's output.
    static Component& Add(GameObject& gameObject, const char* className)
    {
        std::string error;
        Component* component = AddComponentByName(gameObject, className, &error);
        EXPECT_NE(component, nullptr) << className << ": " << error;
        return *component;
    }

    // A null tag leaves the game object with the tag it was created with.
    Camera& MakeCamera(const char* name, const char* tag)
    {
        GameObject& gameObject = Make(name);
        if (tag != nullptr)
            gameObject.SetTag(StringToTag(tag));
        return static_cast<Camera&>(Add(gameObject, "Camera"));
    }

    // Builds the clip from a generated WAV of the given length, so tests can reckon when it ends.
    // A clip belongs to no game object, hence the entry in m_Others.
    AudioClip& MakeClip(float seconds)
    {
        AudioClip* clip = static_cast<AudioClip*>(
            CreateObjectOfClass(AudioClip::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Others.push_back(clip->GetInstanceID());
        TestTone tone;
        tone.seconds = seconds;
        clip->SetSerializedFields(kAudioFormatNone, kAudioSoundTypeUnknown, false, WriteTestToneWav(tone), true);
        clip->AwakeAfterLoad(AwakeMode::FromFile);
        return *clip;
    }

    // One frame of game time and the delayed calls that fall due in it.
    void RunFrame(double seconds)
    {
        // The clock moves first, then the time manager takes it up, and only then are delayed
        // calls run, so that they are judged against the new time.
        gTestClock += seconds;
        m_Time->Update();
        GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    // Returns the managed result as it is: a null reference from C# comes back as nullptr, and an
    // engine object as its wrapper, which can be compared with Wrap.
    MonoObject* Call(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "ObjectScripts", className, method, arguments);
    }

    // Only for C# methods that return a string, as the cast isn't checked.
    std::string CallForString(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(Call(className, method, arguments)));
    }

    // Tests compare wrappers by address, which works because asking again for the same live object
    // gives the same wrapper.
    static MonoObject* Wrap(Object& object) { return GetScriptWrapper(&object); }

    // The script call doesn't hand back the game object it makes, so it is looked up by name among
    // all loaded ones. The pointers are good only until a frame destroys the player.
    static std::vector<GameObject*> OneShotPlayers()
    {
        std::vector<Object*> gameObjects;
        Object::FindAllDerivedObjectPointers(GameObject::kClassID, &gameObjects);
        std::vector<GameObject*> players;
        for (Object* gameObject : gameObjects)
        {
            if (std::string(gameObject->GetName()) == "One shot audio")
                players.push_back(static_cast<GameObject*>(gameObject));
        }
        return players;
    }

    TimeManager* m_Time = nullptr;
    // Objects that TearDown's search for game objects would miss: the marker script, clips and a
    // transform without a game object.
    std::vector<std::int32_t> m_Others;
};

// root
//   a
//     a1 (marker)
//   b (marker)
//     b1 (marker)
// Searches take the object itself, then its children depth-first in child order; each
// game object's own active flag decides whether its components count, and the children of an
// inactive game object are still searched.
TEST_F(ObjectConveniencesTest, GetComponentInChildrenSearchesItselfThenChildrenDepthFirstAmongActiveObjects)
{
    GameObject& root = Make("root");
    GameObject& a = Make("a", &root);
    GameObject& a1 = Make("a1", &a);
    GameObject& b = Make("b", &root);
    GameObject& b1 = Make("b1", &b);
    for (GameObject* marked : {&a1, &b, &b1})
        Add(*marked, "ObjectMarker");
    // The expected text has three parts: the first marker found, the array of active ones, and the
    // array with inactive ones included. Here root and a carry no marker, so the first hit is a1,
    // reached through a before b is tried.
    const std::string all = "ObjectMarker[]|a1|b|b1";
    EXPECT_EQ(CallForString("Searches", "InChildren", {Wrap(root)}), "a1 / " + all + " / " + all);

    struct Step
    {
        const char* change;
        std::function<void()> apply;
        std::string expected;
    };
    const std::string everyMarker = "ObjectMarker[]|root|a1|b|b1";
    // The steps add up, each working on the hierarchy the earlier ones left. By the time b is
    // deactivated, root and a1 are already off, so only b1 remains in the active array, while the
    // third part still names all four.
    const Step steps[] = {
        {"the root's own marker comes first", [&] { Add(root, "ObjectMarker"); },
         "root / " + everyMarker + " / " + everyMarker},
        {"an inactive root offers none of its own", [&] { root.Deactivate(0); }, "a1 / " + all + " / " + everyMarker},
        {"an inactive a1 is passed over", [&] { a1.Deactivate(0); }, "b / ObjectMarker[]|b|b1 / " + everyMarker},
        {"an inactive b still has its child searched", [&] { b.Deactivate(0); }, "b1 / ObjectMarker[]|b1 / " + everyMarker},
        {"nothing active is marked", [&] { b1.Deactivate(0); }, "null / ObjectMarker[] / " + everyMarker},
    };
    for (const Step& step : steps)
    {
        step.apply();
        EXPECT_EQ(CallForString("Searches", "InChildren", {Wrap(root)}), step.expected) << step.change;
    }
}

TEST_F(ObjectConveniencesTest, GenericFormsAnswerAsTheTypedForms)
{
    GameObject& root = Make("generic-root");
    GameObject& child = Make("generic-child", &root);
    GameObject& grandchild = Make("generic-grandchild", &child);
    // Two markers on the root account for the 2 in the answer, and the only audio source sits two
    // levels down, so finding it proves that the search descends past the direct child.
    Add(root, "ObjectMarker");
    Add(root, "ObjectMarker");
    Add(grandchild, "AudioSource");
    // A camera nowhere, so the generic forms must agree on null and empty answers too.
    EXPECT_EQ(CallForString("Searches", "Generic", {Wrap(root)}), "generic-grandchild 2 generic-root True True True");

    GameObject& target = Make("generic-added");
    LogRecorder log;
    EXPECT_EQ(CallForString("Searches", "AddByType", {Wrap(target)}),
              "True True True True System.ArgumentNullException");
    // A type that isn't a component is reported in the log, and the count below shows that it
    // added nothing.
    EXPECT_TRUE(ConveniencesLogHas(log, "Can't add component because class 'Vector3' doesn't exist!"));
    // The transform, the audio source and two markers.
    ASSERT_EQ(target.GetComponentCount(), 4);
    // Components keep the order in which they were added, after the transform at index 0. Script
    // components share the MonoBehaviour class ID whatever their managed class.
    EXPECT_EQ(target.GetComponentClassIDAtIndex(1), AudioSource::kClassID);
    EXPECT_EQ(target.GetComponentClassIDAtIndex(2), MonoBehaviour::kClassID);
    EXPECT_EQ(target.GetComponentClassIDAtIndex(3), MonoBehaviour::kClassID);
}

TEST_F(ObjectConveniencesTest, ComponentsSearchTheirGameObjectAndRaiseWithoutOne)
{
    GameObject& tagged = Make("tagged");
    tagged.SetTag(StringToTag("Respawn"));
    Component& source = Add(tagged, "AudioSource");
    MonoString* className = StdStringToScriptString("AudioSource");
    MonoString* tag = StdStringToScriptString("Respawn");
    // The search is started from the transform's wrapper, so the answer shows that a component
    // passes it on to its own game object.
    EXPECT_EQ(CallForString("Searches", "ByNameAndTag", {Wrap(*tagged.QueryComponent<Transform>()), className, tag}),
              "tagged tagged");
    EXPECT_EQ(Call("Objects", "FirstAudioSource"), Wrap(source));
    EXPECT_EQ(Call("Objects", "FirstCamera"), nullptr);

    // Created directly rather than through Make, so it has no game object and must be recorded for
    // TearDown itself.
    Transform* loose = static_cast<Transform*>(
        CreateObjectOfClass(Transform::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    loose->Reset();
    m_Others.push_back(loose->GetInstanceID());
    const std::string unattached = "QuarnEngine.QuarnException|The component is not attached to any game object!";
    // Four calls are tried in C#, each giving the exception's type and message around a bar,
    // joined by ampersands.
    EXPECT_EQ(CallForString("Searches", "Unattached", {Wrap(*loose)}),
              unattached + "&" + unattached + "&" + unattached + "&" + unattached);
}

TEST_F(ObjectConveniencesTest, MainCameraIsTheFirstEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(Call("Cameras", "Main"), nullptr) << "no camera";
    MakeCamera("untagged", nullptr);
    EXPECT_EQ(Call("Cameras", "Main"), nullptr) << "no camera tagged";

    Camera& first = MakeCamera("first", "MainCamera");
    EXPECT_EQ(Call("Cameras", "Main"), Wrap(first)) << "one tagged camera";
    Camera& second = MakeCamera("second", "MainCamera");
    EXPECT_EQ(Call("Cameras", "Main"), Wrap(first)) << "two tagged cameras";

    first.SetEnabled(false);
    EXPECT_EQ(Call("Cameras", "Main"), Wrap(second)) << "the first one disabled";
    // Enabled again before its game object is deactivated, so that only the inactive game object
    // can explain why the first camera is passed over.
    first.SetEnabled(true);
    first.GetGameObject()->Deactivate(0);
    EXPECT_EQ(Call("Cameras", "Main"), Wrap(second)) << "the first one's game object inactive";
    second.SetEnabled(false);
    EXPECT_EQ(Call("Cameras", "Main"), nullptr) << "neither usable";
}

TEST_F(ObjectConveniencesTest, ObjectsAnswerTheirNameAndClassAndNullOnceDestroyed)
{
    GameObject& player = Make("Player");
    Component& marker = Add(player, "ObjectMarker");
    // Taken while the player exists, because the checks after its destruction need a managed
    // reference that outlives the native object.
    MonoObject* playerTwin = Wrap(player);
    EXPECT_EQ(CallForString("Objects", "Text", {playerTwin}), "Player (QuarnEngine.GameObject)");
    EXPECT_EQ(CallForString("Objects", "Text", {Wrap(*player.QueryComponent<Transform>())}), "Player (QuarnEngine.Transform)");
    // A component answers with its game object's name and its own class; the marker has no
    // namespace, so none is shown.
    EXPECT_EQ(CallForString("Objects", "Text", {Wrap(marker)}), "Player (ObjectMarker)");

    DestroyGameObjectHierarchyImmediate(player);
    EXPECT_EQ(CallForString("Objects", "Text", {playerTwin}), "null");
    LogRecorder log;
    // The answer "none" means that no exception was raised: logging a destroyed object is allowed
    // and writes the text "null".
    EXPECT_EQ(CallForString("Objects", "Logged", {playerTwin}), "none");
    EXPECT_TRUE(ConveniencesLogHas(log, "null"));
    // Lines are drawn in an editor only: here they run and log nothing.
    LogRecorder lines;
    EXPECT_EQ(CallForString("Sounds", "Lines"), "none");
    EXPECT_TRUE(lines.Entries().empty());
}

TEST_F(ObjectConveniencesTest, ClipsPlayAtAPointFromAGameObjectThatLastsAsLongAsTheClip)
{
    AudioClip& clip = MakeClip(0.5f);
    Vector3f position{1.0f, 2.0f, 3.0f};
    float volume = 0.25f;
    // Reference arguments are passed as managed objects, value types such as the position and
    // volume by address, which is how Mono's invoke expects them.
    EXPECT_EQ(CallForString("Sounds", "PlayAt", {Wrap(clip), &position, &volume}), "none");

    std::vector<GameObject*> players = OneShotPlayers();
    ASSERT_EQ(players.size(), 1u);
    GameObject& player = *players[0];
    const Vector3f at = player.QueryComponent<Transform>()->GetPosition();
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.y, 2.0f);
    EXPECT_FLOAT_EQ(at.z, 3.0f);
    AudioSource* source = player.QueryComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetClip(), PPtr<AudioClip>(&clip));
    EXPECT_FLOAT_EQ(source->GetVolume(), 0.25f);
    EXPECT_TRUE(source->IsPlaying());

    // Destroyed once the clip's half second has passed, not before.
    const std::int32_t playerID = player.GetInstanceID();
    // Two frames of 0.3 seconds bracket the clip's 0.5: the player is still there at 0.3 and gone
    // at 0.6. It is looked up by ID since its pointer is no longer valid after the second frame.
    RunFrame(0.3);
    EXPECT_NE(FindLoadedObjectByInstanceIDUnlocked(playerID), nullptr);
    RunFrame(0.3);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(playerID), nullptr);

    // Without a clip nothing is made; without a volume the clip plays at full volume.
    EXPECT_THAT(CallForString("Sounds", "PlayAt", {nullptr, &position, &volume}),
                testing::StartsWith("System.NullReferenceException|"));
    // The first player has already been destroyed, so an empty list shows that the failed call
    // left no game object behind.
    EXPECT_TRUE(OneShotPlayers().empty());
    EXPECT_EQ(CallForString("Sounds", "PlayAtFullVolume", {Wrap(clip), &position}), "none");
    players = OneShotPlayers();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_FLOAT_EQ(players[0]->QueryComponent<AudioSource>()->GetVolume(), 1.0f);
}

// Unlike playing at a point, a one-shot is added to an existing source, so the check reads the
// source's own list of one-shots and the scale stored with the entry.
TEST_F(ObjectConveniencesTest, OneShotsWithoutAVolumePlayAtFullScale)
{
    AudioClip& clip = MakeClip(0.5f);
    GameObject& gameObject = Make("one-shots");
    AudioSource& source = static_cast<AudioSource&>(Add(gameObject, "AudioSource"));
    EXPECT_EQ(CallForString("Sounds", "OneShot", {Wrap(source), Wrap(clip)}), "none");
    ASSERT_EQ(source.GetOneShots().size(), 1u);
    EXPECT_EQ(source.GetOneShots()[0]->clip, &clip);
    EXPECT_FLOAT_EQ(source.GetOneShots()[0]->volumeScale, 1.0f);
    EXPECT_EQ(CallForString("Sounds", "OneShot", {Wrap(source), nullptr}), "System.NullReferenceException|");
}
