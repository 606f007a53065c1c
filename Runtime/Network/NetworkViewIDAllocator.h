#pragma once
// Hands out allocated view IDs from batches. Batch b covers IDs b x batch size up to
// (b + 1) x batch size - 1; the server owns batch 0 (whose range starts at ID 1) and gives
// batches to players, recording each batch's owner; a client keeps the batches it was
// given. Each peer draws its IDs from its available ranges in the order the batches came.

#include "Runtime/Network/NetworkViewID.h"

#include <map>
#include <vector>

class NetworkViewIDAllocator
{
public:
    // Most batches one player may own: a client asking for more is refused.
    static constexpr int kDefaultMaxBatchesPerPlayer = 10000;

    void Reset(int batchSize, int minimumAvailable, int serverPlayerID, int ownPlayerID);

    // Server: gives the next batch to the player and returns its number; -1 (nothing
    // assigned) when the player holds the most batches allowed or the batch's IDs would
    // pass the largest allocated ID.
    int AssignBatch(int playerID);
    // Server: makes the batch's IDs available to itself (batch 0 without ID 0).
    void AddServerBatch(int batch);
    // Client: keeps a batch the server gave it and makes its IDs available; false (nothing
    // kept) for a batch whose IDs would pass the largest allocated ID.
    bool AddBatch(int batch);

    // Batches to take (server) or request (client) before the next allocation, so that the
    // IDs available and requested stay at least the minimum.
    int BatchesNeeded() const;
    // Batches a joining client is given: enough for the minimum.
    int InitialBatchCount() const { return m_BatchSize > 0 ? (m_MinimumAvailable - 1) / m_BatchSize + 1 : 0; }
    // The next available ID, or the zero ID when none is left.
    NetworkViewID TakeNextID();
    // The player that owns the ID: the server for scene IDs; -1 for a batch the server never
    // handed out.
    int GetOwner(const NetworkViewID& id) const;

    int GetBatchSize() const { return m_BatchSize; }
    int GetMinimumAvailable() const { return m_MinimumAvailable; }
    void SetMinimumAvailable(int minimum) { m_MinimumAvailable = minimum; }
    int GetRequestedBatches() const { return m_RequestedBatches; }
    void AddRequestedBatches(int count) { m_RequestedBatches += count; }
    int GetOwnPlayerID() const { return m_OwnPlayerID; }
    int GetServerPlayerID() const { return m_ServerPlayerID; }
    int GetAvailableCount() const;
    void SetMaxBatchesPerPlayer(int count) { m_MaxBatchesPerPlayer = count; }

private:
    struct Range
    {
        uint32_t first;
        uint32_t count;
    };

    std::vector<int> m_BatchOwners;
    std::vector<int> m_OwnBatches;
    std::vector<Range> m_AvailableRanges;
    std::map<int, int> m_BatchesPerPlayer;
    int m_BatchSize = 50;
    int m_MinimumAvailable = 100;
    int m_RequestedBatches = 0;
    int m_OwnPlayerID = -1;
    int m_ServerPlayerID = 0;
    int m_MaxBatchesPerPlayer = kDefaultMaxBatchesPerPlayer;
};
