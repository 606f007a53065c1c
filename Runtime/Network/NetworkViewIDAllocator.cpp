/*
 * Records which player owns each batch of IDs and draws single IDs from the ranges open to this
 * peer. AssignBatch only notes the owner, so a server also needs AddServerBatch to use a batch
 * itself; AddBatch does both jobs for a client. A non-empty list of own batches is how GetOwner
 * recognizes the client's case. Reset clears the batches but keeps the limit per player.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Reset(int batchSize, int minimumAvailable, int serverPlayerID, int ownPlayerID)
{
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_AvailableRanges.clear();
    m_BatchesPerPlayer.clear();
    m_RequestedBatches = 0;
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerID = serverPlayerID;
    m_OwnPlayerID = ownPlayerID;
}

int NetworkViewIDAllocator::AssignBatch(int playerID)
{
    // A batch's number is its position in the owner list. Its last ID is computed in 64 bits so
    // that it cannot wrap: with 50 IDs a batch, 10737417 is the last number accepted.
    const uint64_t batch = m_BatchOwners.size();
    if (m_BatchSize <= 0 || (batch + 1) * uint64_t(m_BatchSize) - 1 > NetworkViewID::kMaxAllocatedID)
        return -1;
    int& owned = m_BatchesPerPlayer[playerID];
    if (owned >= m_MaxBatchesPerPlayer)
        return -1;
    ++owned;
    m_BatchOwners.push_back(playerID);
    return int(batch);
}

void NetworkViewIDAllocator::AddServerBatch(int batch)
{
    if (batch < 0 || m_BatchSize <= 0)
        return;
    const uint32_t first = uint32_t(batch) * uint32_t(m_BatchSize);
    if (batch == 0)
        m_AvailableRanges.push_back({1, uint32_t(m_BatchSize - 1)});
    else
        m_AvailableRanges.push_back({first, uint32_t(m_BatchSize)});
}

bool NetworkViewIDAllocator::AddBatch(int batch)
{
    if (batch < 0 || m_BatchSize <= 0 || (uint64_t(batch) + 1) * uint64_t(m_BatchSize) - 1 > NetworkViewID::kMaxAllocatedID)
        return false;
    m_OwnBatches.push_back(batch);
    m_AvailableRanges.push_back({uint32_t(batch) * uint32_t(m_BatchSize), uint32_t(m_BatchSize)});
    return true;
}

int NetworkViewIDAllocator::GetAvailableCount() const
{
    int available = 0;
    for (const Range& range : m_AvailableRanges)
        available += int(range.count);
    return available;
}

int NetworkViewIDAllocator::BatchesNeeded() const
{
    if (m_BatchSize <= 0)
        return 0;
    const int available = GetAvailableCount() + m_BatchSize * m_RequestedBatches;
    if (available >= m_MinimumAvailable)
        return 0;
    // Division rounded up: with a minimum of 100, 49 IDs available and batches of 50, (100 - 49 -
    // 1) / 50 + 1 gives 2.
    return (m_MinimumAvailable - available - 1) / m_BatchSize + 1;
}

NetworkViewID NetworkViewIDAllocator::TakeNextID()
{
    NetworkViewID id;
    if (m_AvailableRanges.empty())
        return id;
    Range& range = m_AvailableRanges.front();
    id.SetAllocated(range.first);
    ++range.first;
    // A range goes with its last ID, so the next call draws from the batch that came after it.
    if (--range.count == 0)
        m_AvailableRanges.erase(m_AvailableRanges.begin());
    return id;
}

int NetworkViewIDAllocator::GetOwner(const NetworkViewID& id) const
{
    if (id.IsScene())
        return m_ServerPlayerID;
    if (m_BatchSize <= 0)
        return -1;
    // With 50 IDs a batch, ID 120 falls in batch 2. A client knows only its own batches, so it
    // counts the others as the server's.
    const uint32_t batch = id.id / uint32_t(m_BatchSize);
    if (!m_OwnBatches.empty())
    {
        const bool mine = std::find(m_OwnBatches.begin(), m_OwnBatches.end(), int(batch)) != m_OwnBatches.end();
        return mine ? m_OwnPlayerID : m_ServerPlayerID;
    }
    if (batch >= m_BatchOwners.size())
        return -1;
    return m_BatchOwners[batch];
}
