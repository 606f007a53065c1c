/*
 * Builds scripts from managed test classes and checks what each one ends up with: its kind, class,
 * method cache, method map and serialized form. The method cache is one array in two parts, the
 * fixed script methods first and a slot per message after them; tests read the first part by slot
 * constant and the second through MessageHandlerOf. Signature errors are logged while a script is
 * built, so those tests start a LogRecorder before MakeScript and then reduce its entries to plain
 * messages with SignatureErrors. The last test replaces the script domain under a live behaviour,
 * after which class and instance pointers taken earlier are good only for comparison.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Int messages whose scripts name a managed class that cannot hold the int: a class, and a
// struct of three ints.
MessageIdentifier kTestIntAsClass("OnTestIntAsClass", MessageOption::ScriptVisible, "int", "HostData");
// The last argument is the type name a refusal prints: the expected error below asks for
// NetworkViewID, not for int.
MessageIdentifier kTestIntAsWideStruct("OnTestIntAsWideStruct", MessageOption::ScriptVisible, "int", "NetworkViewID");

namespace
{
constexpr int kScriptSignatureMode = 0x804;

// Messages come back in log order, and an entry that has nothing to do with signatures is returned
// too, so it makes the caller's comparison fail. The checks are EXPECT because the ASSERT forms
// only compile in functions that return void.
std::vector<std::string> SignatureErrors(const LogRecorder& log)
{
    std::vector<std::string> errors;
    for (const LoggedEntry& entry : log.Entries())
    {
        EXPECT_EQ(entry.mode, kScriptSignatureMode) << entry.message;
        // Compared as a whole, backslashes and missing extension included, so a change in how the
        // script code reports its file breaks the signature tests.
        EXPECT_EQ(entry.file, "..\\..\\Runtime\\Mono\\MonoScript") << entry.message;
        errors.push_back(entry.message);
    }
    return errors;
}

// Turns a message into its cache slot: message 0 sits right after the last fixed method, at
// kScriptMethodCount, and message 3 three slots further. The script must be usable, since an
// unusable one has an empty cache.
MonoMethod* MessageHandlerOf(const MonoScript& script, const MessageIdentifier& message)
{
    return script.GetCachedMethod(kScriptMethodCount + message.messageID);
}
} // namespace

class MonoScriptTest : public BehaviourScriptsTest
{
};

TEST_F(MonoScriptTest, GoodSignaturesFillTheirSlotsWithoutErrors)
{
    LogRecorder log;
    MonoScript* script = MakeScript("GoodSignatures");
    EXPECT_TRUE(SignatureErrors(log).empty());
    // Fatal, because the slot reads below need a filled cache, and only usable kinds have one.
    ASSERT_EQ(script->GetScriptType(), kScriptTypeBehaviour);
    // The cache has its full size whichever methods the class declares; a method that is not there
    // leaves a null slot.
    EXPECT_EQ(script->GetMethodCache().size(), kScriptMethodCount + GetMessageHandler().GetMessageCount());

    EXPECT_NE(script->GetCachedMethod(kUpdateMethod), nullptr);
    // "Start" as a coroutine sits in its own slot only.
    EXPECT_EQ(script->GetCachedMethod(kStartMethod), nullptr);
    EXPECT_NE(script->GetCachedMethod(kCoroutineStartMethod), nullptr);
    EXPECT_NE(script->GetCachedMethod(kRenderObjectMethod), nullptr);
    // A null slot is no error in itself: this one is empty although the log stayed empty.
    EXPECT_EQ(script->GetCachedMethod(kAwakeMethod), nullptr);

    for (const MessageIdentifier* message : {&kScriptCollisionEnter, &kScriptCollisionStay, &kApplicationPause,
                                             &kPlayerConnected, &kParticleCollision, &kApplicationQuit})
        EXPECT_NE(MessageHandlerOf(*script, *message), nullptr) << message->messageName;
}

// Ten methods are refused, four from fixed slots and six from messages, and each has to leave a
// null slot and exactly one error.
TEST_F(MonoScriptTest, RefusedSignaturesLeaveTheirSlotsEmptyAndSayWhy)
{
    LogRecorder log;
    MonoScript* script = MakeScript("BadSignatures");
    // A refused signature costs the script that method only; the script itself stays a behaviour.
    ASSERT_EQ(script->GetScriptType(), kScriptTypeBehaviour);

    for (int slot : {kUpdateMethod, kAwakeMethod, kRenderObjectMethod, kRenderImageMethod})
        EXPECT_EQ(script->GetCachedMethod(slot), nullptr) << slot;
    for (const MessageIdentifier* message : {&kScriptCollisionEnter, &kLevelWasLoaded, &kApplicationQuit,
                                             &kApplicationPause, &kTestIntAsClass, &kTestIntAsWideStruct})
        EXPECT_EQ(MessageHandlerOf(*script, *message), nullptr) << message->messageName;

    std::vector<std::string> errors = SignatureErrors(log);
    std::vector<std::string> expected = {
        "Script error: Update() can not take parameters.",
        "Script error: Awake() can not be a coroutine.",
        "Script error: OnRenderObject() can not take parameters.",
        "Script error: OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored.",
        "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be "
        "ignored.",
        "Script error: OnLevelWasLoaded\nThis message parameter has to be of type: int\nThe message will be ignored.",
        "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.",
        "Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
        "Script error: OnTestIntAsClass\nThis message parameter has to be of type: HostData\nThe message will be "
        "ignored.",
        "Script error: OnTestIntAsWideStruct\nThis message parameter has to be of type: NetworkViewID\nThe message "
        "will be ignored.",
    };
    // Sorting both sides keeps the order in which methods are examined out of the test. Duplicates
    // survive sorting, so an error logged twice still fails the comparison.
    std::sort(errors.begin(), errors.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(errors, expected);
}

// The same class can change kind with the editor flag: LifeCycleAsset is usable either way, as one
// of two kinds, while LifeCycle is usable only without the flag.
TEST_F(MonoScriptTest, ScriptKindsFollowTheClassAndTheEditorFlag)
{
    struct Case
    {
        const char* className;
        bool editorScript;
        int type;
        // True when the script must hold both a class and a filled cache; false when it must hold
        // neither.
        bool usable;
    };
    // Record and NoSuchClass both end without a class, but the kind tells them apart: Record
    // exists and is not usable, NoSuchClass was not found.
    const Case cases[] = {
        {"LifeCycle", false, kScriptTypeBehaviour, true},
        {"LifeCycleAsset", false, kScriptTypeScriptableObject, true},
        {"LifeCycleAsset", true, kScriptTypeEditorScriptableObject, true},
        {"LifeCycle", true, kScriptTypeNotUsable, false},
        {"Record", false, kScriptTypeNotUsable, false},
        {"NoSuchClass", false, kScriptTypeClassNotFound, false},
    };
    for (const Case& c : cases)
    {
        MonoScript* script = MakeScript(c.className, c.editorScript);
        EXPECT_EQ(script->GetScriptType(), c.type) << c.className << " " << c.editorScript;
        EXPECT_EQ(script->GetClass() != nullptr, c.usable) << c.className << " " << c.editorScript;
        EXPECT_EQ(script->GetMethodCache().empty(), !c.usable) << c.className << " " << c.editorScript;
    }

    // An assembly identifier that no entry carries finds no class.
    MonoScript* elsewhere = MakeScript("LifeCycle");
    // MakeScript has already built the script with the test assembly's identifier, so the new one
    // is put to use by an explicit Rebuild, which returns false and drops the kind found before.
    elsewhere->SetAssemblyIdentifier("Assembly - Other.dll");
    EXPECT_FALSE(elsewhere->Rebuild(s_Manager.get()));
    EXPECT_EQ(elsewhere->GetScriptType(), kScriptTypeClassNotFound);
}

TEST_F(MonoScriptTest, ScriptsReadOnTheLoadingThreadAreBuiltThereNotOnTheirAwake)
{
    // Created by hand because MakeScript hands out scripts that are already built, and this test
    // has to see the state before that. It also destroys the object itself at the end.
    MonoScript* script = static_cast<MonoScript*>(
        CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    script->SetScriptClassName("LifeCycle");
    script->SetAssemblyIdentifier(kTestScriptsAssemblyIdentifier);
    // With the OnLoadThread flag set, this awake must leave the script unbuilt; the
    // AwakeOnLoadThread call that follows does the building.
    script->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeNotBuilt);
    script->AwakeOnLoadThread();
    EXPECT_EQ(script->GetScriptType(), kScriptTypeBehaviour);
    EXPECT_EQ(script->GetClass(), ScriptClass("LifeCycle"));
    DestroySingleObject(script);
}

TEST_F(MonoScriptTest, TheMapHoldsTheMostDerivedMethodOfEachName)
{
    MonoScript* script = MakeScript("DerivedScript");
    const ScriptMethodMap& map = script->GetMethodMap();
    // Fatal, because at() throws on a missing name.
    ASSERT_EQ(map.count("Update"), 1u);
    EXPECT_EQ(mono_method_get_class(map.at("Update")), ScriptClass("DerivedScript"));
    ASSERT_EQ(map.count("LateUpdate"), 1u);
    // LateUpdate comes from the base class, so the map also covers inherited methods; Update above
    // resolves to the derived class.
    EXPECT_EQ(mono_method_get_class(map.at("LateUpdate")), ScriptClass("BaseScript"));
    // Slot and map must give the same method pointer, so a call through either one reaches the
    // same override.
    EXPECT_EQ(script->GetCachedMethod(kUpdateMethod), map.at("Update"));
}

// Sends one script through VirtualTransfer with three transfer types: a builder that lists the
// fields, a writer and a reader.
TEST_F(MonoScriptTest, TheSerializedFormLeavesTheTextOut)
{
    MonoScript* script = MakeScript("LifeCycle");
    script->SetPathName("Assets/LifeCycle.cs");
    script->SetScriptTextUnchecked("class LifeCycle {}");

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    script->VirtualTransfer(builder);
    EXPECT_EQ(tree.typeName, "MonoScript");
    std::vector<std::string> fields;
    // Each field becomes one string of name, type and the low byte of its flags, such as
    // "m_ClassName:string:16"; the mask drops the higher flag bits.
    for (const TypeTree& child : tree.children)
        fields.push_back(child.m_Name + ":" + child.typeName + ":" + std::to_string(child.fieldFlags & 0xFF));
    // The whole list is compared, so a field that is added, renamed or moved fails here, and so
    // would a field for the script text.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string:1", "m_PathName:string:1", "m_ClassName:string:16",
                                                "m_AssemblyIdentifier:string:16", "m_IsEditorScript:bool:1"}));

    std::vector<std::uint8_t> bytes;
    {
        VectorCache cache(bytes);
        BinaryWrite writer(0);
        writer.GetCachedWriter().Init(cache, 0);
        script->VirtualTransfer(writer);
        // The writer is ended before the vector's size is taken as the reader's end.
        writer.GetCachedWriter().End();
    }
    MonoScript* read = static_cast<MonoScript*>(
        CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    {
        VectorCache cache(bytes);
        FastBinaryRead reader(0);
        reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
        read->VirtualTransfer(reader);
        reader.GetCachedReader().End();
    }
    EXPECT_STREQ(read->GetName(), "LifeCycle");
    EXPECT_EQ(read->GetPathName(), "Assets/LifeCycle.cs");
    EXPECT_EQ(read->GetScriptClassName(), "LifeCycle");
    EXPECT_EQ(read->GetAssemblyIdentifier(), kTestScriptsAssemblyIdentifier);
    EXPECT_FALSE(read->IsEditorScript());
    // The written script did have a text, so an empty one here shows that it never entered the
    // stream.
    EXPECT_EQ(read->GetScriptText(), "");
    DestroySingleObject(read);
}

TEST_F(MonoScriptTest, AssemblyIdentifiersNameTheEngineNamespaces)
{
    EXPECT_STREQ(AssemblyIdentifierToNamespace("Quarn Engine Special"), "QuarnEngine");
    EXPECT_STREQ(AssemblyIdentifierToNamespace("Quarn Editor Special"), "QuarnEditor");
    // Other identifiers give an empty string and not null: EXPECT_STREQ treats the two as
    // different.
    EXPECT_STREQ(AssemblyIdentifierToNamespace("Assembly - CSharp.dll"), "");
}

TEST_F(MonoScriptTest, ADomainReloadRebuildsScriptsAndRecreatesInstances)
{
    MonoScript* script = MakeScript("LifeCycle");
    GameObject& gameObject = MakeGameObject("reloaded");
    MonoBehaviour* behaviour = AddScript(gameObject, script);
    ASSERT_NE(behaviour, nullptr);
    RunFrame();
    // Taking the record here keeps the first frame's calls out of the one compared after the
    // reload.
    EXPECT_EQ(TakeRecord(), "Awake OnEnable Main Start FixedUpdate Update LateUpdate");
    // Both old pointers belong to the domain that the reload ends. They may be compared afterwards
    // but never dereferenced.
    MonoObject* oldInstance = behaviour->GetInstance();
    MonoClass* oldClass = script->GetClass();

    LogRecorder log;
    ASSERT_EQ(ReloadScripts(), kReloadAllAssembliesLoaded);
    EXPECT_NE(script->GetClass(), nullptr);
    EXPECT_NE(script->GetClass(), oldClass);
    EXPECT_EQ(script->GetClass(), ScriptClass("LifeCycle"));
    EXPECT_NE(script->GetCachedMethod(kUpdateMethod), nullptr);
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    EXPECT_NE(behaviour->GetInstance(), oldInstance);
    // The new instance must be tied to the same native behaviour in both directions: the behaviour
    // holds it, and its wrapper fields carry the behaviour's instance ID and address.
    EXPECT_EQ(mono_object_get_class(behaviour->GetInstance()), script->GetClass());
    EXPECT_EQ(GetScriptWrapperInstanceID(behaviour->GetInstance()), behaviour->GetInstanceID());
    EXPECT_EQ(GetScriptWrapperCachedPtr(behaviour->GetInstance()), behaviour);

    // The instance of the new domain runs; "Awake" and "Start" already ran for the behaviour.
    RunFrame();
    EXPECT_EQ(TakeRecord(), "FixedUpdate Update LateUpdate");
}
