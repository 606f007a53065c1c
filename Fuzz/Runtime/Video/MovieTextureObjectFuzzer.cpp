// Reads mutated stored movie textures through the fast or the converting reader in either
// byte order (a flag byte, then the object's bytes), awakes them (reading the movie's
// headers, making the video memory on the null device) and plays a few frames. What was
// read must write back and read back the same. Nothing may crash, leak or read outside
// its buffers.

#include "Fuzz/Runtime/Video/MovieFuzzClock.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <cstdint>
#include <vector>

namespace
{
enum Flags : std::uint8_t
{
    kBigEndian = 0x1,
    kSafeReader = 0x2,
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartNullDeviceFuzzing();
    InstallMovieFuzzClock();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool bigEndian = (data[0] & kBigEndian) != 0;
    const bool safe = (data[0] & kSafeReader) != 0;
    FuzzObjectHandle handle(MovieTexture::kClassID);
    auto& movie = static_cast<MovieTexture&>(*handle.object);
    ReadFuzzedObject(std::vector<std::uint8_t>(data + 1, data + size), MovieTexture::kClassID, bigEndian, safe, movie);

    // What was read writes back and reads back the same.
    const std::vector<std::uint8_t> written = WriteFuzzedObject(movie);
    FuzzObjectHandle again(MovieTexture::kClassID);
    ReadFuzzedObject(written, MovieTexture::kClassID, false, false, *again.object);
    FUZZ_CHECK(WriteFuzzedObject(*again.object) == written);

    movie.AwakeAfterLoad(AwakeMode::FromFile);
    MovieFuzzSeconds() = 0.0;
    movie.Play();
    for (int update = 0; update < 30 && movie.IsPlaying(); ++update)
    {
        MovieFuzzSeconds() += 0.05;
        movie.UpdateVideoFrame();
    }
    movie.Stop();
    return 0;
}
