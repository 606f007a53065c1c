#pragma once
// The network test scripts' domain and managers on loopback peers in one process: each
// manager is polled, and scripts are called, with that manager in the manager slot, as the
// player has it.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/ChildProgress.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class NetworkScriptsTest : public BehaviourScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/NetworkScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", kTestScriptsAssemblyIdentifier});
        s_ReloadResult = ReloadScripts();
    }

    void SetUp() override
    {
        BehaviourScriptsTest::SetUp();
        RegisterENetNetworkPeer();
        TakeRecord();
    }

    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
        for (NetworkManager* manager : m_Managers)
            DestroySingleObject(manager);
        m_Managers.clear();
        BehaviourScriptsTest::TearDown();
    }

    NetworkManager& MakeManager()
    {
        auto* manager = static_cast<NetworkManager*>(
            CreateObjectOfClass(NetworkManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Managers.push_back(manager);
        return *manager;
    }

    // Puts the manager in the slot, where the bindings find it.
    static void Use(NetworkManager* manager) { SetManagerInContext(ManagerContext::kNetworkManager, manager); }

    // Work done on every round of PollUntil after the managers' polls (test servers).
    virtual void PollOthers() {}

    // Polls every manager, each in the slot in turn, until the condition holds.
    bool PollUntil(const std::function<bool()>& condition)
    {
        ChildProgress progress(getpid(), std::chrono::seconds(30));
        while (progress.Continues())
        {
            for (NetworkManager* manager : m_Managers)
            {
                Use(manager);
                manager->PollNetwork();
            }
            Use(nullptr);
            PollOthers();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the condition never held: " << progress.Why();
        return false;
    }

    std::string Call(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "", className, method, arguments)));
    }

    static MonoObject* StreamOver(NetworkStatePacker* packer)
    {
        MonoObject* stream = mono_object_new(mono_domain_get(), s_Manager->GetManagedClassCache().bitStream);
        WriteFirstField(stream, packer);
        return stream;
    }

    std::vector<NetworkManager*> m_Managers;
};

