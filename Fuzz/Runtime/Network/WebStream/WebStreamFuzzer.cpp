// A web-data stream fed in slices into memory, updated to its end, every listed file read
// back. The first input byte picks the slice size; the rest is the stream.
#include "Runtime/Network/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/Network/WebStream/WebStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t slice = std::size_t(data[0]) * 509 + 1;
    data += 1;
    size -= 1;
    WebStream* stream = new WebStream(std::make_unique<MemoryWebStreamDecoder>());
    stream->Retain();
    for (std::size_t at = 0; at < size; at += slice)
    {
        const std::size_t piece = size - at < slice ? size - at : slice;
        stream->FeedData(data + at, piece, at + piece == size);
        stream->Update();
    }
    if (size == 0)
        stream->FeedData(nullptr, 0, true);
    stream->Stop();
    auto& decoder = static_cast<MemoryWebStreamDecoder&>(stream->GetDecoder());
    for (const auto& file : decoder.GetFiles())
    {
        std::string bytes;
        if (!decoder.CopyFile(file.first, bytes) || std::int64_t(bytes.size()) != file.second.end - file.second.offset)
            std::abort();
    }
    // A stream that is ready has every needed entry decoded.
    if (stream->IsReady() && stream->GetEntriesComplete() < stream->GetHeader().entriesNeeded)
        std::abort();
    stream->Release();
    return 0;
}
