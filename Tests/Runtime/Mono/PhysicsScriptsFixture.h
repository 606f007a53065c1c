/*
 * Gives each physics test its own time and physics managers, while the script assembly is loaded
 * once for the suite. SetUp puts both managers into the manager context, where engine code looks
 * them up. Tests then build boxes, call the scripts' static methods and step the simulation. Game
 * objects are remembered by instance ID in m_Objects, which TearDown empties of live objects
 * before it removes the managers.
 */
#pragma once
// A script domain with the physics test scripts, over a physics manager on the Bullet kit
// and a time manager of a fixed step, made fresh for each test; the objects a test adds
// are destroyed after it.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PhysicsScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/PhysicsScripts.dll"});
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        auto* time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        time->SetFixedDeltaTime(kDt);
        // The step is set and the slot filled before the physics manager is created and awakened,
        // so whatever reads the time manager from then on finds kDt.
        SetManagerInContext(ManagerContext::kTimeManager, time);
        m_Physics = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(AwakeMode::None);
    }

    void TearDown() override
    {
        // Newest first, and by ID rather than pointer: a test or script may have destroyed an
        // object already, in which case the lookup gives null and the entry is skipped.
        for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
            if (Object* object = FindLoadedObjectByInstanceID(*id))
                DestroySingleObject(object);
        // The managers outlive the objects above. Each slot is cleared right after its manager is
        // destroyed, so the context keeps no dangling pointer.
        for (int slot : {ManagerContext::kPhysicsManager, ManagerContext::kTimeManager})
        {
            DestroySingleObject(GetManagerFromContext(slot));
            SetManagerInContext(slot, nullptr);
        }
        // Class-wide physics state is torn down once the instance is gone and set up again for the
        // next test.
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
    }

    MonoObject* CallPhysical(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "PhysicsScripts", "Physical", method, arguments);
    }

    // The script method must return a string, since the cast is unchecked.
    std::string CallForText(const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(CallPhysical(method, arguments)));
    }

    // T must be a component class with a kClassID. A failed add is a non-fatal test failure and
    // returns null.
    template <class T>
    T* AddBox(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        // Recorded before the component is added, so the object is cleaned up even if that fails.
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        gameObject.Activate(0);
        std::string error;
        auto* component = static_cast<T*>(AddComponent(gameObject, T::kClassID, nullptr, &error));
        EXPECT_NE(component, nullptr) << error;
        return component;
    }

    // Every game object that exists now is destroyed after the test: scripts make theirs.
    void TrackScriptGameObjects()
    {
        std::vector<std::int32_t> ids;
        Object::FindAllDerivedObjects(GameObject::kClassID, &ids);
        // IDs already tracked are skipped: with 5 tracked and 5 and 9 found, only 9 is appended.
        for (std::int32_t id : ids)
            if (std::find(m_Objects.begin(), m_Objects.end(), id) == m_Objects.end())
                m_Objects.push_back(id);
    }

    // Drives the physics manager directly, without a player loop; a count of zero does nothing.
    void Step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            m_Physics->FixedUpdate();
    }

    static constexpr float kDt = 0.02f;
    PhysicsManager* m_Physics = nullptr;
    std::vector<std::int32_t> m_Objects;
};
