// Collections that start inside the engine's internal calls: a call that makes script
// twins of engine objects allocates, and an allocation may start a collection, which must
// stop the world without aborting the process and keep every twin it made.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class InternalCallCollectionTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/WrapperScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", "WrapperScripts.dll"});
        s_Manager->SetCustomDlls({});
        s_ReloadResult = s_Manager->ReloadAssembly(AllAssemblies(*s_Manager));
    }

    static void TearDownTestSuite() { s_Manager.reset(); }

    void TearDown() override
    {
        for (std::int32_t instanceID : m_Created)
        {
            if (auto* gameObject = static_cast<GameObject*>(FindLoadedObjectByInstanceIDUnlocked(instanceID)))
                DestroyGameObjectHierarchyImmediate(*gameObject);
        }
    }

    MonoMethod* Method(const char* className, const char* method, int arguments)
    {
        return FindMethod(s_Manager->GetScriptImage(2), "WrapperScripts", className, method, arguments);
    }

    static std::unique_ptr<MonoManager> s_Manager;
    static int s_ReloadResult;
    std::vector<std::int32_t> m_Created;
};

std::unique_ptr<MonoManager> InternalCallCollectionTest::s_Manager;
int InternalCallCollectionTest::s_ReloadResult = -1;

TEST_F(InternalCallCollectionTest, TwinsMadeInsideInternalCallsSurviveTheCollectionsTheyStart)
{
    ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
    MonoMethod* create = Method("Creation", "Unnamed", 0);
    MonoMethod* describe = Method("Creation", "NameAndTransform", 1);
    ASSERT_NE(create, nullptr);
    ASSERT_NE(describe, nullptr);

    // Each round makes a game object from a script and has the script ask for its
    // transform, whose twin the internal call makes. Enough rounds that the runtime
    // collects many times, some of them from inside that call.
    constexpr int kRounds = 20000;
    std::vector<MonoObject*> transforms;
    int failures = 0;
    for (int i = 0; i < kRounds && failures == 0; ++i)
    {
        MonoObject* exception = nullptr;
        MonoObject* made = InvokeStatic(create, nullptr, &exception);
        auto* gameObject = made != nullptr ? static_cast<GameObject*>(GetScriptWrapperCachedPtr(made)) : nullptr;
        if (exception != nullptr || gameObject == nullptr)
        {
            ++failures;
            break;
        }
        m_Created.push_back(gameObject->GetInstanceID());
        void* arguments[] = {made};
        MonoObject* text = InvokeStatic(describe, arguments, &exception);
        if (exception != nullptr ||
            ToStdString(reinterpret_cast<MonoString*>(text)) != "New Game Object|True|True")
            ++failures;
        // Kept by the engine object, the twin is the same one on every later request.
        if (i % 1000 == 0)
            transforms.push_back(GetScriptWrapper(gameObject->GetComponentAtIndex(0)));
    }
    EXPECT_EQ(failures, 0);

    mono_gc_collect(mono_gc_max_generation());
    for (std::size_t i = 0; i < transforms.size(); ++i)
    {
        auto* gameObject = static_cast<GameObject*>(FindLoadedObjectByInstanceIDUnlocked(m_Created[i * 1000]));
        ASSERT_NE(gameObject, nullptr);
        EXPECT_EQ(GetScriptWrapper(gameObject->GetComponentAtIndex(0)), transforms[i]) << i;
    }
}
} // namespace
