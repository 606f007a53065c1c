#pragma once
// Keeps a web-data stream's decoded bytes in memory, in blocks of 102400 bytes that the
// persistent manager reads in place. A file is listed once all of its bytes are decoded.
// Blocks are carved out of groups of up to 256 consecutive blocks, each one large block
// allocated when its first block is needed: a large stream's bytes then land in huge pages
// and cost a fraction of the page faults (and frees) of one allocation per block.

#include "Runtime/Network/WebStream/WebStreamDecoder.h"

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
    // Makes the blocks of the group that holds block `index`; false when the memory is not there.
    bool AllocateGroup(std::size_t index);

    std::vector<std::uint8_t*> m_Blocks;
    std::vector<std::uint8_t*> m_Groups;
};
