#pragma once
// The world the multiplayer dispatch fuzzers feed: a network manager on a scripted peer, as
// a server (a client joined first) or as a client (its server accepted it and named it
// first), two network views of scene IDs 1 and 2, and a prefab of two views that
// instantiation names by GUID {1, 2, 3, 4}. A hook may add components (scripts) to the
// views' objects and the prefab's root. Each packet of the input arrives from the known peer
// or a stranger, and the manager polls after each.
#include "Fuzz/Runtime/Network/ScriptedNetworkPeer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class NetworkFuzzWorld
{
public:
    using Decorate = std::function<void(GameObject&)>;

    NetworkFuzzWorld(bool asServer, const Decorate& decorate)
    {
        s_Peer = nullptr;
        RegisterNetworkPeerCreator(&CreatePeer);
        m_Manager = static_cast<NetworkManager*>(
            CreateObjectOfClass(NetworkManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Manager->SetClocks([this] { return m_Realtime; }, [] { return std::time_t(0); });
        SetManagerInContext(ManagerContext::kNetworkManager, m_Manager);
        m_Views[0] = &AddView(1, NetworkView::kReliableDeltaCompressed);
        m_Views[1] = &AddView(2, NetworkView::kUnreliable);
        m_Prefab = &AddPrefab();
        if (decorate)
        {
            for (GameObject* object : m_Views)
                decorate(*object);
            decorate(*m_Prefab);
        }
        m_Before = GameObjectIDs();

        const SystemAddress known = KnownPeer();
        if (asServer)
        {
            m_Manager->InitializeServer(4, 0);
            s_Peer->Arrive(known, {kIDNewIncomingConnection});
            s_Peer->Arrive(known, {kIDClientInit, 1, 0, 0, 0});
        }
        else
        {
            m_Manager->Connect("127.0.0.1", 4000, 0, "");
            s_Peer->Arrive(known, {kIDConnectionRequestAccepted});
            BitStream playerID;
            playerID.WriteUInt8(kIDPlayerID);
            for (uint32_t value : {1u, 0u, 1u, 50u, 2u, 1u, 2u})
                playerID.WriteUInt32(value);
            s_Peer->Arrive(known, std::vector<uint8_t>(playerID.GetData(),
                                                       playerID.GetData() + playerID.GetNumberOfBytesUsed()));
        }
        m_Manager->PollNetwork();
    }

    ~NetworkFuzzWorld()
    {
        DestroyCopies();
        for (GameObject* object : m_Views)
            DestroyGameObjectHierarchyImmediate(*object);
        DestroyGameObjectHierarchyImmediate(*m_Prefab);
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
        DestroySingleObject(m_Manager);
    }

    NetworkFuzzWorld(const NetworkFuzzWorld&) = delete;
    NetworkFuzzWorld& operator=(const NetworkFuzzWorld&) = delete;

    static SystemAddress KnownPeer() { return LoopbackPeerAddress(4000); }

    // Feeds the packets after the input's first byte: bit 0 of each packet's choice byte
    // makes a stranger its sender.
    void Feed(const uint8_t* data, size_t size)
    {
        FuzzedPackets packets(data, size);
        uint8_t choice = 0;
        std::vector<uint8_t> bytes;
        while (packets.Next(choice, bytes))
        {
            s_Peer->Arrive(choice & 1 ? LoopbackPeerAddress(4001) : KnownPeer(), std::move(bytes));
            m_Realtime += 0.1;
            m_Manager->PollNetwork();
            m_Manager->SetMessageQueueRunning(true);
        }
    }

private:
    static NetworkPeer* CreatePeer()
    {
        s_Peer = new ScriptedPeer();
        return s_Peer;
    }

    static GameObject& AddView(uint32_t sceneID, int mode)
    {
        GameObject& object = CreateGameObject("Networked", "Transform", "NetworkView", nullptr);
        NetworkView& view = *object.QueryComponent<NetworkView>();
        view.SetObserved(object.QueryComponent<Transform>());
        view.SetStateSynchronization(mode);
        NetworkViewID id;
        id.SetScene(sceneID);
        view.SetViewID(id);
        view.SetEnabled(false);
        view.SetEnabled(true);
        return object;
    }

    // The prefab, inactive as an asset is, with a view on its root and one on its child.
    GameObject& AddPrefab()
    {
        GameObject& prefab = CreateGameObject("Prefab", "Transform", "NetworkView", nullptr);
        GameObject& part = CreateGameObject("Part", "Transform", "NetworkView", nullptr);
        part.QueryComponent<Transform>()->SetParent(prefab.QueryComponent<Transform>());
        part.Deactivate(0);
        prefab.Deactivate(0);
        NetworkManager::AssetToPrefab map;
        GUID guid;
        for (uint32_t i = 0; i < 4; ++i)
            guid.data[i] = i + 1;
        map[guid] = PPtr<GameObject>(&prefab);
        m_Manager->SetAssetToPrefab(map);
        return prefab;
    }

    static std::vector<int32_t> GameObjectIDs()
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjectPointers(GameObject::kClassID, &objects);
        std::vector<int32_t> ids;
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    }

    // Destroys the copies that instantiations made (the root of each new hierarchy).
    void DestroyCopies()
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjectPointers(GameObject::kClassID, &objects);
        std::vector<int32_t> roots;
        for (Object* object : objects)
        {
            auto& gameObject = static_cast<GameObject&>(*object);
            const Transform* transform = gameObject.QueryComponent<Transform>();
            if (std::find(m_Before.begin(), m_Before.end(), object->GetInstanceID()) == m_Before.end() &&
                (transform == nullptr || transform->GetParent() == nullptr))
                roots.push_back(object->GetInstanceID());
        }
        for (int32_t id : roots)
            if (Object* root = DereferencePPtr(id))
                DestroyGameObjectHierarchyImmediate(static_cast<GameObject&>(*root));
    }

    inline static ScriptedPeer* s_Peer = nullptr;
    NetworkManager* m_Manager = nullptr;
    GameObject* m_Views[2] = {};
    GameObject* m_Prefab = nullptr;
    std::vector<int32_t> m_Before;
    double m_Realtime = 0.0;
};
