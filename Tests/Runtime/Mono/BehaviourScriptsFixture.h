#pragma once
// A script domain with the engine assembly and the behaviour test scripts, made once per
// test suite, and per test the managers a frame needs: time, delayed calls, the behaviour
// managers and the render manager. Objects made through the fixture go with the test.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The identifier under which the test scripts' assembly is listed.
constexpr const char* kTestScriptsAssemblyIdentifier = "Assembly - CSharp.dll";

class BehaviourScriptsTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Replaces the script domain with a new one holding the same assemblies.
    static int ReloadScripts();
    static MonoImage* ScriptsImage();
    static MonoClass* ScriptClass(const char* className);

    // A script of the class in the test scripts' assembly, awoken as after a load.
    MonoScript* MakeScript(const char* className, bool editorScript = false);
    // A new game object; the fixture destroys it with its components.
    GameObject& MakeGameObject(const char* name, bool active = true);
    // A script component added the way game-object code adds one (as for clones and
    // components added by scripts).
    MonoBehaviour* AddScript(GameObject& gameObject, MonoScript* script);
    // A script component that joins the game object and gets its script as loading
    // gives it, before any awake.
    MonoBehaviour* AttachUnawoken(GameObject& gameObject, MonoScript* script);
    // A script object without a game object.
    MonoBehaviour* MakeFreeBehaviour();

    // One frame as the player loop runs it: frame-start delayed calls, a fixed step,
    // "Update", delayed calls, "LateUpdate", delayed calls.
    void RunFrame();
    // What the scripts recorded since the last call.
    std::string TakeRecord();

    static std::unique_ptr<MonoManager> s_Manager;
    static int s_ReloadResult;

private:
    std::vector<std::int32_t> m_Created;
    std::vector<std::int32_t> m_Managers;
};
