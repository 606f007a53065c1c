#pragma once
// Ogg Vorbis read through the file callbacks of a sound (a download still arriving),
// decoded push-style on libogg and libvorbis: bytes are pulled as the voice needs them,
// and when the file has no more yet the decoder answers "not ready" and the voice waits
// silent at its position until bytes come. The file's end ends the sound.

#include "Runtime/Audio/openal/PcmDecoder.h"

#include <memory>

struct AudioCreateSoundInfo;

// A decoder once the file opened and its Vorbis identification header arrived; else null
// with kAudioErrNotReady (too few bytes yet, the sound is made again later), or the
// callbacks' or the format's error in `result`.
std::unique_ptr<PcmDecoder> OpenVorbisStreamDecoder(const void* name, const AudioCreateSoundInfo& info, int* result);
