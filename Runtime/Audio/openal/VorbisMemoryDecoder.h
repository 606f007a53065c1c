#pragma once
// Ogg Vorbis in memory decoded packet by packet on libogg and libvorbis, for the files most
// sounds are: one logical stream starting at sample 0. Streamed sounds make one decoder
// per playing voice, so what does not depend on the voice is done once: the header setup
// (codebooks unpacked into their decode tables) is shared between decoders of the same
// header bytes through a cache, opening reads only the first and last pages, and
// rewinding to the start (a loop) restarts the decoder in place. Seeks elsewhere go
// through vorbisfile over the same bytes.

#include "Runtime/Audio/openal/PcmDecoder.h"

#include <memory>
#include <mutex>
#include <vector>

struct VorbisSetup;

// Header setups shared by the decoders of one kit; each lives while a decoder uses it.
class VorbisSetupCache
{
public:
    // The setup whose header bytes are `headers` (made and kept if new), or null when the
    // headers are not valid Vorbis headers.
    std::shared_ptr<const VorbisSetup> Find(const unsigned char* headers, std::size_t size);

private:
    std::mutex m_Lock;
    std::vector<std::weak_ptr<const VorbisSetup>> m_Setups;
};

// A decoder over the bytes (kept alive by the caller), or null when they are not a single
// Vorbis stream starting at sample 0 (chained or damaged files, or other streams): those
// are left to vorbisfile.
std::unique_ptr<PcmDecoder> OpenVorbisMemoryDecoder(const unsigned char* data, std::size_t size,
                                                    VorbisSetupCache& cache);
