#pragma once
// Keeps a web-data stream's decoded bytes in memory, in blocks of 102400 bytes that the
// persistent manager reads in place. Each piece the decompressor leaves in its window is
// copied into them with stores that go around the caches: the bytes are read much later,
// and a large stream written through the caches would first read every destination line
// from memory and push the decompressor's dictionary out. A file is listed once all of its
// bytes are decoded.
// Blocks are carved out of groups of up to 256 consecutive blocks, each one large block
// allocated when its first block is needed: a large stream's bytes then land in huge pages
// and cost a fraction of the page faults (and frees) of one allocation per block.
// Once a stream spans more than one group, a preparing thread owned by the decoder makes the
// next group and backs its pages while the current one fills, so the decoding thread writes
// into memory that takes no page faults. It works at most one group ahead (peak memory grows
// by at most one group) and is joined when the decoder is destroyed.

#include "Runtime/WebStream/WebStreamDecoder.h"
#include "Runtime/Threads/Thread.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class MemoryWebStreamDecoder : public WebStreamDecoder
{
public:
    static constexpr std::size_t kBlockSize = 102400;

    ~MemoryWebStreamDecoder() override;

    static constexpr std::size_t kBlocksPerGroup = 256;

    // total / 102400 + 1 block pointers once decoding has begun; a block is there once the
    // first of its bytes is decoded.
    std::uint8_t** GetBlocks() { return m_Blocks.empty() ? nullptr : m_Blocks.data(); }
    // Reads the directory again from the first block (it must lie within it), listing the
    // files whose bytes are all decoded.
    bool UpdateFileList() override;
    // Copies a listed file's bytes; false when the file is not listed.
    bool CopyFile(const std::string& name, std::string& bytes) const;

protected:
    void OnDecodedData(std::size_t count) override;
    bool AddFile(const std::string& name, std::int64_t offset, std::int64_t end) override;

private:
    // Makes the blocks of the group that holds block `index`, taking the prepared group when
    // it is that one; false when the memory is not there.
    bool AllocateGroup(std::size_t index);
    // Bytes of group `group`: the last one holds only the blocks left.
    std::size_t GroupBytes(std::size_t group) const;
    // Hands group `group` to the preparing thread, starting it on first use.
    void RequestPreparedGroup(std::size_t group);
    // Waits for the preparing thread to finish group `group` and takes it: null when another
    // group was asked for, or the memory was not there.
    std::uint8_t* TakePreparedGroup(std::size_t group);
    static void* PrepareThreadEntry(void* decoder);
    void PrepareThread();

    std::vector<std::uint8_t*> m_Blocks;
    std::vector<std::uint8_t*> m_Groups;

    // The group the preparing thread is asked for (kNoGroup: none), and what it made.
    static constexpr std::size_t kNoGroup = ~std::size_t(0);
    std::mutex m_PrepareLock;
    std::condition_variable m_PrepareSignal;
    std::size_t m_RequestedGroup = kNoGroup;
    std::size_t m_PreparedGroup = kNoGroup;
    std::uint8_t* m_Prepared = nullptr;
    std::size_t m_PreparedBytes = 0;
    bool m_Preparing = false;
    bool m_StopPreparing = false;
    // Set once the preparing thread runs; only the decoding thread starts it.
    bool m_PrepareThreadStarted = false;
    Thread m_PrepareThread;
};
