#pragma once
// Keeps a web-data stream's decoded bytes in memory, in blocks of 102400 bytes that the
// persistent manager reads in place. A file is listed once all of its bytes are decoded.

#include "Runtime/Network/WebStream/WebStreamDecoder.h"

#include <vector>

class MemoryWebStreamDecoder : public WebStreamDecoder
{
public:
    static constexpr std::size_t kBlockSize = 102400;

    ~MemoryWebStreamDecoder() override;

    // total / 102400 + 1 block pointers once decoding has begun; a block is allocated when
    // the first of its bytes is decoded.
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
    std::vector<std::uint8_t*> m_Blocks;
};
