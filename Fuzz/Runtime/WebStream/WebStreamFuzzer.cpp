// A web-data stream fed in slices into memory, updated to its end, every listed file read
// back. The first input byte picks the slice size; the rest is the stream.
#include "Fuzz/Runtime/WebStream/WebStreamFuzzFeed.h"
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WebStream* stream = FeedFuzzedStream(data, size, std::make_unique<MemoryWebStreamDecoder>());
    if (stream == nullptr)
        return 0;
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
