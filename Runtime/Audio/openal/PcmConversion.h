#pragma once
// Sample format conversion for decoders that produce float samples.

#include <cstdint>

// Converts planar float samples (full scale ±1) to interleaved 16-bit ones, rounding to
// nearest and saturating as vorbisfile's own conversion does (NaN gives -32768).
void InterleaveToPcm16(const float* const* planes, int channels, long frames, std::int16_t* out);
