#pragma once
// Streams the web-data stream tests hold one reference to, fed whole or in slices.

#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>

inline const std::uint8_t* Bytes(const std::string& text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

inline std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

// A stream the test holds one reference to.
struct StreamDeleter
{
    void operator()(WebStream* stream) const { stream->Release(); }
};
typedef std::unique_ptr<WebStream, StreamDeleter> Stream;

// A started stream over the decoder (in memory when none is given).
inline Stream NewStream(std::unique_ptr<WebStreamDecoder> decoder = nullptr)
{
    if (decoder == nullptr)
        decoder = std::make_unique<MemoryWebStreamDecoder>();
    WebStream* stream = new WebStream(std::move(decoder));
    stream->Retain();
    return Stream(stream);
}

// Feeds the whole stream in slices of the given size, then waits for its decoding to end.
inline Stream Decode(const std::string& data, std::size_t slice = 0x20000,
                     std::unique_ptr<WebStreamDecoder> decoder = nullptr)
{
    Stream stream = NewStream(std::move(decoder));
    for (std::size_t at = 0; at < data.size(); at += slice)
    {
        const std::size_t piece = std::min(slice, data.size() - at);
        stream->FeedData(Bytes(data) + at, piece, at + piece == data.size());
    }
    if (data.empty())
        stream->FeedData(nullptr, 0, true);
    stream->Stop();
    return stream;
}

