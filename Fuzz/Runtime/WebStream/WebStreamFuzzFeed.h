#pragma once
// The web-data stream fuzzers' input: the first byte picks the slice size, the rest is the
// stream, fed in those slices with an update after each, then decoded to its end.

#include "Runtime/WebStream/WebStream.h"
#include "Runtime/WebStream/WebStreamDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// A stream the caller holds one reference to, decoding finished; null for an empty input.
inline WebStream* FeedFuzzedStream(const std::uint8_t* data, std::size_t size, std::unique_ptr<WebStreamDecoder> decoder)
{
    if (size < 1)
        return nullptr;
    const std::size_t slice = std::size_t(data[0]) * 509 + 1;
    data += 1;
    size -= 1;
    WebStream* stream = new WebStream(std::move(decoder));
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
    return stream;
}
