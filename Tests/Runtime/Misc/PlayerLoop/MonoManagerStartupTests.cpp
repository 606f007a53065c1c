#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Tests/Runtime/Misc/PlayerLoop/StartupTestSupport.h"

#include <set>
#include <string>
#include <vector>

using namespace startup_test;

namespace
{
constexpr int kScriptsPathID = 30;
const DateTime kEngineDllDate = {7, 300, 123456};

// "mainData" whose script manager lists two scripts of the file (one of a class that the
// engine assembly has, one of none), an assembly whose file is missing and two custom
// assemblies.
ManagerPreparer ListScriptsAndAssemblies()
{
    return [](int slot, Object& object, SerializedFileWriter& mainData, std::vector<Object*>& made) {
        if (slot != ManagerContext::kMonoManager)
            return;
        MonoManager& manager = static_cast<MonoManager&>(object);
        std::set<PPtr<MonoScript>> scripts;
        std::int32_t pathID = kScriptsPathID;
        for (const char* className : {"Rotator", "MonoBehaviour"})
        {
            auto* script = static_cast<MonoScript*>(
                CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            ASSERT_NE(script, nullptr);
            script->SetName(className);
            script->SetScriptClassName(className);
            script->SetAssemblyIdentifier(kEngineAssemblyIdentifier);
            made.push_back(script);
            mainData.AddObject(*script, pathID++);
            scripts.insert(PPtr<MonoScript>(script));
        }
        manager.SetScripts(scripts);
        manager.SetHasCompileErrors(true);
        manager.SetEngineDllModDate(kEngineDllDate);
        manager.SetCustomDlls({"Plugins/First.dll", "Plugins/Second.dll"});
        manager.SetAssemblyNames({"Stale/QuarnEngine.dll", "", "Managed/Missing.dll"},
                                 {"Stale Identifier", "", "Missing Game"});
    };
}

TEST(MonoManagerTransfer, FieldsFollowTheGlobalManagerBaseInTheirStoredOrder)
{
    MonoManager manager;
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    manager.VirtualTransfer(builder);
    EXPECT_EQ(tree.typeName, "MonoManager");
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.children)
        fields.push_back(child.m_Name + ":" + child.typeName);
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Scripts:set", "m_HasCompileErrors:bool",
                                                "m_EngineDllModDate:DateTime", "m_CustomDlls:set",
                                                "m_AssemblyNames:vector", "m_AssemblyIdentifiers:vector"}));
    // The set's elements: "Array" holding "data" of "PPtr<MonoScript>".
    ASSERT_FALSE(tree.children.empty());
    const TypeTree& scripts = tree.children.front();
    ASSERT_EQ(scripts.children.size(), 1u);
    const TypeTree& array = scripts.children.front();
    EXPECT_EQ(array.m_Name, "Array");
    ASSERT_FALSE(array.children.empty());
    EXPECT_EQ(array.children.back().m_Name, "data");
    EXPECT_EQ(array.children.back().typeName, "PPtr<MonoScript>");
}

TEST(MonoManagerCreation, DirectlyMadeManagerHoldsTheSlotUntilTheEngineFreesIt)
{
    auto* manager = new MonoManager();
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kMonoManager), manager);
    EXPECT_EQ(GetMonoManager(), manager);
    EXPECT_EQ(manager->GetAssemblyNames().size(), 2u);
    // Freed through its allocator, as every engine object: the memory must be the
    // allocator's.
    DestroySingleObject(manager);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kMonoManager), nullptr);
    EXPECT_EQ(GetMonoManager(), nullptr);
}

class MonoManagerStartupTest : public EngineStartTest
{
};

TEST_F(MonoManagerStartupTest, ManagerReadFromMainDataKeepsItsFieldsAndBuildsTheScriptDomain)
{
    WriteGameData(DataFolder(), MainDataOptions(), ListScriptsAndAssemblies());
    std::vector<std::string> messages;
    {
        LogRecorder log;
        ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
        messages = log.Messages();
    }

    // The manager at file ID 6 holds slot 5, and the verification finds it.
    MonoManager* manager = GetMonoManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, Slot(ManagerContext::kMonoManager));
    EXPECT_EQ(manager, LoadedFileObject("mainData", ManagerContext::kMonoManager + 1));
    EXPECT_TRUE(manager->IsPersistent());
    EXPECT_EQ(VerifyGlobalManagers(), "");
    EXPECT_EQ(Slot(ManagerContext::kMonoManager), manager);

    EXPECT_TRUE(manager->GetHasCompileErrors());
    EXPECT_EQ(manager->GetEngineDllModDate(), kEngineDllDate);
    EXPECT_EQ(manager->GetCustomDlls(), (std::set<std::string>{"Plugins/First.dll", "Plugins/Second.dll"}));
    // The engine assembly's entry is always the running engine's.
    EXPECT_EQ(manager->GetAssemblyNames(),
              (std::vector<std::string>{GetEngineAssemblyPath(), "", "Managed/Missing.dll"}));
    EXPECT_EQ(manager->GetAssemblyIdentifiers(),
              (std::vector<std::string>{kEngineAssemblyIdentifier, "", "Missing Game"}));

    // Its awakening made the script domain: the engine assembly is in, the missing game
    // assembly was never asked for, so no failure is reported for it.
    EXPECT_NE(manager->GetScriptImage(kEngineAssemblyIndex), nullptr);
    EXPECT_EQ(manager->GetScriptImage(2), nullptr);
    EXPECT_NE(manager->GetClassForClassID(MonoBehaviour::kClassID), nullptr);
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("Loading script assembly"), std::string::npos) << message;

    // The listed scripts are the file's, loaded when looked up.
    std::set<std::int32_t> listed;
    for (const PPtr<MonoScript>& script : manager->GetScripts())
        listed.insert(script.GetInstanceID());
    PersistentManager& persistentManager = *GetPersistentManager();
    EXPECT_EQ(listed, (std::set<std::int32_t>{persistentManager.InstanceIDForPathAndFileID("mainData", kScriptsPathID),
                                              persistentManager.InstanceIDForPathAndFileID("mainData",
                                                                                           kScriptsPathID + 1)}));
    MonoScript* behaviourScript = manager->FindScriptByClassName("MonoBehaviour");
    ASSERT_NE(behaviourScript, nullptr);
    EXPECT_EQ(behaviourScript, LoadedFileObject("mainData", kScriptsPathID + 1));
    ASSERT_NE(behaviourScript->GetClass(), nullptr);
    EXPECT_EQ(manager->FindScriptByClass(behaviourScript->GetClass()), behaviourScript);
    EXPECT_EQ(manager->FindScriptByClassName("NoSuchScript"), nullptr);
    EXPECT_EQ(manager->FindScriptByClass(nullptr), nullptr);

    // A destroyed script leaves the list at the next look-up.
    DestroySingleObject(manager->FindScriptByClassName("Rotator"));
    EXPECT_EQ(manager->FindScriptByClassName("Rotator"), nullptr);
    EXPECT_EQ(manager->GetScripts().size(), 1u);

    // Once it is gone, nothing reaches it and the verification misses it.
    DestroySingleObject(manager);
    EXPECT_EQ(GetMonoManager(), nullptr);
    EXPECT_EQ(VerifyGlobalManagers(), " Missing MonoManager");
}

TEST_F(MonoManagerStartupTest, MainDataWithoutTheScriptManagerGetsADefaultOneWithoutScriptDomain)
{
    WriteGameData(DataFolder());
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    Object* manager = Slot(ManagerContext::kMonoManager);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetClassID(), MonoManager::kClassID);
    EXPECT_FALSE(manager->IsPersistent());
    EXPECT_STREQ(manager->GetName(), "MonoManager");
    EXPECT_EQ(GetMonoManager(), manager);
    // A default manager is never awoken from data: it holds no images.
    EXPECT_EQ(GetMonoManager()->GetScriptImage(kEngineAssemblyIndex), nullptr);
    EXPECT_EQ(VerifyGlobalManagers(), "");
}

} // namespace
