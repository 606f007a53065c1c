#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptDomainSeams.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kManagerFile = "..\\..\\Runtime\\Mono\\MonoManager";

std::string LoadFailure(const std::string& path)
{
    return "Loading script assembly \"" + path + "\" failed!";
}

// The seams a reload calls, and the domain each one ran in.
struct SeamCall
{
    std::string seam;
    MonoDomain* domain;
};
std::vector<SeamCall> gSeamCalls;

ScriptDomainSeams RecordingSeams()
{
    ScriptDomainSeams seams;
    seams.releaseWindowIDList = [] { gSeamCalls.push_back({"releaseWindowIDList", mono_domain_get()}); };
    seams.recreateWindowIDList = [] { gSeamCalls.push_back({"recreateWindowIDList", mono_domain_get()}); };
    return seams;
}

class RecordedSeams
{
public:
    RecordedSeams() : m_Previous(GetScriptDomainSeams())
    {
        gSeamCalls.clear();
        SetScriptDomainSeams(RecordingSeams());
    }
    // The seams the start-up installed stay in place for the tests that follow.
    ~RecordedSeams() { SetScriptDomainSeams(m_Previous); }

private:
    ScriptDomainSeams m_Previous;
};
} // namespace

TEST_F(ScriptDomainTest, ReloadPutsTheRequestedAssembliesIntoANewDomain)
{
    LogRecorder log;
    std::string console;
    {
        CapturedOutput output;
        EXPECT_EQ(Reload({"Assemblies/GameScripts.dll"}, {"Plugins/CustomPlugin.dll"}), kReloadAllAssembliesLoaded);
        console = output.Text();
    }
    // The language runtimes are optional: their absence goes unmentioned.
    EXPECT_EQ(console, "");
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_NE(mono_domain_get(), mono_get_root_domain());
    EXPECT_NE(m_Manager.GetScriptImage(kEngineAssemblyIndex), nullptr);
    EXPECT_EQ(m_Manager.GetScriptImage(1), nullptr);
    EXPECT_NE(m_Manager.GetScriptImage(2), nullptr);
    EXPECT_NE(m_Manager.FindClassInLoadedImages("MonoBehaviour", "QuarnEngine"), nullptr);
    EXPECT_NE(m_Manager.NewManagedObjectByName("Player", ""), nullptr);
    EXPECT_EQ(m_Manager.NewManagedObjectByName("Enemy", ""), nullptr);
    // Custom assemblies serve the domain; their images are not among the script images.
    EXPECT_EQ(m_Manager.FindClassInLoadedImages("PluginDefaults", "CustomPlugins"), nullptr);
}

// Custom assemblies load before the game's, so game assemblies may use them; the
// reference check loads every referenced assembly.
TEST(ScriptDomain, AnAssemblyWhoseReferenceIsMissingIsNotKept)
{
    struct Case
    {
        const char* assembly;
        std::set<std::string> customDlls;
    };
    const Case cases[] = {
        {"Assemblies/GameScripts.dll", {}},
        {"Assemblies/NeedsHelper.dll", {"Plugins/CustomPlugin.dll"}},
    };
    for (const Case& entry : cases)
    {
        MonoManager manager;
        LogRecorder log;
        std::string console;
        {
            CapturedOutput output;
            EXPECT_EQ(Reload(manager, {entry.assembly}, entry.customDlls), kReloadSomeAssembliesFailed)
                << entry.assembly;
            console = output.Text();
        }
        EXPECT_TRUE(console.starts_with("Failed loading references " + std::string(entry.assembly) + "\n" +
                                        LoadFailure(entry.assembly) + "\n"))
            << console;
        ASSERT_EQ(log.Entries().size(), 1u) << entry.assembly;
        EXPECT_EQ(log.Entries()[0].message, LoadFailure(entry.assembly));
        EXPECT_EQ(log.Entries()[0].mode, 0x44);
        EXPECT_EQ(log.Entries()[0].file, kManagerFile);
        EXPECT_EQ(manager.GetScriptImage(2), nullptr) << entry.assembly;
        EXPECT_NE(manager.GetScriptImage(kEngineAssemblyIndex), nullptr) << entry.assembly;
    }
}

// Index 0, then the custom assemblies right after the reserved index 1, then the game's.
TEST_F(ScriptDomainTest, AssembliesLoadInIndexOrderWithTheCustomOnesAfterIndexOne)
{
    ScratchFolder scratch;
    for (const char* name : {"custom.dll", "second.dll", "third.dll"})
        WriteFileBytes(scratch.File(name), "not an assembly");
    LogRecorder log;
    std::string console;
    {
        CapturedOutput output;
        EXPECT_EQ(Reload({scratch.File("second.dll"), scratch.File("third.dll")}, {scratch.File("custom.dll")}),
                  kReloadSomeAssembliesFailed);
        console = output.Text();
    }
    EXPECT_TRUE(console.starts_with("Failed loading assembly " + scratch.File("custom.dll") + "\n" +
                                          "Failed loading assembly " + scratch.File("second.dll") + "\n" +
                                          "Failed loading assembly " + scratch.File("third.dll") + "\n"))
        << console;
    // A custom assembly that fails is no failure of the reload: only the game's are reported.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, LoadFailure(scratch.File("second.dll")));
    EXPECT_EQ(log.Entries()[1].message, LoadFailure(scratch.File("third.dll")));
}

TEST(ScriptDomain, AFailingCustomAssemblyDoesNotFailTheReload)
{
    ScratchFolder scratch;
    WriteFileBytes(scratch.File("custom.dll"), "not an assembly");
    MonoManager manager;
    LogRecorder log;
    std::string console;
    {
        CapturedOutput output;
        EXPECT_EQ(Reload(manager, {"Assemblies/Samples.dll"}, {scratch.File("custom.dll")}), kReloadAllAssembliesLoaded);
        console = output.Text();
    }
    EXPECT_EQ(console, "Failed loading assembly " + scratch.File("custom.dll") + "\n");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_NE(manager.GetScriptImage(2), nullptr);
}

TEST(ScriptDomain, DamagedAssemblyFilesAreRefused)
{
    const std::string assembly = ReadFileText(TestDataPath("Assemblies/GameScripts.dll"));
    ASSERT_GT(assembly.size(), 1024u);
    // The runtime's metadata reader would abort on these rather than fail.
    auto withCell = [&](int table, std::size_t column, std::uint32_t value) {
        std::string damaged = assembly;
        std::size_t offset = 0, size = 0;
        EXPECT_TRUE(FindAssemblyMetadataCell(damaged.data(), damaged.size(), table, 0, column, offset, size));
        std::memcpy(damaged.data() + offset, &value, size);
        return damaged;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"text.dll", "This is not an assembly."},
        {"empty.dll", ""},
        {"truncated.dll", assembly.substr(0, assembly.size() / 2)},
        {"cut-in-code.dll", assembly.substr(0, 1024)},
        {"headerless.dll", assembly.substr(512)},
        {"module-name-outside-strings.dll", withCell(0x00, 1, 0xFFFF)},
        {"type-fields-outside-table.dll", withCell(0x02, 4, 0xFFFF)},
        {"reference-scope-outside-table.dll", withCell(0x01, 0, 0xFFFE)},
    };
    ScratchFolder scratch;
    for (const Case& entry : cases)
    {
        const std::string path = scratch.File(entry.name);
        WriteFileBytes(path, entry.bytes);
        MonoManager manager;
        LogRecorder log;
        std::string console;
        {
            CapturedOutput output;
            EXPECT_EQ(Reload(manager, {path}), kReloadSomeAssembliesFailed) << entry.name;
            console = output.Text();
        }
        EXPECT_TRUE(console.starts_with("Failed loading assembly " + path + "\n")) << console;
        ASSERT_EQ(log.Entries().size(), 1u) << entry.name;
        EXPECT_EQ(log.Entries()[0].message, LoadFailure(path));
        EXPECT_EQ(manager.GetScriptImage(2), nullptr) << entry.name;
        EXPECT_NE(manager.GetScriptImage(kEngineAssemblyIndex), nullptr) << entry.name;
    }
}

// The runtime looks for an assembly's references beside it: a damaged file there would
// abort it when the references are loaded, so the assembly is refused before.
TEST(ScriptDomain, AssembliesWithADamagedReferenceBesideThemAreRefused)
{
    const std::string plugin = ReadFileText(TestDataPath("Plugins/CustomPlugin.dll"));
    ASSERT_GT(plugin.size(), 1024u);
    std::string damagedPlugin = plugin;
    std::size_t offset = 0, size = 0;
    ASSERT_TRUE(FindAssemblyMetadataCell(damagedPlugin.data(), damagedPlugin.size(), 0x02, 0, 1, offset, size));
    std::memset(damagedPlugin.data() + offset, 0xFF, size);

    ScratchFolder scratch;
    const std::string path = scratch.File("GameScripts.dll");
    WriteFileBytes(path, ReadFileText(TestDataPath("Assemblies/GameScripts.dll")));
    WriteFileBytes(scratch.File("CustomPlugin.dll"), damagedPlugin);
    MonoManager manager;
    LogRecorder log;
    std::string console;
    {
        CapturedOutput output;
        EXPECT_EQ(Reload(manager, {path}), kReloadSomeAssembliesFailed);
        console = output.Text();
    }
    EXPECT_TRUE(console.starts_with("Failed loading assembly " + path + "\n")) << console;
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, LoadFailure(path));
    EXPECT_EQ(manager.GetScriptImage(2), nullptr);
}

// Files met again during one reload are not checked twice, but only the same bytes count:
// a damaged file of the size of one already checked is still refused.
TEST(ScriptDomain, AnAssemblyCheckedBeforeVouchesForNoOtherBytesOfItsSize)
{
    const std::string plugin = ReadFileText(TestDataPath("Plugins/CustomPlugin.dll"));
    std::string damagedPlugin = plugin;
    std::size_t offset = 0, size = 0;
    ASSERT_TRUE(FindAssemblyMetadataCell(damagedPlugin.data(), damagedPlugin.size(), 0x02, 0, 1, offset, size));
    std::memset(damagedPlugin.data() + offset, 0xFF, size);
    ASSERT_EQ(damagedPlugin.size(), plugin.size());

    ScratchFolder checked, game;
    WriteFileBytes(checked.File("CustomPlugin.dll"), plugin);
    const std::string path = game.File("GameScripts.dll");
    WriteFileBytes(path, ReadFileText(TestDataPath("Assemblies/GameScripts.dll")));
    WriteFileBytes(game.File("CustomPlugin.dll"), damagedPlugin);
    MonoManager manager;
    LogRecorder log;
    {
        CapturedOutput output;
        // The undamaged plugin, a custom assembly, is checked and loaded before the game's.
        EXPECT_EQ(Reload(manager, {path}, {checked.File("CustomPlugin.dll")}), kReloadSomeAssembliesFailed);
    }
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, LoadFailure(path));
    EXPECT_EQ(manager.GetScriptImage(2), nullptr);

    // The same reload with an undamaged copy beside the game: the copy is taken as checked.
    WriteFileBytes(game.File("CustomPlugin.dll"), plugin);
    MonoManager second;
    LogRecorder secondLog;
    CapturedOutput output;
    EXPECT_EQ(Reload(second, {path}, {checked.File("CustomPlugin.dll")}), kReloadAllAssembliesLoaded);
    EXPECT_TRUE(secondLog.Entries().empty());
    EXPECT_NE(second.GetScriptImage(2), nullptr);
}

// With a single assembly name, index 1 is never reached and no custom assembly loads.
TEST_F(ScriptDomainTest, CustomAssembliesNeedTheReservedIndex)
{
    ScratchFolder scratch;
    WriteFileBytes(scratch.File("custom.dll"), "not an assembly");
    m_Manager.SetAssemblyNames({GetEngineAssemblyPath()}, {kEngineAssemblyIdentifier});
    m_Manager.SetCustomDlls({scratch.File("custom.dll")});
    DynamicBitset engineOnly(1);
    engineOnly.Set(0);
    std::string console;
    {
        CapturedOutput output;
        EXPECT_EQ(m_Manager.ReloadAssembly(engineOnly), kReloadAllAssembliesLoaded);
        console = output.Text();
    }
    EXPECT_EQ(console, "");
}

TEST_F(ScriptDomainTest, WithoutTheEngineAssemblyNoImageStays)
{
    RecordedSeams seams;
    SetAssemblies({"Assemblies/GameScripts.dll"}, {"Plugins/CustomPlugin.dll"});
    m_Manager.SetAssemblyEntry(kEngineAssemblyIndex, "/nonexistent/QuarnEngine.dll", kEngineAssemblyIdentifier);
    LogRecorder log;
    EXPECT_EQ(m_Manager.ReloadAssembly(AllAssemblies()), kReloadNoDomainOrEngine);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, LoadFailure("/nonexistent/QuarnEngine.dll"));
    for (std::size_t i = 0; i < m_Manager.GetScriptImageCount(); ++i)
        EXPECT_EQ(m_Manager.GetScriptImage(i), nullptr) << i;
    EXPECT_EQ(m_Manager.GetClassForClassID(Object::kClassID), nullptr);
    EXPECT_EQ(m_Manager.GetManagedClassCache().engineObject, nullptr);
}

TEST_F(ScriptDomainTest, ReloadCallsTheSeamsAroundTheDomainChange)
{
    RecordedSeams seams;
    MonoDomain* before = mono_domain_get();
    ASSERT_EQ(Reload({}), kReloadAllAssembliesLoaded);
    MonoDomain* after = mono_domain_get();
    ASSERT_EQ(gSeamCalls.size(), 2u);
    EXPECT_EQ(gSeamCalls[0].seam, "releaseWindowIDList");
    EXPECT_EQ(gSeamCalls[0].domain, before);
    EXPECT_EQ(gSeamCalls[1].seam, "recreateWindowIDList");
    EXPECT_EQ(gSeamCalls[1].domain, after);
}

TEST_F(ScriptDomainTest, ASecondReloadIsReportedAndStillReplacesTheDomain)
{
    ASSERT_EQ(Reload({}), kReloadAllAssembliesLoaded);
    // Static state of the engine assembly lives in the domain.
    MonoClass* utility = m_Manager.FindClassInLoadedImages("StackTraceUtility", "QuarnEngine");
    ASSERT_NE(utility, nullptr);
    MonoMethod* setFolder = mono_class_get_method_from_name(utility, "SetProjectFolder", 1);
    void* arguments[] = {mono_string_new_wrapper("/first/domain/")};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(setFolder, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);

    LogRecorder log;
    EXPECT_EQ(m_Manager.ReloadAssembly(AllAssemblies()), kReloadAllAssembliesLoaded);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Reload Assembly may not be called multiple times in the player");
    EXPECT_EQ(log.Entries()[0].mode, 1);
    EXPECT_EQ(log.Entries()[0].file, kManagerFile);

    utility = m_Manager.FindClassInLoadedImages("StackTraceUtility", "QuarnEngine");
    ASSERT_NE(utility, nullptr);
    MonoString* folder = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), utility),
                                mono_class_get_field_from_name(utility, "s_ProjectFolder"), &folder);
    // The new domain's value is the one the reload gave it, not the old domain's.
    EXPECT_EQ(ToStdString(folder), GetBaseFolder() + "/");
}

// The player loop calls the mouse-event dispatch this way every frame.
TEST_F(ScriptDomainTest, StaticScriptMethodsAreCalledByNameAndEveryFailureIsLogged)
{
    ASSERT_EQ(Reload({}), kReloadAllAssembliesLoaded);
    LogRecorder log;
    MonoObject* trace = CallStaticScriptMethod("StackTraceUtility", "ExtractStackTrace", nullptr);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(mono_object_get_class(trace), mono_get_string_class());
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(CallStaticScriptMethod("NoSuchClass", "Run", nullptr), nullptr);
    EXPECT_EQ(CallStaticScriptMethod("StackTraceUtility", "NoSuchMethod", nullptr), nullptr);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Couldn't call method Run because the class NoSuchClass couldn't be found.");
    EXPECT_EQ(log.Entries()[1].message,
              "Couldn't call method NoSuchMethod in class StackTraceUtility because it wasn't found.");
    for (const LoggedEntry& entry : log.Entries())
    {
        EXPECT_EQ(entry.mode, 1);
        EXPECT_EQ(entry.file, kManagerFile);
    }

    // Reflection on a null instance throws inside the method: the exception is written as
    // a script exception report (straight to the log, past the recorder) and the result is
    // null.
    void* arguments[] = {nullptr, mono_string_new_wrapper("Missing"), nullptr};
    std::string console;
    {
        CapturedOutput output;
        EXPECT_EQ(CallStaticScriptMethod("SetupCoroutine", "InvokeMember", arguments), nullptr);
        console = output.Text();
    }
    EXPECT_NE(console.find("(Filename:"), std::string::npos) << console;
    EXPECT_EQ(log.Entries().size(), 2u);
}

namespace
{
// A property of the current domain's AppDomain, or of its set-up, read in managed code.
MonoObject* GetProperty(MonoClass* klass, MonoObject* instance, const char* name)
{
    MonoProperty* property = mono_class_get_property_from_name(klass, name);
    if (property == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* value = mono_runtime_invoke(mono_property_get_get_method(property), instance, nullptr, &exception);
    return exception == nullptr ? value : nullptr;
}

std::string CurrentDomainText(const char* property, const char* setupProperty = nullptr)
{
    MonoClass* appDomain = mono_class_from_name(mono_get_corlib(), "System", "AppDomain");
    MonoObject* domain = GetProperty(appDomain, nullptr, "CurrentDomain");
    MonoObject* value = domain != nullptr ? GetProperty(appDomain, domain, property) : nullptr;
    if (value != nullptr && setupProperty != nullptr)
        value = GetProperty(mono_object_get_class(value), value, setupProperty);
    return value != nullptr ? ToStdString(reinterpret_cast<MonoString*>(value)) : "<none>";
}
} // namespace

// The domain loader makes the script domain without a remoting proxy; the domain it gives
// still has the name and application folder of one made by AppDomain.CreateDomain, and
// the next reload unloads it without a word.
TEST_F(ScriptDomainTest, TheScriptDomainIsNamedRootedInTheRuntimeFolderAndUnloadedQuietly)
{
    ASSERT_EQ(Reload({}), kReloadAllAssembliesLoaded);
    MonoDomain* first = mono_domain_get();
    EXPECT_NE(first, mono_get_root_domain());
    EXPECT_EQ(CurrentDomainText("FriendlyName"), "Quarn Script Domain");
    EXPECT_EQ(CurrentDomainText("SetupInformation", "ApplicationBase"), GetMonoRuntimeFolder());
    EXPECT_EQ(CurrentDomainText("SetupInformation", "ConfigurationFile"),
              GetMonoRuntimeFolder() + "/QuarnDomainLoad.exe.config");

    std::string console;
    {
        CapturedOutput output;
        LogRecorder log;
        EXPECT_EQ(m_Manager.ReloadAssembly(AllAssemblies()), kReloadAllAssembliesLoaded);
        console = output.Text();
    }
    // The only text is the report of the second reload.
    EXPECT_EQ(console.find("Exception"), std::string::npos) << console;
    EXPECT_NE(mono_domain_get(), mono_get_root_domain());
    EXPECT_EQ(CurrentDomainText("FriendlyName"), "Quarn Script Domain");
}

namespace
{
std::vector<std::string> gHookedMessages;
void RecordHookedMessage(const std::string& message, std::string&, int, std::string&, int&, int, Object*)
{
    gHookedMessages.push_back(message);
}
} // namespace

// The engine assembly always, and each game assembly whose file is there.
TEST_F(ScriptDomainTest, AwakeAfterLoadRequestsTheAssembliesThatExist)
{
    const ScriptDomainSeams previous = GetScriptDomainSeams();
    ScriptDomainSeams seams;
    seams.scriptStackTraceLogHook = RecordHookedMessage;
    SetScriptDomainSeams(seams);
    m_Manager.SetAssemblyNames({"", "", "Assemblies/GameScripts.dll", "Assemblies/Missing.dll"}, {"", "", "", ""});
    m_Manager.SetCustomDlls({"Plugins/CustomPlugin.dll"});
    std::string console;
    {
        CapturedOutput output;
        m_Manager.AwakeAfterLoad(AwakeMode::FromFile);
        console = output.Text();
    }
    EXPECT_EQ(console, "");
    EXPECT_EQ(m_Manager.GetAssemblyPath(kEngineAssemblyIndex), GetEngineAssemblyPath());
    EXPECT_EQ(m_Manager.GetAssemblyIdentifiers()[kEngineAssemblyIndex], kEngineAssemblyIdentifier);
    EXPECT_NE(m_Manager.GetScriptImage(kEngineAssemblyIndex), nullptr);
    EXPECT_NE(m_Manager.GetScriptImage(2), nullptr);
    EXPECT_EQ(m_Manager.GetScriptImage(3), nullptr);

    // Its last step installs the script stack-trace hook for every later log entry.
    gHookedMessages.clear();
    LogString("after the scripts loaded");
    EXPECT_EQ(gHookedMessages, std::vector<std::string>{"after the scripts loaded"});
    SetLogPreprocessCallback(nullptr);
    SetScriptDomainSeams(previous);
}
