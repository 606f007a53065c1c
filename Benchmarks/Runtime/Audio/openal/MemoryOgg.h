#pragma once

// An Ogg file held in memory, read by vorbisfile through the callbacks below, so that a
// benchmark measures decoding rather than file reads.

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

struct MemoryOgg
{
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::size_t position = 0;
};

inline std::size_t ReadMemoryOgg(void* out, std::size_t size, std::size_t count, void* source)
{
    auto* file = static_cast<MemoryOgg*>(source);
    const std::size_t take = std::min(size * count, file->bytes->size() - file->position);
    std::memcpy(out, file->bytes->data() + file->position, take);
    file->position += take;
    return size != 0 ? take / size : 0;
}

inline int SeekMemoryOgg(void* source, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<MemoryOgg*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(file->position)
                                                  : static_cast<ogg_int64_t>(file->bytes->size());
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(file->bytes->size()))
        return -1;
    file->position = static_cast<std::size_t>(target);
    return 0;
}

inline long TellMemoryOgg(void* source)
{
    return static_cast<long>(static_cast<MemoryOgg*>(source)->position);
}

// The callbacks that read a MemoryOgg; vorbisfile does not close it.
inline ov_callbacks MemoryOggCallbacks()
{
    return {&ReadMemoryOgg, &SeekMemoryOgg, nullptr, &TellMemoryOgg};
}
