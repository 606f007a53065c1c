// Asset bundles, resources, the asset utilities and reference-counted records as scripts
// use them: a bundle of a download read by name and type, loaded asynchronously and
// unloaded; resources by name and prefix; engine objects by class name.

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Bindings/ScriptRefCounted.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/ResourceManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/ChildProgress.h"
#include "Tests/TestSupport/ReportRecorder.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"

#include <cstring>
#include <memory>

namespace
{
typedef nlohmann::ordered_json Json;

// Scratch folder of the suite: "files" is what the server is given, "data" is the base folder
// during a test, and "cache" is where XDG_CACHE_HOME points.
std::string g_Folder;
std::unique_ptr<DownloadServer> g_BundleServer;

Json Note(std::int32_t pathID, const char* name, const char* text)
{
    return Json{{"pathID", pathID}, {"class", "TextAsset"}, {"values", {{"m_Name", name}, {"m_Script", text}}}};
}

// A bundle whose assets "Crate" (the main asset) and "Barrel" are text assets.
std::string CratesStream()
{
    // The path IDs 2 and 3 are those given to the two notes below; if they drift apart, a name in
    // the bundle's directory no longer leads to its text asset.
    const Json crate{{"m_FileID", 0}, {"m_PathID", 2}};
    const Json barrel{{"m_FileID", 0}, {"m_PathID", 3}};
    const Json description{
        {"files", {{"CustomAssetBundle-scripted", {{"objects", {Note(2, "Crate", "a crate"), Note(3, "Barrel", "a barrel")}}}}}},
        {"assetBundle",
         {{"name", "scripted"},
          {"assets", Json::array({Json{{"name", "Crate"}, {"asset", crate}}, Json{{"name", "Barrel"}, {"asset", barrel}}})},
          {"mainAsset", crate}}}};
    std::string stream;
    std::string error;
    // An ASSERT cannot be used in a function that returns a value, so a failed write is reported
    // with its error and the stream is returned regardless.
    EXPECT_TRUE(WriteAssetBundleStreamFromJson(description, stream, error)) << error;
    return stream;
}

// A registered text asset of that name and text.
TextAsset* NewTextAsset(const char* name, const char* text)
{
    // The caller owns the asset: the tests pass each one to DestroySingleObject once the resource
    // manager is gone.
    auto* asset = static_cast<TextAsset*>(
        CreateObjectOfClass(TextAsset::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    asset->SetName(name);
    asset->SetScriptTextUnchecked(text);
    return asset;
}

// Notes whether it was deleted.
class CountedRecord : public ScriptRefCounted
{
public:
    explicit CountedRecord(bool* deleted) : m_Deleted(deleted) {}
    ~CountedRecord() override { *m_Deleted = true; }

private:
    // Points at a local of the test, which outlives the record, so the flag can still be read
    // after the destructor has set it.
    bool* m_Deleted;
};
} // namespace

// The suite owns the script domain, the scratch folder and the download server; each test gets its
// own file manager on top of them, with the base folder moved into the scratch folder for as long
// as it runs.
class BundleScriptsTest : public BehaviourScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        // The two lists run in parallel: the engine assembly, an empty middle slot and the test
        // scripts have their path and their identifier at the same position.
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/BundleScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", kTestScriptsAssemblyIdentifier});
        s_ReloadResult = ReloadScripts();
        ClearProxyEnvironment();
        g_Folder = MakeScratchFolder();
        RunCommand("mkdir -p '" + g_Folder + "/files' '" + g_Folder + "/data'");
        WriteFile(g_Folder + "/files/scripted.quarn3d", CratesStream());
        g_BundleServer = std::make_unique<DownloadServer>(g_Folder + "/files");
        // The final 1 replaces a value that is already set, so whatever follows this variable
        // writes below the scratch folder and disappears with it at tear-down.
        setenv("XDG_CACHE_HOME", (g_Folder + "/cache").c_str(), 1);
    }

    static void TearDownTestSuite()
    {
        // The server goes first, because it serves from the folder that is removed next.
        g_BundleServer.reset();
        RemoveTree(g_Folder);
        BehaviourScriptsTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        BehaviourScriptsTest::SetUp();
        ASSERT_TRUE(g_BundleServer->IsRunning());
        // The base folder is shared by the whole process, so the old value is kept for TearDown to
        // put back. The file manager is made only after the change and destroyed before the change
        // is undone.
        m_PreviousBaseFolder = GetBaseFolder();
        SetBaseFolder(g_Folder + "/data");
        m_Files = std::make_unique<PlayerPersistentManager>();
    }

    void TearDown() override
    {
        // Loading stops before the file manager goes, since a load still under way could read
        // through it. Tests that never start the loading thread pass through here as well.
        GetPreloadManager().Stop();
        m_Files.reset();
        SetBaseFolder(m_PreviousBaseFolder);
        BehaviourScriptsTest::TearDown();
    }

    MonoObject* Call(const char* method, std::initializer_list<void*> arguments)
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "", "Bundles", method, arguments);
    }

    std::string CallText(const char* method, std::initializer_list<void*> arguments)
    {
        return ToStdString(reinterpret_cast<MonoString*>(Call(method, arguments)));
    }

    std::unique_ptr<PlayerPersistentManager> m_Files;
    std::string m_PreviousBaseFolder;
};

TEST_F(BundleScriptsTest, ADownloadsBundleAnswersByNameTypeAndPrefixAndUnloadsOnce)
{
    MonoObject* handle = Call("Get", {mono_string_new_wrapper(g_BundleServer->Url("/files/scripted.quarn3d").c_str())});
    // The first field of the script object holds the native pointer, which lets the test wait for
    // the download without going through a script.
    WWW* download = ReadFirstField<WWW*>(handle);
    ASSERT_NE(download, nullptr);
    download->WaitUntilDone();
    EXPECT_EQ(CallText("Describe", {handle}), "True|True|False|a crate|True|2|2|a crate");
    MonoObject* bundle = Call("BundleOf", {handle});
    // The bundle's file: its directory, the crate and the barrel, in ascending instance ID.
    EXPECT_EQ(CallText("FileObjects", {mono_string_new_wrapper("CustomAssetBundle-scripted")}), "3|True|True|scripted");
    // The download is destroyed while the bundle is still in use, so everything from here on has
    // to work from the bundle alone.
    script_bindings::WWW_DestroyWWW(handle, 0);

    // The barrel was not loaded yet: its load runs on the loading thread.
    GetPreloadManager().Start();
    MonoObject* request = Call("LoadAsync", {bundle, mono_string_new_wrapper("Barrel")});
    auto* operation = ReadFirstField<AsyncOperation*>(request);
    ASSERT_NE(operation, nullptr);
    ChildProgress progress(g_BundleServer->Pid(), std::chrono::seconds(30));
    // The loading thread cannot finish the operation alone: each round does the main thread's
    // share. The progress watch ends the loop as well, so that a load that never completes does
    // not hang the test.
    while (!operation->IsDone() && progress.Continues())
        GetPreloadManager().StepMainThreadLoading();
    EXPECT_EQ(CallText("RequestAsset", {request}), "True|a barrel");

    // Recording starts only now, so the check for no messages covers the unloading and nothing
    // before it.
    ReportRecorder reports;
    EXPECT_EQ(CallText("UnloadTwice", {bundle}), "raised");
    EXPECT_TRUE(reports.Messages().empty());
    EXPECT_FALSE(m_Files->HasOpenFile("CustomAssetBundle-scripted"));
    EXPECT_EQ(TakeRecord(), "");
}

TEST_F(BundleScriptsTest, ResourcesAreFoundByLowerCaseNameTypeAndPrefix)
{
    auto* resources = static_cast<ResourceManager*>(
        CreateObjectOfClass(ResourceManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    TextAsset* beacon = NewTextAsset("Beacon", "a beacon");
    TextAsset* sky = NewTextAsset("Sky", "the sky");
    GameObject& crate = MakeGameObject("Crate");
    ASSERT_NE(AddComponent(crate, ClassIDFromName("Transform"), nullptr, nullptr), nullptr);
    // Stored in lower case, because an exact lookup compares the lower-cased request with the name
    // as it was stored.
    resources->AddResource("props/beacon", PPtr<Object>(beacon));
    resources->AddResource("props/crate", PPtr<Object>(&crate));
    resources->AddResource("sky", PPtr<Object>(sky));
    SetManagerInContext(ManagerContext::kResourceManager, resources);

    EXPECT_EQ(CallText("Resources", {}), "a beacon|True|True|3|2|1|0|True");
    EXPECT_EQ(CallText("NullType", {}), "raised");

    // The context lets go of the manager before it is destroyed, so no stale pointer is left for a
    // later test.
    SetManagerInContext(ManagerContext::kResourceManager, nullptr);
    DestroySingleObject(resources);
    DestroySingleObject(beacon);
    DestroySingleObject(sky);
}

// Names stored with capitals, as data may hold them: a folder path finds what lies below it
// whatever the case of either, in the container's order; an exact name is the lower-cased
// request, which never equals a name stored with capitals.
TEST_F(BundleScriptsTest, FolderPathsFindResourcesWhateverTheCaseOfEither)
{
    auto* resources = static_cast<ResourceManager*>(
        CreateObjectOfClass(ResourceManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    TextAsset* a = NewTextAsset("A", "a");
    TextAsset* upper = NewTextAsset("Upper", "upper");
    TextAsset* more = NewTextAsset("More", "more");
    TextAsset* sky = NewTextAsset("Sky", "sky");
    GameObject& b = MakeGameObject("B");
    // The rows that ask for the type "Transform" expect this game object, so it needs that
    // component to be found by it.
    ASSERT_NE(AddComponent(b, ClassIDFromName("Transform"), nullptr, nullptr), nullptr);
    // The order of adding differs from the expected order on purpose. By character code capitals
    // come before small letters and "/" before "M", which gives Items/Upper, items/a, items/b,
    // itemsMore/c, sky.
    resources->AddResource("items/a", PPtr<Object>(a));
    resources->AddResource("Items/Upper", PPtr<Object>(upper));
    resources->AddResource("items/b", PPtr<Object>(&b));
    resources->AddResource("itemsMore/c", PPtr<Object>(more));
    resources->AddResource("sky", PPtr<Object>(sky));
    SetManagerInContext(ManagerContext::kResourceManager, resources);

    const struct
    {
        // With "all" set this is a plain prefix and not a folder name: "items" also finds
        // "itemsMore/c", while "ITEMS/" stops at the slash and leaves it out. "items/upper/" finds
        // nothing, as the stored name ends before that last slash.
        const char* path;
        const char* type;
        bool all;
        // Names in the container's order, joined by commas, or "null" when an exact request finds
        // nothing. "ItemsMore/C" becomes "itemsmore/c", which differs from the stored
        // "itemsMore/c".
        const char* expected;
    } cases[] = {
        {"items", "", true, "Upper,A,B,More"},
        {"ITEMS/", "TextAsset", true, "Upper,A"},
        {"iTeMs/u", "", true, "Upper"},
        {"Items/", "Transform", true, "B"},
        {"itemsmore", "", true, "More"},
        {"", "TextAsset", true, "Upper,A,More,Sky"},
        {"items/upper/", "", true, ""},
        {"ITEMS/A", "TextAsset", false, "A"},
        {"Items/B", "Transform", false, "B"},
        {"ItemsMore/C", "", false, "null"},
        {"Items/Upper", "", false, "null"},
    };
    // A managed call takes strings as object pointers but a bool by its address, hence the pointer
    // to the row's own field with its const cast away.
    for (const auto& row : cases)
        EXPECT_EQ(CallText("FoundResources", {mono_string_new_wrapper(row.path), mono_string_new_wrapper(row.type),
                                              const_cast<bool*>(&row.all)}),
                  row.expected)
            << row.path << " " << row.type << (row.all ? " all" : " one");
    EXPECT_EQ(TakeRecord(), "");

    SetManagerInContext(ManagerContext::kResourceManager, nullptr);
    DestroySingleObject(resources);
    for (TextAsset* asset : {a, upper, more, sky})
        DestroySingleObject(asset);
}

TEST_F(BundleScriptsTest, TheAssetUtilitiesMakeObjectsByClassNameAndRefuseEditorWork)
{
    ReportRecorder reports;
    EXPECT_EQ(CallText("Utility", {}), "True|True|True|0");
    // The whole list is compared, so the number and the order of the refusals count too: SaveAsset
    // is refused twice, with AddAssetToSameFile in between.
    EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"SaveAsset is not supported in the player!",
                                                            "AddAssetToSameFile is not supported in the player!",
                                                            "SaveAsset is not supported in the player!"}));
}

TEST_F(BundleScriptsTest, AScriptReleaseOfARecordDeletesItOnlyWhenNoCountRemains)
{
    MonoClass* refCounted = mono_class_from_name(s_Manager->GetScriptImage(kEngineAssemblyIndex), "QuarnEngine", "RefCounted");
    ASSERT_NE(refCounted, nullptr);
    const struct
    {
        // A release takes one from the script count and deletes the record when neither count is
        // above zero. From 1 and 1 the first count still holds it; from 0 and 1 nothing is left;
        // from 0 and 2 one script count remains; from -1 and 0 both end below zero, which does not
        // hold it either.
        std::int32_t firstCount;
        std::int32_t scriptCount;
        bool deleted;
    } rows[] = {{1, 1, false}, {0, 1, true}, {0, 2, false}, {-1, 0, true}};
    for (const auto& row : rows)
    {
        bool deleted = false;
        auto* record = new CountedRecord(&deleted);
        record->firstCount = row.firstCount;
        record->scriptCount = row.scriptCount;
        MonoObject* handle = mono_object_new(mono_domain_get(), refCounted);
        // mono_object_new runs no constructor, so the handle starts empty and the test puts the
        // record into its first field by hand.
        WriteFirstField<ScriptRefCounted*>(handle, record);
        script_bindings::RefCounted_Internal_ReleaseRefCounted(handle);
        EXPECT_EQ(deleted, row.deleted) << row.firstCount << " " << row.scriptCount;
        // The field is cleared even when the record survives, and that is what makes a second
        // release through the same handle do nothing.
        EXPECT_EQ(ReadFirstField<ScriptRefCounted*>(handle), nullptr);
        // A second release finds no record.
        script_bindings::RefCounted_Internal_ReleaseRefCounted(handle);
        // A surviving record belongs to the test. Its count being down by one, not two, shows that
        // the second release did not reach it.
        if (!deleted)
        {
            EXPECT_EQ(record->scriptCount, row.scriptCount - 1);
            delete record;
        }
    }
}
