#pragma once
// The component that makes a game object networked: it carries the object's view ID, names
// one observed component whose state it synchronizes, belongs to one group (0-31) and
// remembers per player (by initial-state index) whether the player is in its scope and has
// had its full state. Mode 0 sends nothing, 1 sends reliable delta-compressed state, any
// other value unreliable full state.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/SystemAddress.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <vector>

class BitStream;
class NetworkStatePacker;
struct RPCParameters;
struct MonoArray;

// What `OnSerializeNetworkView` and RPCs are told: the sender's timestamp in seconds
// (-1 when sending), its player ID (-1 when sending) and the view's ID.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int sender = -1;
    NetworkViewID viewID;
};

// Packs or unpacks a script's state through its "OnSerializeNetworkView": installed by the
// script bindings, which own the script-side bit stream. False when the script was not
// called (no instance, inactive, no such method).
typedef bool (*ScriptStateSerializer)(Component& script, NetworkStatePacker& packer, const NetworkMessageInfo& info);
void SetScriptStateSerializer(ScriptStateSerializer serializer);

template <>
struct SerializeTraits<NetworkViewID>
{
    static const char* GetTypeString(const NetworkViewID*) { return "NetworkViewID"; }
    template <class TransferFunction>
    static void Transfer(NetworkViewID& data, TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(data.id, "m_ID", "UInt32");
        transfer.TransferWithTypeString(data.type, "m_Type", "UInt32");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

class NetworkView : public Behaviour
{
    DECLARE_OBJECT_CLASS(NetworkView, Behaviour, 148)
    DECLARE_OBJECT_SERIALIZE()

public:
    enum
    {
        kStateSynchronizationOff = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2,
    };

    NetworkView(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkView() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void Reset() override;
    void Activate(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& id);
    Component* GetObserved() const;
    void SetObserved(Component* observed) { m_Observed = observed; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    // Takes effect for sending once the view is enabled again.
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group);
    bool SetScope(int playerID, bool relevant);
    const SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }

    void SendStateUpdates(const SystemAddress& address, bool broadcast);
    void SendStateUpdatesToAll() { SendStateUpdates(m_OwnerAddress, true); }
    void ReceiveStateUpdate(BitStream& stream, double timestamp, int senderID, uint8_t id);
    void UpdateScope(int index, bool in);
    void SendInitialStateTo(int index, bool sent);
    void ResetInitialState();
    void AssignSceneViewID();

    // Script RPCs: calls the attributed script method of this name on the object's copies on
    // other peers. `mode`: bits 0-1 the target (0 the server, 1 everybody but this peer, 2
    // everybody, this peer first), bit 2 buffered on the server for later players.
    void SendRPC(const char* name, int mode, MonoArray* arguments);
    void SendRPCToPlayer(const char* name, int targetPlayerID, MonoArray* arguments);
    // The peer's handler of every script RPC name.
    static void ReceiveRPC(RPCParameters* parameters);

private:
    // Builds identifier `id`'s packet of the observed state; true when a value went out as
    // data (a delta state within every tolerance is not sent). `ok` is cleared when the
    // state could not be packed (a view ID no packed form carries).
    bool SerializeObservedState(BitStream& stream, const std::vector<uint8_t>* base, std::vector<uint8_t>* output,
                                uint8_t id, bool& ok);
    // Packs or unpacks the observed component; false for a kind that cannot be synchronized.
    bool SerializeObserved(Component& observed, NetworkStatePacker& packer, const NetworkMessageInfo& info);
    void SendTo(const std::vector<SystemAddress>& targets, const BitStream& stream, int reliability, bool initial);

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    SystemAddress m_OwnerAddress;
    int m_Group = 0;
    int m_StateSynchronization = kReliableDeltaCompressed;
    std::vector<uint8_t> m_LastSentState;
    bool m_InitialStateReceived = false;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
};
