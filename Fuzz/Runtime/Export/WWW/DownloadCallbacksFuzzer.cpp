// A download's transfer callbacks fed what a server could send: header lines and body
// slices in any order, a web-data stream behind the body when it begins like one. The
// input is a list of records: a kind byte (even: a header line, odd: a body slice), a
// length byte, then that many bytes. The received bytes must be exactly the slices
// accepted, the buffer never smaller than them, and the download must end cleanly.

#include "Runtime/Export/WWW/WWWCurl.h"
#include "Runtime/WebStream/WebStream.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A request refused at creation starts no transfer: the callbacks are driven here alone.
    WWWCurl* download = new WWWCurl("http://127.0.0.1/fuzz", nullptr, 5, WWWHeaders(), false, 0);
    download->Retain();
    std::string accepted;
    for (std::size_t at = 0; at + 2 <= size;)
    {
        const std::uint8_t kind = data[at];
        // Lengths up to 255 × 64: bodies large enough to pass a chunk of the stream.
        const std::size_t length = std::min<std::size_t>(std::size_t(data[at + 1]) * (kind & 0x80 ? 64 : 1),
                                                         size - at - 2);
        const char* bytes = reinterpret_cast<const char*>(data + at + 2);
        at += 2 + length;
        if (kind % 2 == 0)
        {
            FUZZ_CHECK(download->HeaderCallback(bytes, 1, length) == length);
            continue;
        }
        const std::size_t taken = download->WriteCallback(bytes, 1, length);
        FUZZ_CHECK(taken == length || taken == 0);
        if (taken == length)
            accepted.append(bytes, length);
        download->LockData();
        FUZZ_CHECK(std::size_t(download->PeekSize()) == accepted.size());
        FUZZ_CHECK(download->GetCapacity() >= accepted.size());
        FUZZ_CHECK(accepted.empty() || std::memcmp(download->PeekData(), accepted.data(), accepted.size()) == 0);
        download->UnlockData();
        if (WebStream* stream = download->GetStream())
            stream->Update();
    }
    download->Release();
    FUZZ_CHECK(WWWCurl::GetLiveCount() == 0);
    return 0;
}
