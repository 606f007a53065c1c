/*
 * Sends the state of one observed component to other players and applies the states received for
 * it. SendStateUpdates sorts the players into those due a first full state and those due an
 * update, and packs each kind once for all its receivers. ReceiveStateUpdate unpacks through
 * SerializeObserved, the routine both directions share. With delta compression both sides keep the
 * last state as the base of the next, so an initial state has to arrive before the updates.
 */
#include "Runtime/Network/NetworkView.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

IMPLEMENT_OBJECT_CLASS(NetworkView)
IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

namespace
{
constexpr int kRigidbodyClassID = 54;
constexpr int kMonoBehaviourClassID = 114;
constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kAnimationTolerance = 0.01f;

ScriptStateSerializer gScriptStateSerializer = nullptr;

void LogView(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogView(int mode, const char* format, ...)
{
    char buffer[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    LogMessage(buffer, 0, "..\\..\\Runtime\\Network\\NetworkView", 0, mode, nullptr);
}

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A received value that is not finite is refused rather than put into the scene.
bool RefuseNonFinite(bool finite, const NetworkViewID& id)
{
    if (!finite)
        LogView(kLogModeError, "State update for view %s holds values that are not finite. It was ignored.",
                id.ToString().c_str());
    return !finite;
}
} // namespace

void SetScriptStateSerializer(ScriptStateSerializer serializer)
{
    gScriptStateSerializer = serializer;
}

template <class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID");
}

NetworkView::NetworkView(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
    // A view made on the loading thread joins the manager's list when it wakes on the main
    // thread: the manager's lists belong to the main thread.
    if (mode != ObjectCreationMode::Unregistered)
        if (NetworkManager* manager = GetNetworkManager())
            manager->AddToAllViews(*this);
}

NetworkView::~NetworkView()
{
    if (NetworkManager* manager = GetNetworkManager())
    {
        manager->RemoveEnabledView(*this);
        manager->RemoveFromAllViews(*this);
    }
}

void NetworkView::AwakeAfterLoad(AwakeMode mode)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->AddToAllViews(*this);
    Super::AwakeAfterLoad(mode);
    // The modes are bits, so this also catches a load combined with others. An inactive object
    // gets no scene ID here; Activate assigns it later.
    if ((int(mode) & int(AwakeMode::FromFile)) != 0)
    {
        if (IsGameObjectActive())
            AssignSceneViewID();
        // Comes after the assignment, which may replace the whole ID and with it a prefix set
        // earlier.
        if (m_ViewID.IsScene())
            if (NetworkManager* manager = GetNetworkManager())
                m_ViewID.SetLevelPrefix(manager->GetLevelPrefix());
    }
}

void NetworkView::Reset()
{
    Super::Reset();
    if (m_Observed.GetInstanceID() == 0)
        if (GameObject* gameObject = GetGameObject())
            m_Observed = gameObject->QueryComponent<Transform>();
}

void NetworkView::Activate(int mode)
{
    Super::Activate(mode);
    AssignSceneViewID();
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->AddEnabledView(*this, m_StateSynchronization != kStateSynchronizationOff);
}

void NetworkView::RemoveFromManager()
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->RemoveEnabledView(*this);
}

Component* NetworkView::GetObserved() const
{
    return m_Observed.IsNull() ? nullptr : static_cast<Component*>(m_Observed);
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* manager = GetNetworkManager();
    if (GetNetworkDebugLevel() >= 2)
        LogView(kLogModeLog, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
                id.ToString().c_str());
    // Cleared first because not every case below sets it: a client does not look up the owner of
    // another's view, so the address stays zero there.
    m_OwnerAddress.binaryAddress = 0;
    m_OwnerAddress.port = 0;
    if (manager)
    {
        if (manager->IsViewIDMine(id))
            m_OwnerAddress = manager->GetInternalAddress();
        else if (manager->IsServer())
            m_OwnerAddress = manager->GetPlayerAddress(manager->GetViewIDOwner(id));
    }
    m_ViewID = id;
}

void NetworkView::SetGroup(int group)
{
    // SendStateUpdates shifts a player's group mask by this number, so it has to name one of 32
    // bits. A refused value leaves the old group.
    if (group < 0 || group > 31)
    {
        LogView(kLogModeError, "Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

// Translates a player ID into the initIndex that m_Scope is indexed by. A player whose initIndex
// is still -1 has no slot, so it fails like an unknown ID.
bool NetworkView::SetScope(int playerID, bool relevant)
{
    NetworkManager* manager = GetNetworkManager();
    const NetworkPlayer* player = manager ? manager->FindPlayerByID(playerID) : nullptr;
    if (player == nullptr || player->initIndex == -1)
    {
        LogView(kLogModeError, "Player index %d not found when setting scope in network view %s", playerID,
                m_ViewID.ToString().c_str());
        return false;
    }
    UpdateScope(player->initIndex, relevant);
    return true;
}

void NetworkView::UpdateScope(int index, bool in)
{
    if (index < 0)
        return;
    // Taken before the resize, for the log text. Slots added on the way start in scope: with one
    // slot, index 3 makes four, where 1 and 2 are true and 3 takes `in`.
    const bool within = size_t(index) < m_Scope.size();
    if (!within)
        m_Scope.resize(size_t(index) + 1, true);
    m_Scope[size_t(index)] = in;
    if (GetNetworkDebugLevel() >= 1)
        LogView(kLogModeLog, within ? "Scope index %d is now %s scope for %s" : "New scope index %d is now %s scope for %s",
                index, in ? "in" : "out of", m_ViewID.ToString().c_str());
}

// Records whether the player at this index has had its initial state; nothing is sent here.
// Clearing the flag makes SendStateUpdates choose the initial form for that player again.
void NetworkView::SendInitialStateTo(int index, bool sent)
{
    if (index < 0)
        return;
    if (size_t(index) >= m_InitialStateSent.size())
    {
        if (!sent)
            return;
        m_InitialStateSent.resize(size_t(index) + 1, false);
    }
    else if (GetNetworkDebugLevel() >= 1)
        LogView(kLogModeLog, "Initial state being sent to index %d", index);
    m_InitialStateSent[size_t(index)] = sent;
}

void NetworkView::ResetInitialState()
{
    m_InitialStateSent.clear();
    m_OwnerAddress.binaryAddress = 0;
    m_OwnerAddress.port = 0;
}

void NetworkView::AssignSceneViewID()
{
    NetworkManager* manager = GetNetworkManager();
    // Scene IDs are settled while the world is not playing; during play this changes nothing. An
    // ID already set goes to the manager for validation, and the one it returns replaces it.
    if (manager == nullptr || IsWorldPlaying())
        return;
    if (m_ViewID.IsUnassigned())
    {
        if (manager->GetDebugLevel() >= 1)
            LogView(kLogModeLog, "Allocating scene view ID to new object");
        m_ViewID = manager->NextSceneViewID();
    }
    else
        m_ViewID = manager->ValidateSceneViewID(*this, m_ViewID);
}

// One routine packs and unpacks: the locals start with the component's values and the packer sends
// or overwrites them. The order of the Serialize calls is the wire format, so both peers must
// agree on it. False means an unsupported type, not a failed read.
bool NetworkView::SerializeObserved(Component& observed, NetworkStatePacker& packer, const NetworkMessageInfo& info)
{
    if (observed.IsDerivedFrom(kRigidbodyClassID))
    {
        Rigidbody& body = static_cast<Rigidbody&>(observed);
        Vector3f position = body.GetPosition(), velocity = body.GetVelocity(), angular = body.GetAngularVelocity();
        Quaternionf rotation = body.GetRotation();
        packer.Serialize(position, kPositionTolerance);
        packer.Serialize(rotation, kRotationTolerance);
        packer.Serialize(velocity, kPositionTolerance);
        packer.Serialize(angular, kPositionTolerance);
        // Nothing is set until all four values have been read and found finite, so a truncated
        // packet leaves the body as it was.
        if (packer.IsReading() && packer.IsOk() &&
            !RefuseNonFinite(Finite(position) && Finite(rotation) && Finite(velocity) && Finite(angular), m_ViewID))
        {
            body.SetPosition(position);
            body.SetRotation(rotation);
            body.SetVelocity(velocity);
            body.SetAngularVelocity(angular);
        }
        return true;
    }
    if (observed.IsDerivedFrom(Transform::kClassID))
    {
        Transform& transform = static_cast<Transform&>(observed);
        // Local values, so the parents must match on both peers for the object to end up in the
        // same place.
        Vector3f position = transform.GetLocalPosition(), scale = transform.GetLocalScale();
        Quaternionf rotation = transform.GetLocalRotation();
        packer.Serialize(position, kPositionTolerance);
        packer.Serialize(rotation, kRotationTolerance);
        packer.Serialize(scale, kPositionTolerance);
        if (packer.IsReading() && packer.IsOk() &&
            !RefuseNonFinite(Finite(position) && Finite(rotation) && Finite(scale), m_ViewID))
            transform.SetLocalTRS(position, rotation, scale);
        return true;
    }
    if (observed.IsDerivedFrom(Animation::kClassID))
    {
        Animation& animation = static_cast<Animation&>(observed);
        // Neither a count nor names go on the stream, so both peers need the same states in the
        // same order. Each state is applied once read, so a failure in the third leaves the first
        // two changed.
        for (AnimationState* state : animation.GetStates())
        {
            bool enabled = state->GetEnabled();
            float weight = state->GetWeight();
            float time = float(state->GetTime());
            packer.Serialize(enabled);
            packer.Serialize(weight, kAnimationTolerance);
            packer.Serialize(time, kAnimationTolerance);
            if (packer.IsReading() && packer.IsOk() &&
                !RefuseNonFinite(std::isfinite(weight) && std::isfinite(time), m_ViewID))
            {
                state->SetEnabled(enabled);
                state->SetWeight(weight);
                state->SetTime(time);
            }
        }
        return true;
    }
    if (observed.IsDerivedFrom(kMonoBehaviourClassID) && gScriptStateSerializer != nullptr)
    {
        gScriptStateSerializer(observed, packer, info);
        return true;
    }
    return false;
}

// Builds a whole packet in `stream`: timestamp, message identifier, view ID, then the state. The
// result tells whether any value went out as data and `ok` whether packing worked; an unchanged
// delta state gives false with `ok` true.
bool NetworkView::SerializeObservedState(BitStream& stream, const std::vector<uint8_t>* base,
                                         std::vector<uint8_t>* output, uint8_t id, bool& ok)
{
    ok = true;
    Component* observed = GetObserved();
    if (observed == nullptr)
        return false;
    stream.Reset();
    NetworkManager* manager = GetNetworkManager();
    stream.WriteUInt8(kIDTimestamp);
    stream.WriteUInt32(manager && manager->GetPeer() ? manager->GetPeer()->GetTime() : 0);
    stream.WriteUInt8(id);
    if (!m_ViewID.Write(stream))
    {
        ok = false;
        return false;
    }
    if (output)
        output->clear();
    // `output` alone turns delta on. Without a base, values are compared with zeros: a position of
    // (0, 2, 0) goes as a 0 bit, a 1 bit with 2.0, and a 0 bit. The receiver empties its base for
    // an initial state and fills in the same zeros.
    NetworkStatePacker packer(stream, output, base ? base->data() : nullptr, base ? base->size() : 0, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    if (!SerializeObserved(*observed, packer, info))
    {
        LogView(kLogModeError,
                "The observed component %s of network view %s cannot be synchronized: pack its state from a script's "
                "OnSerializeNetworkView instead.",
                observed->GetClassName().c_str(), m_ViewID.ToString().c_str());
        ok = false;
        return false;
    }
    ok = packer.IsOk();
    return packer.HasWrittenData();
}

void NetworkView::SendStateUpdates(const SystemAddress& address, bool broadcast)
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return;
    const std::vector<NetworkPlayer>& players = manager->GetPlayers();
    std::vector<SystemAddress> updates, initials;
    for (const NetworkPlayer& player : players)
    {
        // On a client every listed player counts as a target, whatever its address or groups. On a
        // server the player must match the address rule and have the view's group bit: group 3
        // with a mask of 8 passes, since 8 >> 3 is 1.
        bool target = manager->IsClient();
        if (!target)
            target = (broadcast ? player.address != address : player.address == address) &&
                     ((player.sendGroupMask >> m_Group) & 1u);
        if (!target || player.initIndex < 0)
            continue;
        const size_t index = size_t(player.initIndex);
        if (index >= m_Scope.size())
            m_Scope.resize(index + 1, true);
        if (!m_Scope[index])
            continue;
        if (index < m_InitialStateSent.size() && m_InitialStateSent[index])
            updates.push_back(player.address);
        else
        {
            initials.push_back(player.address);
            SendInitialStateTo(int(index), true);
        }
    }
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    BitStream stream;
    bool ok = true;
    // Updates are packed before initial states because both replace m_LastSentState. The other way
    // round, the update would be compared with the state just packed, find no change, and its
    // receivers would miss it.
    if (!updates.empty())
    {
        std::vector<uint8_t> state;
        const bool written = SerializeObservedState(stream, delta ? &m_LastSentState : nullptr, delta ? &state : nullptr,
                                                    kIDStateUpdate, ok);
        if (written && ok)
        {
            // A delta builds on the one before, so none may be lost or overtaken; a lost full
            // state is made good by the next one.
            SendTo(updates, stream, delta ? kReliableOrdered : kUnreliableSequenced, false);
            if (delta)
                m_LastSentState = std::move(state);
        }
    }
    if (!initials.empty())
    {
        std::vector<uint8_t> state;
        // The result is not used: with delta an all-zero state has no data to write, yet the
        // receiver needs the packet before it accepts updates.
        SerializeObservedState(stream, nullptr, delta ? &state : nullptr, kIDStateUpdateInitial, ok);
        if (ok)
        {
            SendTo(initials, stream, kReliableOrdered, true);
            if (delta)
                m_LastSentState = std::move(state);
        }
    }
}

// Relies on the manager check in SendStateUpdates. A proxied target changes just the messages
// here, and a failed send is reported without stopping the rest.
void NetworkView::SendTo(const std::vector<SystemAddress>& targets, const BitStream& stream, int reliability,
                         bool initial)
{
    NetworkManager* manager = GetNetworkManager();
    for (const SystemAddress& target : targets)
    {
        const NetworkPlayer* player = manager->IsServer() ? manager->FindPlayerByAddress(target) : nullptr;
        const bool proxied = player != nullptr && player->proxied;
        if (proxied && GetNetworkDebugLevel() >= 2)
            manager->LogDebug(initial ? "Sending initial state relay message through proxy, destination is %s"
                                      : "Sending state update relay message through proxy, destination is %s",
                              target.ToString().c_str());
        if (!manager->SendRawPacket(stream, PacketReliability(reliability), target))
            manager->ReportError(proxied ? (initial ? "Failed to send relayed initial update"
                                                    : "Failed to send relayed state update")
                                         : (initial ? "Failed to send initial update" : "Failed to send state update"));
        else if (GetNetworkDebugLevel() >= 2)
            manager->LogDebug(initial ? "Sending generic initial state update, broadcast %s, view ID '%s'\n"
                                      : "Sending generic state update, broadcast %s, view ID '%s'\n",
                              targets.size() > 1 ? "on" : "off", m_ViewID.ToString().c_str());
    }
}

// Expects the stream at the first state value, past the packet's header. Both peers need the same
// synchronization setting: a delta stream holds change bits that a plain one lacks, and nothing in
// the state tells them apart.
void NetworkView::ReceiveStateUpdate(BitStream& stream, double timestamp, int senderID, uint8_t id)
{
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    if (id == kIDStateUpdateInitial)
    {
        m_InitialStateReceived = true;
        // The sender packed this state against no base, so the old one must go before the packer
        // is set up.
        m_LastReceivedState.clear();
    }
    else if (delta && !m_InitialStateReceived)
    {
        // A 0 bit stands for the base's value, and before the initial state there is none to take.
        // Plain updates carry whole values and pass without this check.
        LogView(kLogModeError, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                m_ViewID.ToString().c_str());
        return;
    }
    Component* observed = GetObserved();
    if (observed == nullptr)
    {
        LogView(kLogModeLog, "Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    // Built beside the base, which the packer still reads through a raw pointer; appending to
    // m_LastReceivedState itself would change it under the packer.
    std::vector<uint8_t> state;
    const std::vector<uint8_t>& base = m_LastReceivedState;
    NetworkStatePacker packer(stream, delta ? &state : nullptr, delta ? base.data() : nullptr, delta ? base.size() : 0,
                              true);
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderID;
    info.viewID = m_ViewID;
    if (!SerializeObserved(*observed, packer, info))
    {
        LogView(kLogModeError,
                "Network View synchronization error. Received packet but the observed class is not supported as a "
                "synchronization type");
        return;
    }
    if (GetNetworkDebugLevel() >= 2)
        LogView(kLogModeLog, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // A failed read keeps the old base. A state refused as not finite still becomes the base,
    // because the sender has moved on to it as well.
    if (delta && packer.IsOk())
        m_LastReceivedState = std::move(state);
}
