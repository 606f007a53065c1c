// Feeds arbitrary packets from connected peers to the network manager's per-frame dispatch,
// as a server (a client joined first) or as a client (its server accepted it and named it
// first), with network views present and a prefab of two views that instantiation names by
// GUID {1, 2, 3, 4}. The first input byte picks the role; then each packet
// is a length byte, a byte choosing the sender (the known peer or a stranger) and the bytes.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RPCPacket.h"
#include "Fuzz/Runtime/Network/ScriptedNetworkPeer.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace
{
ScriptedPeer* gPeer = nullptr;

NetworkPeer* CreateScriptedPeer()
{
    gPeer = new ScriptedPeer();
    return gPeer;
}


void AddView(GameObject*& object, uint32_t sceneID, int mode)
{
    object = &CreateGameObject("Networked", "Transform", "NetworkView", nullptr);
    NetworkView& view = *object->QueryComponent<NetworkView>();
    view.SetObserved(object->QueryComponent<Transform>());
    view.SetStateSynchronization(mode);
    NetworkViewID id;
    id.SetScene(sceneID);
    view.SetViewID(id);
    view.SetEnabled(false);
    view.SetEnabled(true);
}

// The prefab, inactive as an asset is, with a view on its root and one on its child.
GameObject& AddPrefab(NetworkManager& manager)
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
    manager.SetAssetToPrefab(map);
    return prefab;
}

std::vector<int32_t> GameObjectIDs()
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjectPointers(GameObject::kClassID, &objects);
    std::vector<int32_t> ids;
    for (Object* object : objects)
        ids.push_back(object->GetInstanceID());
    return ids;
}

// Destroys the copies that instantiations made (the root of each new hierarchy).
void DestroyCopies(const std::vector<int32_t>& before)
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjectPointers(GameObject::kClassID, &objects);
    std::vector<int32_t> roots;
    for (Object* object : objects)
    {
        auto& gameObject = static_cast<GameObject&>(*object);
        const Transform* transform = gameObject.QueryComponent<Transform>();
        if (std::find(before.begin(), before.end(), object->GetInstanceID()) == before.end() &&
            (transform == nullptr || transform->GetParent() == nullptr))
            roots.push_back(object->GetInstanceID());
    }
    for (int32_t id : roots)
        if (Object* root = DereferencePPtr(id))
            DestroyGameObjectHierarchyImmediate(static_cast<GameObject&>(*root));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    StartObjectModelForTests();
    RegisterNetworkPeerCreator(&CreateScriptedPeer);
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectOfClass(NetworkManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    double realtime = 0.0;
    manager->SetClocks([&realtime] { return realtime; }, [] { return std::time_t(0); });
    SetManagerInContext(ManagerContext::kNetworkManager, manager);
    GameObject* views[2] = {};
    AddView(views[0], 1, NetworkView::kReliableDeltaCompressed);
    AddView(views[1], 2, NetworkView::kUnreliable);
    GameObject& prefab = AddPrefab(*manager);
    const std::vector<int32_t> before = GameObjectIDs();

    const SystemAddress known = LoopbackPeerAddress(4000);
    const bool asServer = data[0] & 1;
    if (asServer)
    {
        manager->InitializeServer(4, 0);
        gPeer->Arrive(known, {kIDNewIncomingConnection});
        gPeer->Arrive(known, {kIDClientInit, 1, 0, 0, 0});
    }
    else
    {
        manager->Connect("127.0.0.1", 4000, 0, "");
        gPeer->Arrive(known, {kIDConnectionRequestAccepted});
        BitStream playerID;
        playerID.WriteUInt8(kIDPlayerID);
        for (uint32_t value : {1u, 0u, 1u, 50u, 2u, 1u, 2u})
            playerID.WriteUInt32(value);
        gPeer->Arrive(known, std::vector<uint8_t>(playerID.GetData(), playerID.GetData() + playerID.GetNumberOfBytesUsed()));
    }
    manager->PollNetwork();

    FuzzedPackets packets(data, size);
    uint8_t choice = 0;
    std::vector<uint8_t> bytes;
    while (packets.Next(choice, bytes))
    {
        gPeer->Arrive(choice & 1 ? LoopbackPeerAddress(4001) : known, std::move(bytes));
        realtime += 0.1;
        manager->PollNetwork();
        manager->SetMessageQueueRunning(true);
    }

    DestroyCopies(before);
    for (GameObject* object : views)
        DestroyGameObjectHierarchyImmediate(*object);
    DestroyGameObjectHierarchyImmediate(prefab);
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(manager);
    return 0;
}
