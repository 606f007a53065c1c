#pragma once
// The input of the serialized clip fuzzer: a flag byte, then a clip's stored bytes.
// The flags choose the stored version (its tree is the layout that version wrote) and
// the byte order.

#include <cstdint>

enum AudioClipFuzzFlags : std::uint8_t
{
    // Low two bits: the stored version (0 and 3: the current layout, 1 and 2: old ones).
    kAudioClipFuzzVersionMask = 0x3,
    kAudioClipFuzzBigEndian = 0x4,
};

inline int AudioClipFuzzVersion(std::uint8_t flags)
{
    const int version = flags & kAudioClipFuzzVersionMask;
    return version == 0 ? 3 : version;
}
