// Network instantiation and destruction: a prefab copied on every peer with the same view
// IDs (named on the wire by its asset's GUID), and a networked object destroyed everywhere.
// Both travel as the manager's internal RPCs; instantiations are buffered on the server.
//
// Instantiate payload (plain state packer): group (int), the prefab's GUID (4 ints), the
// component index (8 bits, 255 for the prefab itself), position, rotation, the view count
// (int) and that many packed view IDs, one per view of the prefab in walk order.
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExportUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"

#include <vector>

namespace
{
constexpr uint8_t kWholePrefab = 255;
// Used both by the first send and by the server's relay, so a relayed call keeps the mode it was
// sent with.
constexpr int kInstantiateMode = kRPCToEverybody | kRPCBuffered;
// The smallest packed view ID.
constexpr size_t kMinViewIDBits = 16;

// One instantiate call in memory, used for writing and for reading. The view IDs stay out of
// SerializeHead because their count has to be checked before the list is sized.
struct InstantiatePayload
{
    int32_t group = 0;
    GUID guid;
    uint8_t componentIndex = kWholePrefab;
    Vector3f position{0, 0, 0};
    Quaternionf rotation;
    std::vector<NetworkViewID> viewIDs;
};

// Serializes everything but the view IDs, whose count comes back in `viewCount`.
void SerializeHead(NetworkStatePacker& packer, InstantiatePayload& payload, int32_t& viewCount)
{
    packer.Serialize(payload.group);
    // The packer works in place on signed ints, so each unsigned word passes through a copy. When
    // reading, the assignment back stores the received word; when writing, it puts the same value
    // back.
    for (uint32_t& word : payload.guid.data)
    {
        int32_t value = int32_t(word);
        packer.Serialize(value);
        word = uint32_t(value);
    }
    packer.Serialize(payload.componentIndex);
    packer.Serialize(payload.position, 0.0f);
    packer.Serialize(payload.rotation, 0.0f);
    packer.Serialize(viewCount);
}

// False when the payload is cut short or its view count cannot fit the bits left.
bool ReadInstantiatePayload(BitStream& stream, InstantiatePayload& payload)
{
    NetworkStatePacker packer(stream, true);
    int32_t viewCount = 0;
    SerializeHead(packer, payload, viewCount);
    // The count comes from the wire, so it is bounded before the list is resized to it. With 40
    // bits left, 40 / 16 = 2, so a count of 3 is refused here. The negative test has to come
    // before the cast to size_t, which would turn -1 into a huge number.
    if (!packer.IsOk() || viewCount < 0 || size_t(viewCount) > stream.GetNumberOfUnreadBits() / kMinViewIDBits)
        return false;
    payload.viewIDs.resize(size_t(viewCount));
    for (NetworkViewID& id : payload.viewIDs)
        packer.Serialize(id);
    // The bound above assumes the smallest IDs. Longer ones can still run out of bits inside the
    // loop, and that shows only here.
    return packer.IsOk();
}

// The views of the hierarchy in walk order: a game object's components in order, then its
// transform's children in order, depth first.
void CollectViews(GameObject& object, std::vector<NetworkView*>& views)
{
    // This order is part of the protocol: the sender walks its prefab and the receiver walks its
    // clone, and the ID at position i goes to the view at position i. Changing the walk on one
    // side alone would give views the wrong IDs.
    for (int i = 0; i < object.GetComponentCount(); ++i)
    {
        Component* component = object.GetComponentAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(NetworkView::kClassID))
            views.push_back(static_cast<NetworkView*>(component));
    }
    Transform* transform = object.QueryComponent<Transform>();
    for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
        if (Transform* child = transform->GetChild(i))
            if (GameObject* childObject = child->GetGameObject())
                CollectViews(*childObject, views);
}

// Walks the hierarchy as CollectViews does, so a parent's scripts are called before those of its
// children.
void CollectScripts(GameObject& object, std::vector<MonoBehaviour*>& scripts)
{
    for (int i = 0; i < object.GetComponentCount(); ++i)
    {
        Component* component = object.GetComponentAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(MonoBehaviour::kClassID))
            scripts.push_back(static_cast<MonoBehaviour*>(component));
    }
    Transform* transform = object.QueryComponent<Transform>();
    for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
        if (Transform* child = transform->GetChild(i))
            if (GameObject* childObject = child->GetGameObject())
                CollectScripts(*childObject, scripts);
}

// Copies the call's bits into a stream of its own, which the handlers can read, rewind and pass
// on. The length is counted in bits, not bytes.
BitStream PayloadOf(const RPCParameters& parameters)
{
    BitStream stream;
    stream.WriteBits(parameters.input, parameters.numberOfBitsOfData, false);
    return stream;
}
} // namespace

// Builds the payload, sends it, then feeds the same bits to InstantiateFromPacket, so the local
// copy is made just as a remote one is. Returns the clone, or null after a refusal. The send comes
// first, so a failure of the local copy does not take the call back.
Object* NetworkManager::NetworkInstantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation,
                                           int group)
{
    if (m_PeerType == kDisconnected || !m_Peer)
    {
        ReportError("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* object = nullptr;
    InstantiatePayload payload;
    if (prefab.IsDerivedFrom(GameObject::kClassID))
        object = static_cast<GameObject*>(&prefab);
    else if (prefab.IsDerivedFrom(Component::kClassID))
        object = static_cast<Component&>(prefab).GetGameObject();
    if (object == nullptr)
    {
        ReportError("The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    // The table is keyed by the game object's instance ID, so a component is looked up through the
    // object it sits on.
    const auto found = m_PrefabToGUID.find(object->GetInstanceID());
    if (found == m_PrefabToGUID.end())
    {
        ReportError("The object %s must be a prefab in the project view.", object->GetName());
        return nullptr;
    }
    // Tested before AllocateViewID is reached, so a refused group uses up no view IDs.
    if (!IsValidNetworkGroup(group))
    {
        ReportError("Network.Instantiate refused: group %d is outside 0 to 31.", group);
        return nullptr;
    }
    payload.group = group;
    payload.guid = found->second;
    // Passing the component at index 2 writes 2, and the receiver then clones from its own
    // component at index 2. Passing the game object leaves the default that stands for the whole
    // prefab.
    if (&prefab != object)
        payload.componentIndex = uint8_t(object->GetComponentIndex(static_cast<Component*>(&prefab)));
    payload.position = position;
    payload.rotation = rotation;
    // The IDs are counted on the prefab because the clone does not exist yet; the clone is
    // expected to yield the same views in the same order.
    std::vector<NetworkView*> views;
    CollectViews(*object, views);
    for (size_t i = 0; i < views.size(); ++i)
        payload.viewIDs.push_back(AllocateViewID());

    BitStream stream;
    NetworkStatePacker packer(stream, false);
    int32_t viewCount = int32_t(payload.viewIDs.size());
    SerializeHead(packer, payload, viewCount);
    for (NetworkViewID& id : payload.viewIDs)
        packer.Serialize(id);
    // Checked before sending, so a payload that could not be packed in full never leaves this
    // peer.
    if (!packer.IsOk())
    {
        ReportError("Network.Instantiate refused: a view ID has no packed form.");
        return nullptr;
    }
    SendScriptRPC(kRPCNetworkInstantiate, kInstantiateMode, stream, NetworkViewID(), group);
    stream.ResetReadPointer();
    // The local call is given this peer's own address and current time as its sender and
    // timestamp.
    return InstantiateFromPacket(stream, GetInternalAddress(), m_Peer->GetTime());
}

// The common end of local and remote instantiation. It does not check who sent the call or the
// group, so NetworkInstantiateRPC does that beforehand. The result is a component when the payload
// names one, otherwise the game object.
Object* NetworkManager::InstantiateFromPacket(BitStream& stream, const SystemAddress& sender, uint32_t timestamp)
{
    InstantiatePayload payload;
    if (!ReadInstantiatePayload(stream, payload))
    {
        ReportError("Network.Instantiate from %s refused: its payload is cut short or its view count does not fit.",
                    sender.ToString().c_str());
        return nullptr;
    }
    const auto found = m_AssetToPrefab.find(payload.guid);
    if (found == m_AssetToPrefab.end())
    {
        ReportError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                    "project");
        return nullptr;
    }
    GameObject* prefab = found->second.IsNull() ? nullptr : static_cast<GameObject*>(found->second);
    if (prefab == nullptr)
    {
        ReportError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // The index is from the wire and is checked against this peer's prefab. With 4 components, 0
    // to 3 pass and 4 is refused; the whole-prefab value is sorted out first and never meets the
    // bounds test.
    if (payload.componentIndex != kWholePrefab)
    {
        if (payload.componentIndex >= prefab->GetComponentCount() ||
            prefab->GetComponentAtIndex(payload.componentIndex) == nullptr)
        {
            ReportError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentAtIndex(payload.componentIndex);
    }
    CloneRemapTable table = MakeCloneRemapTable();
    Object* clone = InstantiateObjectImpl(*source, payload.position, payload.rotation, table);
    GameObject* root = nullptr;
    // Cloning from a component gives back a component, so its game object is fetched to have a
    // root for the walks below.
    if (clone != nullptr)
        root = clone->IsDerivedFrom(GameObject::kClassID) ? static_cast<GameObject*>(clone)
                                                          : static_cast<Component*>(clone)->GetGameObject();
    if (root == nullptr)
        return nullptr;

    std::vector<NetworkView*> views;
    CollectViews(*root, views);
    // Stops at the shorter list. With 3 views and 2 IDs the first two views get theirs and the
    // third is left as cloned; the mismatch is then reported, but the clone is kept.
    for (size_t i = 0; i < views.size() && i < payload.viewIDs.size(); ++i)
        views[i]->SetViewID(payload.viewIDs[i]);
    if (views.size() != payload.viewIDs.size())
        ReportError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Comes after the view IDs are set, so code that runs while the clones awaken finds them in
    // place.
    AwakeClonedObjects(table);

    std::vector<MonoBehaviour*> scripts;
    CollectScripts(*root, scripts);
    for (MonoBehaviour* script : scripts)
    {
        // A component without a script instance has nothing to call. It is reported and skipped,
        // and the remaining scripts still get their call.
        if (script->GetInstance() == nullptr)
        {
            ReportError("Network instantiated object, %s, has a missing script component attached", root->GetName());
            continue;
        }
        // Scripts that lack the method are passed over silently. Those that have it are invoked
        // with an empty stream, so only the sender and timestamp carry information.
        if (MonoMethod* method = script->GetCachedMethod(kNetworkInstantiateMethod))
        {
            BitStream empty;
            UnpackAndInvokeRPC(*script, method, empty, sender, timestamp, NetworkViewID());
        }
    }
    return clone;
}

// Checks the call in full before anything is cloned: sender, payload and group, ownership of the
// view IDs, then whether the group is received. Each early return also skips the relay at the end,
// so a refused call goes no further.
void NetworkManager::NetworkInstantiateRPC(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    const SystemAddress& sender = parameters->sender;
    BitStream stream = PayloadOf(*parameters);
    InstantiatePayload payload;
    // A client takes instantiations only from its server; a server only those whose view IDs
    // lie in the sending client's own batches.
    if (manager.IsClient() && sender != manager.m_ServerAddress)
    {
        manager.ReportError("Network.Instantiate from %s refused: it is not this client's server.",
                            sender.ToString().c_str());
        return;
    }
    if (!ReadInstantiatePayload(stream, payload) || !IsValidNetworkGroup(payload.group))
    {
        manager.ReportError("Network.Instantiate from %s refused: its payload is cut short, its view count does not "
                            "fit or its group is outside 0 to 31.",
                            sender.ToString().c_str());
        return;
    }
    if (manager.IsServer())
    {
        const int senderID = manager.GetPlayerIDFromAddress(sender);
        // One bad ID refuses the whole call. If player 2 sends IDs owned by players 2, 2 and 3,
        // the third stops it before an object is made. Scene IDs are refused whoever owns them,
        // and a payload without views passes.
        for (const NetworkViewID& id : payload.viewIDs)
            if (id.IsScene() || manager.GetViewIDOwner(id) != senderID)
            {
                manager.ReportError("Network.Instantiate from player %d refused: view ID %s is not one of its own.",
                                    senderID, id.ToString().c_str());
                return;
            }
    }
    if (!manager.IsReceivingEnabled(sender, payload.group))
    {
        manager.LogInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // The check above has read the stream to the end of the payload. Without the rewind,
    // InstantiateFromPacket would find too few bits and refuse a valid call.
    stream.ResetReadPointer();
    manager.InstantiateFromPacket(stream, sender, parameters->remoteTimestamp);
    // Relayed and buffered whatever the local attempt gave, so every peer sees the same calls.
    stream.ResetReadPointer();
    // The original sender and its timestamp are handed on, not this peer's address and time.
    manager.RelayScriptRPC(kRPCNetworkInstantiate, kInstantiateMode, NetworkViewID(), payload.group, sender,
                           parameters->remoteTimestamp, stream);
}

// Destroys the whole game object, not just the view, so callers read what they need from the view
// first. A view without a game object is left alone.
void NetworkManager::DestroyViewObject(NetworkView& view)
{
    if (GameObject* object = view.GetGameObject())
        DestroyForScript(object->GetInstanceID(), -1.0f);
}

// Destroys the local object first, then spreads the word by role: a client tells only the server,
// whose NetworkDestroyRPC passes it on, while a server broadcasts directly. A view that is not
// found here ends the call with nothing sent.
void NetworkManager::NetworkDestroy(const NetworkViewID& viewID)
{
    LogInfo("Destroying object with view ID '%s'", viewID.ToString().c_str());
    NetworkView* view = FindEnabledView(viewID);
    if (view == nullptr)
    {
        ReportError("Couldn't destroy object because the associate network view was not found");
        return;
    }
    // Taken now because the view belongs to the object about to be destroyed, and the group is
    // still needed for sending.
    const int group = view->GetGroup();
    DestroyViewObject(*view);
    BitStream payload;
    viewID.Write(payload);
    if (m_PeerType == kClient)
    {
        // Player ID 0 is the server.
        if (const NetworkPlayer* server = FindPlayerByID(0))
            SendScriptRPCToPlayer(kRPCNetworkDestroy, *server, payload, group, RPCTimestamp::kWithout);
    }
    else if (m_PeerType == kServer && m_Peer)
        BroadcastScriptRPC(kRPCNetworkDestroy, payload, SystemAddress::Unassigned(), RPCTimestamp::kWithout, 0, group);
}

void NetworkManager::NetworkDestroyRPC(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    const SystemAddress& sender = parameters->sender;
    if (manager.IsClient() && sender != manager.m_ServerAddress)
    {
        manager.ReportError("Network.Destroy from %s refused: it is not this client's server.",
                            sender.ToString().c_str());
        return;
    }
    BitStream stream = PayloadOf(*parameters);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        manager.ReportError("Network.Destroy from %s refused: it holds no view ID.", sender.ToString().c_str());
        return;
    }
    manager.LogDebug("Network destroying view ID '%s'", viewID.ToString().c_str());
    // Stays 0 when this peer does not have the view. The server relays the call even then, so
    // peers that do have the object can still remove it.
    int group = 0;
    if (NetworkView* view = manager.FindEnabledView(viewID))
    {
        group = view->GetGroup();
        DestroyViewObject(*view);
    }
    else
        manager.ReportError("Couldn't perform remote Network.Destroy because the network view '%s' could not be "
                            "located.",
                            viewID.ToString().c_str());
    if (manager.IsServer() && manager.m_Peer)
    {
        // Reading the view ID moved the stream on, so it is rewound to relay the payload whole.
        stream.ResetReadPointer();
        // The sender is passed where NetworkDestroy passes an unassigned address: a client that
        // sent this has already destroyed its own object.
        manager.BroadcastScriptRPC(kRPCNetworkDestroy, stream, sender, RPCTimestamp::kWithout, 0, group);
    }
}

// A client may name only its own player ID; a server may name another player's. Each object goes
// through NetworkDestroy, so the other peers are told one view ID at a time.
void NetworkManager::DestroyPlayerObjects(int playerID)
{
    if (m_PeerType == kClient && playerID != m_PlayerID)
    {
        ReportError("A client can only destroy his own player objects, %d is a remote player", playerID);
        return;
    }
    LogInfo("Destroying objects belonging to player %d", playerID);
    // IDs are gathered before the first destruction, since destroying objects can change the view
    // lists being walked. Keeping IDs instead of pointers also lets NetworkDestroy look each view
    // up afresh; one that went with an earlier object is reported as not found and the loop
    // carries on.
    std::vector<NetworkViewID> owned;
    for (const std::vector<NetworkView*>* list : {&m_SynchronizedViews, &m_UnsynchronizedViews})
        for (NetworkView* view : *list)
            if (GetViewIDOwner(view->GetViewID()) == playerID)
                owned.push_back(view->GetViewID());
    for (const NetworkViewID& id : owned)
        NetworkDestroy(id);
    if (owned.empty())
        ReportError("No objects for the given player ID were deleted %d", playerID);
}
