// The network manager's view IDs: allocating them from batches (a client asks the server for
// its batches through internal RPCs), the registry of views found by their IDs and the scene
// views' IDs.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/NetworkView.h"

#include <algorithm>

void NetworkManager::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_Allocator.SetMinimumAvailable(minimum);
}

// A server gives itself the missing batches at once, so they can serve this very call. A client
// only asks for them and the answer comes later through ReceiveViewIDBatchRPC, so this call has to
// live on the batches already held. With none left the result is unassigned, which callers must
// check.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int needed = m_Allocator.BatchesNeeded();
    for (int i = 0; i < needed; ++i)
    {
        if (m_PeerType == kServer)
        {
            const int batch = m_Allocator.AssignBatch(m_PlayerID);
            // A negative batch means that the allocator refused; the IDs still in stock are tried
            // all the same.
            if (batch < 0)
                break;
            m_Allocator.AddServerBatch(batch);
        }
        else
        {
            // Counts the request as open; ReceiveViewIDBatchRPC takes it off again when a batch
            // arrives.
            m_Allocator.AddRequestedBatches(1);
            if (!SendRPCPacket(kRPCRequestViewIDBatch, BitStream(), m_ServerAddress, RPCTimestamp::kWithout, 0))
                ReportError("Failed to request view id batch");
        }
    }
    const NetworkViewID id = m_Allocator.TakeNextID();
    if (id.IsUnassigned())
        ReportError("Failed to allocate view id because no NetworkView's were available to allocate from. You should "
                    "increase the minimum client NetworkViewID count.");
    else
        LogInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

// Runs on the server as the answering half of AllocateViewID. The batch is assigned to the player
// found by the sender's address, so the request needs no content of its own.
void NetworkManager::RequestViewIDBatchRPC(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    if (manager.m_PeerType != kServer)
    {
        manager.ReportError("View ID batch request from %s ignored: this peer is not a server.",
                            parameters->sender.ToString().c_str());
        return;
    }
    const int playerID = manager.GetPlayerIDFromAddress(parameters->sender);
    if (playerID == -1)
    {
        manager.ReportError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int batch = manager.m_Allocator.AssignBatch(playerID);
    if (batch < 0)
    {
        manager.ReportError("View ID batch request from player %d refused: it holds the most batches a player may.",
                            playerID);
        return;
    }
    BitStream answer;
    answer.WriteUInt32(uint32_t(batch));
    if (!manager.SendRPCPacket(kRPCReceiveViewIDBatch, answer, parameters->sender, RPCTimestamp::kWithout, 0))
        manager.ReportError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatchRPC(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    // Rounds the bit count up to whole bytes: 32 bits give 4 bytes, 33 give 5.
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t batch = 0;
    // The bit count is tested as well because of that rounding: 27 bits also give 4 bytes, and the
    // read alone would accept them with padding as part of the number.
    const bool read = parameters->numberOfBitsOfData >= 32 && stream.ReadUInt32(batch);
    // AddBatch has to stay last: it changes the allocator, and the short circuit keeps it from
    // running unless the other checks have passed. The limit keeps the cast to int from producing
    // a negative batch.
    if (manager.m_PeerType != kClient || !read || parameters->sender != manager.m_ServerAddress ||
        batch > uint32_t(INT32_MAX) || !manager.m_Allocator.AddBatch(int(batch)))
    {
        manager.ReportError("Failed receiving RPC batch index");
        return;
    }
    // Keeps the count of open requests from dropping below zero when a batch arrives that was not
    // counted.
    if (manager.m_Allocator.GetRequestedBatches() > 0)
        manager.m_Allocator.AddRequestedBatches(-1);
}

// Adding a view twice has no effect, so the list holds each view at most once.
void NetworkManager::AddToAllViews(NetworkView& view)
{
    if (std::find(m_AllViews.begin(), m_AllViews.end(), &view) == m_AllViews.end())
        m_AllViews.push_back(&view);
}

void NetworkManager::RemoveFromAllViews(NetworkView& view)
{
    m_AllViews.erase(std::remove(m_AllViews.begin(), m_AllViews.end(), &view), m_AllViews.end());
}

void NetworkManager::AddEnabledView(NetworkView& view, bool synchronized)
{
    // Removing the view from both lists first keeps it in at most one of them, so calling this
    // again with the other flag moves the view.
    RemoveEnabledView(view);
    (synchronized ? m_SynchronizedViews : m_UnsynchronizedViews).push_back(&view);
}

void NetworkManager::RemoveEnabledView(NetworkView& view)
{
    m_SynchronizedViews.erase(std::remove(m_SynchronizedViews.begin(), m_SynchronizedViews.end(), &view),
                              m_SynchronizedViews.end());
    m_UnsynchronizedViews.erase(std::remove(m_UnsynchronizedViews.begin(), m_UnsynchronizedViews.end(), &view),
                                m_UnsynchronizedViews.end());
}

NetworkView* NetworkManager::FindEnabledView(const NetworkViewID& id) const
{
    for (const std::vector<NetworkView*>* list : {&m_SynchronizedViews, &m_UnsynchronizedViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    return nullptr;
}

// For callers that expect the view to exist: a miss is reported as an error, while FindEnabledView
// returns null silently. Views that are not enabled are not found by either.
NetworkView* NetworkManager::FindNetworkView(const NetworkViewID& id) const
{
    if (NetworkView* view = FindEnabledView(id))
        return view;
    ReportError("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str());
    return nullptr;
}

// Looks through all registered views, enabled or not, and goes one past the highest scene ID
// without filling gaps: 3 and 7 give 8, and no scene views give 1. Nothing is reserved, so a
// second call returns the same ID until a view has taken the first.
NetworkViewID NetworkManager::NextSceneViewID() const
{
    uint32_t highest = 0;
    for (const NetworkView* view : m_AllViews)
        if (view->GetViewID().IsScene() && view->GetViewID().id > highest)
            highest = view->GetViewID().id;
    NetworkViewID id;
    id.SetScene(highest + 1);
    return id;
}

NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id) const
{
    bool valid = id.IsScene() && id.id != 0;
    // The view itself is skipped, since its own entry with this ID is not a clash.
    for (const std::vector<NetworkView*>* list : {&m_SynchronizedViews, &m_UnsynchronizedViews})
        for (const NetworkView* other : *list)
            if (valid && other != &view && other->GetViewID() == id)
                valid = false;
    if (valid)
        return id;
    LogAlways("Fixing invalid scene view ID %s", id.ToString().c_str());
    // The replacement is only returned; the caller has to set it on the view.
    return NextSceneViewID();
}
