// The network manager's state sync: sending the synchronized views' states at the send rate
// and checking each received state update against its view's group and owner.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Network/NetworkView.h"

void NetworkManager::SendStateUpdates()
{
    const double now = Realtime();
    // With a send rate of 15 the interval is about 0.067 s, so after a send at 10.0 the next one
    // waits until the clock has passed 10.067. While there are no players the last send time stays
    // put, so the first update after a join need not wait out a new interval.
    if (!(1.0 / m_Sendrate + m_LastSendTime < now) || m_Players.empty())
        return;
    SendViewStates();
    // Set to the current time, not to the last time plus the interval, so a long frame is followed
    // by one update and not by a burst to catch up.
    m_LastSendTime = now;
}

void NetworkManager::SendViewStates()
{
    const SystemAddress own = GetInternalAddress();
    // The walk uses a copy because a change to the member list during a send would invalidate its
    // iterators.
    const std::vector<NetworkView*> views = m_SynchronizedViews;
    for (NetworkView* view : views)
    {
        if (!IsGroupSendingEnabled(view->GetGroup()))
            continue;
        // The server sends each view that passes the group check, whoever owns it, while a client
        // sends only its own views, and only to the server.
        if (IsServer())
            view->SendStateUpdatesToAll();
        else if (IsClient() && view->GetOwnerAddress() == own)
            view->SendStateUpdates(m_ServerAddress, false);
    }
}

void NetworkManager::ReceiveStateUpdate(const NetworkPacket& packet)
{
    BitStream stream(packet.data.data(), packet.data.size());
    ReceiveStateUpdate(stream, packet.sender);
}

void NetworkManager::ReceiveStateUpdate(BitStream& stream, const SystemAddress& sender)
{
    uint8_t id = 0;
    // Stays at -1 when the packet has no timestamp, which the view can tell apart from a real
    // time, as that is never negative.
    double timestamp = -1.0;
    stream.ReadUInt8(id);
    // A timestamped packet has the timestamp ID, four bytes of milliseconds and only then the real
    // message ID, which replaces the first one. A time of 2500 becomes 2.5 seconds.
    if (id == kIDTimestamp)
    {
        uint32_t time = 0;
        if (!stream.ReadUInt32(time) || !stream.ReadUInt8(id))
            return;
        timestamp = time / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        ReportError("State update from %s ends before its view ID.", sender.ToString().c_str());
        return;
    }
    NetworkView* view = FindEnabledView(viewID);
    if (view == nullptr || viewID.IsUnassigned())
    {
        ReportError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    const int senderID = GetPlayerIDFromAddress(sender);
    if (!IsReceivingEnabled(sender, view->GetGroup()))
    {
        if (m_DebugLevel >= 1)
            LogInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (IsClient())
    {
        // Without this check, state sent back by the server would overwrite the view on the very
        // client that decides it.
        if (view->GetOwnerAddress() == GetInternalAddress())
        {
            ReportError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress)
        {
            ReportError("State update was received from someone else than the server. Packet was ignored. Sender was %s",
                        sender.ToString().c_str());
            return;
        }
    }
    else if (IsServer() && GetViewIDOwner(viewID) != senderID)
    {
        // Only the owner of a view may move it: scene views are the server's own.
        ReportError("State update for view %s from player %d, who does not own it. Packet was ignored.",
                    viewID.ToString().c_str(), senderID);
        return;
    }
    // The stream now stands just behind the view ID, so the view reads its state from there; the
    // message ID goes along because it has already been consumed.
    view->ReceiveStateUpdate(stream, timestamp, senderID, id);
}
