/*
 * Checks the tables that translate between engine class IDs and managed classes, and the cache of
 * managed classes and methods, against real Mono domains. The fixture loads one MonoManager for
 * its suite, and its tests compare table and cache entries with classes looked up by name in the
 * loaded images. The two free-standing tests make managers of their own: one reloads its domain
 * and then loses the engine assembly, the other loads an engine assembly with parts missing.
 * Engine classes are registered before a manager loads assemblies. Tables are read through free
 * functions as well as through the manager, so both routes have to agree.
 */
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int kGameObjectClassID = 1;
constexpr int kComponentClassID = 2;
constexpr int kTransformClassID = 4;
constexpr int kBehaviourClassID = 8;
constexpr int kTagManagerClassID = 78;
constexpr int kMonoBehaviourClassID = 114;
constexpr const char* kMissingClass = "Mono Class %s couldn't be found! This might lead to random crashes later on!";
// The first placeholder takes the class and the second the method, so two nested calls of Replace
// fill them in that order.
constexpr const char* kMissingMethod =
    "Mono Class %s and method %s couldn't be found! This might lead to random crashes later on!";

// Every class whose code this executable links, plus stand-ins with the real IDs and names
// for the behaviour classes, whose code is not linked here.
void RegisterEngineClasses()
{
    RegisterAllClasses();
    if (FindClassRecord(kMonoBehaviourClassID) == nullptr)
    {
        // Behaviour goes first because the MonoBehaviour record names it as its base. Together
        // they give the chain 114, 8, 2 that the lookup of a nearest managed base climbs.
        RegisterClassRecord(kBehaviourClassID, kComponentClassID, "Behaviour", "Behaviour*", 0, nullptr, true);
        RegisterClassRecord(kMonoBehaviourClassID, kBehaviourClassID, "MonoBehaviour", "MonoBehaviour*", 0, nullptr,
                            false);
        // Runs again after the two late records, so that it sees them as well.
        RegisterAllClasses();
    }
}

// Fills the first placeholder that is left and returns the new text.
// Replace(Replace(kMissingMethod, "SetupCoroutine"), "InvokeMember") therefore starts "Mono Class
// SetupCoroutine and method InvokeMember". The argument is a copy, so the constants stay as they
// are.
std::string Replace(std::string text, const std::string& value)
{
    // The text must still hold a placeholder: without one find returns npos, and replace throws
    // std::out_of_range.
    return text.replace(text.find("%s"), 2, value);
}

// Looks for an entry whose whole message equals the given one. The first match decides: it must
// also have mode 1, and later entries with the same text are not looked at.
bool Logged(const std::vector<LoggedEntry>& entries, const std::string& message)
{
    for (const LoggedEntry& entry : entries)
    {
        if (entry.message == message)
            return entry.mode == 1;
    }
    return false;
}

// Sets the base folder for the length of a block and puts the old one back, also when a fatal
// assertion leaves the block early. Copies are forbidden, as each copy would restore the folder
// once more at its own end.
class BaseFolderScope
{
public:
    // The member is initialised before the body runs, so it holds the old folder and not the new
    // one.
    explicit BaseFolderScope(const std::string& folder) : m_Saved(GetBaseFolder()) { SetBaseFolder(folder); }
    ~BaseFolderScope() { SetBaseFolder(m_Saved); }
    BaseFolderScope(const BaseFolderScope&) = delete;
    BaseFolderScope& operator=(const BaseFolderScope&) = delete;

private:
    std::string m_Saved;
};

// One script domain with the real engine assembly and the game's scripts for the suite.
class ManagedClassTablesTest : public testing::Test
{
protected:
    // Runs once for the suite. The load result is stored instead of checked here, and SetUp tests
    // it before each test.
    static void SetUpTestSuite()
    {
        RegisterEngineClasses();
        s_Manager = new MonoManager();
        // The position in this list is the index used by masks and by GetScriptImage: 2 is the
        // game's scripts and 3 the samples. Slot 1 has no file and is left out of the mask.
        std::vector<std::string> names = {GetEngineAssemblyPath(), "", "Assemblies/GameScripts.dll",
                                          "Assemblies/Samples.dll"};
        // Passes one empty identifier for each name, so both lists have the same length.
        s_Manager->SetAssemblyNames(names, std::vector<std::string>(names.size()));
        s_Manager->SetCustomDlls({"Plugins/CustomPlugin.dll"});
        s_ReloadResult = s_Manager->ReloadAssembly(AllAssemblies());
    }

    static void TearDownTestSuite()
    {
        delete s_Manager;
        s_Manager = nullptr;
    }

    // Needs the names to be set first, because the mask takes its size from them. With the four
    // names of this suite it selects 0, 2 and 3.
    static DynamicBitset AllAssemblies()
    {
        DynamicBitset mask(s_Manager->GetAssemblyNames().size());
        mask.SetAll(true);
        mask.Reset(1);
        return mask;
    }

    // A fatal failure here keeps the test body from running, so the tests can use the manager's
    // images without checking the load again.
    void SetUp() override { ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded); }

    // Gives null both when the image is not loaded and when it has no such class. Callers assert
    // on the result where a null could make a comparison pass by accident.
    static MonoClass* ImageClass(std::size_t index, const char* nameSpace, const char* name)
    {
        MonoImage* image = s_Manager->GetScriptImage(index);
        return image != nullptr ? mono_class_from_name(image, nameSpace, name) : nullptr;
    }

    static MonoClass* EngineClass(const char* name) { return ImageClass(kEngineAssemblyIndex, "QuarnEngine", name); }

    static MonoManager* s_Manager;
    static int s_ReloadResult;
};

MonoManager* ManagedClassTablesTest::s_Manager = nullptr;
int ManagedClassTablesTest::s_ReloadResult = -1;
} // namespace

// Compares three views of the same mapping for each class ID: the manager's lookup, the class
// table and the vtable table.
TEST_F(ManagedClassTablesTest, EngineClassesMapToTheirNearestManagedBase)
{
    struct Case
    {
        int classID;
        const char* managedClass;
    };
    const Case cases[] = {
        {Object::kClassID, "Object"},
        {kComponentClassID, "Component"},
        {kMonoBehaviourClassID, "MonoBehaviour"},
        // A manager has no managed twin.
        {kTagManagerClassID, "Object"},
    };
    // A vtable belongs to one domain, so the expected vtables are asked for in the domain that is
    // current now.
    MonoDomain* domain = mono_domain_get();
    for (const Case& entry : cases)
    {
        MonoClass* expected = EngineClass(entry.managedClass);
        // A null here would equal an empty table entry and let the comparisons below pass without
        // proving anything.
        ASSERT_NE(expected, nullptr) << entry.managedClass;
        EXPECT_EQ(s_Manager->GetClassForClassID(entry.classID), expected) << entry.classID;
        EXPECT_EQ(GetClassIDToMonoClassTable()[entry.classID], expected) << entry.classID;
        EXPECT_EQ(GetClassIDToMonoVTableTable()[entry.classID], mono_class_vtable(domain, expected)) << entry.classID;
    }

    // The table ends with the highest registered class; IDs past it and unregistered IDs
    // within it have no class.
    const std::span<MonoClass* const> table = GetClassIDToMonoClassTable();
    // Fatal, because entry 10 is read directly further down and must lie inside the table.
    ASSERT_GT(table.size(), static_cast<std::size_t>(kMonoBehaviourClassID));
    EXPECT_EQ(GetClassIDToMonoVTableTable().size(), table.size());
    // A filled last entry shows that the table has no unused tail, so its size is the highest
    // mapped ID plus one.
    EXPECT_NE(table.back(), nullptr);
    const int end = static_cast<int>(table.size());
    // Covers both sides of the range: -1 lies below it, end is the first ID past it, and 1 << 20
    // is 1048576, far beyond it.
    for (int classID : {-1, end, end + 1, 1 << 20})
        EXPECT_EQ(s_Manager->GetClassForClassID(classID), nullptr) << classID;
    // Makes sure that ID 10 really is a gap. If a class were registered there, the two null checks
    // after it would test something else.
    ASSERT_EQ(FindClassRecord(10), nullptr);
    EXPECT_EQ(s_Manager->GetClassForClassID(10), nullptr);
    EXPECT_EQ(GetClassIDToMonoVTableTable()[10], nullptr);

    EXPECT_EQ(s_Manager->GetManagedClassCache().monoBehaviour, EngineClass("MonoBehaviour"));
}

// Checks the way back, from managed class to class ID. It is not one-to-one: ScriptableObject,
// MonoBehaviour and the script classes Shooter and GameSettings all give 114, while 114 itself
// leads to MonoBehaviour in the class table.
TEST_F(ManagedClassTablesTest, ManagedClassesMapToTheirEngineClassIDs)
{
    struct Case
    {
        MonoClass* klass;
        const char* name;
        int classID;
    };
    // The name is kept beside the class because a class that was not found is null and could not
    // name itself in the failure message.
    const Case cases[] = {
        {EngineClass("ScriptableObject"), "ScriptableObject", kMonoBehaviourClassID},
        {EngineClass("MonoBehaviour"), "MonoBehaviour", kMonoBehaviourClassID},
        {ImageClass(2, "", "Shooter"), "script component", kMonoBehaviourClassID},
        {ImageClass(2, "", "GameSettings"), "script object", kMonoBehaviourClassID},
        {EngineClass("Component"), "Component", kComponentClassID},
        {EngineClass("Object"), "Object", Object::kClassID},
        // Engine-assembly classes that stand for no engine class, and a class outside it.
        {EngineClass("Event"), "Event", -1},
        {EngineClass("WaitForSeconds"), "WaitForSeconds", -1},
        {mono_get_string_class(), "System.String", -1},
    };
    for (const Case& entry : cases)
    {
        ASSERT_NE(entry.klass, nullptr) << entry.name;
        EXPECT_EQ(MonoClassToClassID(entry.klass), entry.classID) << entry.name;
    }
}

// Expected classes are looked up afresh by name in the engine assembly or in Mono's core library,
// so the cache is not compared with itself.
TEST_F(ManagedClassTablesTest, CacheHoldsTheClassesAndMethodsOfTheDomain)
{
    const ManagedClassCache& cache = s_Manager->GetManagedClassCache();
    EXPECT_EQ(cache.coroutine, EngineClass("Coroutine"));
    EXPECT_EQ(cache.idList, EngineClass("IDList"));
    EXPECT_EQ(cache.engineObject, EngineClass("Object"));
    EXPECT_EQ(cache.iEnumerator, mono_class_from_name(mono_get_corlib(), "System.Collections", "IEnumerator"));
    EXPECT_EQ(cache.systemInt32, mono_class_from_name(mono_get_corlib(), "System", "Int32"));
    EXPECT_EQ(cache.enumClass, mono_get_enum_class());
    // Fatal, since the next line asks Mono for the name of this method and needs a real one.
    ASSERT_NE(cache.extractStringFromException, nullptr);
    EXPECT_STREQ(mono_method_get_name(cache.extractStringFromException), "ExtractStringFromExceptionInternal");
    // Asking for the owning class proves that the method was found in the right place, and not as
    // a namesake in another class.
    EXPECT_EQ(mono_method_get_class(cache.invokeStatic), EngineClass("SetupCoroutine"));
    EXPECT_EQ(mono_method_get_class(cache.callLogCallback), EngineClass("Application"));
}

// Script file names in traces are relative to the base folder, however it ends.
TEST_F(ManagedClassTablesTest, StackTracesNameScriptFilesRelativeToTheBaseFolder)
{
    const std::string sources = MONO_TEST_SOURCE_FOLDER;
    struct Case
    {
        std::string baseFolder;
        std::string file;
    };
    // The expected name is the source path with the base folder cut off. With a base of sources +
    // "/Assemblies" just "Samples.cs" is left, and with an empty base the full path stays.
    const Case cases[] = {
        {sources, "Assemblies/Samples.cs"},
        {sources + "/", "Assemblies/Samples.cs"},
        {sources + "/Assemblies", "Samples.cs"},
        {"", sources + "/Assemblies/Samples.cs"},
    };
    // Index 3 is Samples.dll in the list the suite loads, and the last argument asks for the
    // overload without parameters.
    MonoMethod* stackFromHere = FindMethod(s_Manager->GetScriptImage(3), "Samples", "Thrower", "StackFromHere", 0);
    ASSERT_NE(stackFromHere, nullptr);
    for (const Case& entry : cases)
    {
        {
            // The folder has to be set just while the cache is rebuilt, which hands it to the
            // managed side. The scope ends before the trace is taken, so the trace depends on what
            // was handed over and not on the current base folder.
            BaseFolderScope base(entry.baseFolder);
            s_Manager->BuildManagedClassCache();
        }
        MonoObject* thrown = nullptr;
        MonoObject* result = InvokeStatic(stackFromHere, nullptr, &thrown);
        const std::string trace = ToStdString(reinterpret_cast<MonoString*>(result));
        ASSERT_EQ(thrown, nullptr);
        // The prefix stops at the colon before the line number, so edits that move lines in the
        // sample script do not break the test.
        EXPECT_TRUE(trace.starts_with("Samples.Thrower:StackFromHere() (at " + entry.file + ":")) << trace;
    }
}

// Goes through three loads with one manager: a first domain, its replacement, and a load that
// fails for want of the engine assembly.
TEST(ManagedClassTables, AReloadRebuildsTheTablesAndTheCacheInTheNewDomain)
{
    RegisterEngineClasses();
    MonoManager manager;
    std::vector<std::string> names = {GetEngineAssemblyPath(), ""};
    manager.SetAssemblyNames(names, std::vector<std::string>(names.size()));
    // Slot 1 has an empty name and stays unset in the mask.
    DynamicBitset engineOnly(names.size());
    engineOnly.Set(kEngineAssemblyIndex);
    // Once to make a domain, and a second time to replace it.
    for (int reload = 0; reload < 2; ++reload)
    {
        // Each round gets its own recorder, so the count at the end of the round covers that round
        // alone.
        LogRecorder log;
        ASSERT_NE(manager.ReloadAssembly(engineOnly), kReloadNoDomainOrEngine);
        MonoImage* engine = manager.GetScriptImage(kEngineAssemblyIndex);
        ASSERT_NE(engine, nullptr);
        // Looked up again in each round, because a reload brings a new engine image and class
        // pointers from the round before no longer apply.
        MonoClass* component = mono_class_from_name(engine, "QuarnEngine", "Component");
        EXPECT_EQ(manager.GetClassForClassID(kComponentClassID), component);
        EXPECT_EQ(GetClassIDToMonoVTableTable()[kComponentClassID], mono_class_vtable(mono_domain_get(), component));
        EXPECT_EQ(manager.GetManagedClassCache().component, component);
        EXPECT_EQ(manager.GetManagedClassCache().coroutine, mono_class_from_name(engine, "QuarnEngine", "Coroutine"));
        // The second reload reports itself; neither reports a missing class.
        EXPECT_EQ(log.Entries().size(), static_cast<std::size_t>(reload));
    }

    // Without the engine assembly: tables as long as before and empty, and an empty cache.
    const std::size_t size = GetClassIDToMonoClassTable().size();
    // Changes the path of the engine slot and keeps its identifier, so the slot is still the
    // engine's but its file cannot be loaded.
    manager.SetAssemblyEntry(kEngineAssemblyIndex, "/nonexistent/QuarnEngine.dll", kEngineAssemblyIdentifier);
    {
        LogRecorder log;
        EXPECT_EQ(manager.ReloadAssembly(engineOnly), kReloadNoDomainOrEngine);
    }
    EXPECT_EQ(GetClassIDToMonoClassTable().size(), size);
    for (std::size_t classID = 0; classID < size; ++classID)
    {
        EXPECT_EQ(GetClassIDToMonoClassTable()[classID], nullptr) << classID;
        EXPECT_EQ(GetClassIDToMonoVTableTable()[classID], nullptr) << classID;
    }
    // One engine class, one class of the core library and one method stand for the whole cache.
    // Int32 does not come from the engine assembly, yet it must be cleared too, as its domain is
    // gone.
    EXPECT_EQ(manager.GetManagedClassCache().component, nullptr);
    EXPECT_EQ(manager.GetManagedClassCache().systemInt32, nullptr);
    EXPECT_EQ(manager.GetManagedClassCache().invokeMember, nullptr);
}

// The tables take the nearest engine base class with a managed twin, and the cache reports
// what the engine assembly lacks.
TEST(ManagedClassTables, AnEngineAssemblyThatLacksClassesAndMethodsIsReported)
{
    RegisterEngineClasses();
    MonoManager manager;
    std::vector<std::string> names = {PARTIAL_ENGINE_ASSEMBLY};
    // The engine assembly is the sole entry here, so its index has to be 0 for the one-bit mask to
    // reach it.
    manager.SetAssemblyNames(names, {kEngineAssemblyIdentifier});
    DynamicBitset engineOnly(1);
    engineOnly.Set(kEngineAssemblyIndex);
    std::vector<LoggedEntry> entries;
    {
        LogRecorder log;
        // Missing classes and methods do not make the load fail: they are logged, and the result
        // is the same as for a complete assembly.
        ASSERT_EQ(manager.ReloadAssembly(engineOnly), kReloadAllAssembliesLoaded);
        // Copied out because the recorder ends with this block, while the entries are examined
        // after it.
        entries = log.Entries();
    }

    EXPECT_TRUE(Logged(entries, Replace(kMissingClass, "Coroutine")));
    EXPECT_TRUE(Logged(entries, Replace(kMissingClass, "IDList")));
    EXPECT_TRUE(Logged(entries, Replace(Replace(kMissingMethod, "SetupCoroutine"), "InvokeMember")));
    // The class is there, the method is not; that ends the project-folder step.
    EXPECT_TRUE(Logged(entries, Replace(Replace(kMissingMethod, "StackTraceUtility"), "SetProjectFolder")));
    int coroutineReports = 0;
    // The spaces around names such as " Object " make them match a whole word of the message, so a
    // report about a class whose name merely ends in Object would not count.
    for (const LoggedEntry& entry : entries)
    {
        // The comparison adds 1 for each match, and the total must be exactly 1: the missing class
        // is reported once in a load, not at each use.
        coroutineReports += entry.message == Replace(kMissingClass, "Coroutine");
        // Present classes and methods, and the optional GUI and terrain methods, stay silent.
        for (const char* silent : {" Component ", " Object ", "ExtractStackTrace", "GUIUtility", " GUI ", "Terrain"})
            EXPECT_EQ(entry.message.find(silent), std::string::npos) << entry.message;
    }
    EXPECT_EQ(coroutineReports, 1);

    const ManagedClassCache& cache = manager.GetManagedClassCache();
    MonoImage* engine = manager.GetScriptImage(kEngineAssemblyIndex);
    EXPECT_EQ(cache.coroutine, nullptr);
    EXPECT_EQ(cache.invokeMember, nullptr);
    EXPECT_EQ(cache.component, mono_class_from_name(engine, "QuarnEngine", "Component"));
    EXPECT_NE(cache.extractStackTrace, nullptr);

    // The nearest base with a managed twin; its Transform is no engine object and is passed over.
    MonoClass* object = mono_class_from_name(engine, "QuarnEngine", "Object");
    struct Case
    {
        int classID;
        MonoClass* managedClass;
    };
    // For MonoBehaviour the search climbs 114, 8, 2 and stops at Component, the first with a
    // usable class here. GameObject and the tag manager find nothing nearer than Object.
    const Case cases[] = {
        {Object::kClassID, object},
        {kComponentClassID, cache.component},
        {kTransformClassID, cache.component},
        {kMonoBehaviourClassID, cache.component},
        {kGameObjectClassID, object},
        {kTagManagerClassID, object},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(manager.GetClassForClassID(entry.classID), entry.managedClass) << entry.classID;
    // The cached MonoBehaviour follows the same fallback as the class table, so it holds Component
    // here instead of null.
    EXPECT_EQ(cache.monoBehaviour, cache.component);
}
