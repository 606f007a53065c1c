// Plays mutated Ogg movies: the headers are read, the video memory made on the null
// device, then the movie is updated on a clock stepped by a frame of 30 per second until
// it stops or a bound of updates. The converted pixels never touch the alpha byte, and
// nothing may crash, leak, read outside its buffers or spin.

#include "Fuzz/Runtime/Video/MovieFuzzClock.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr int kMaxUpdates = 200;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartNullDeviceFuzzing();
    InstallMovieFuzzClock();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto* movie = static_cast<MovieTexture*>(
        CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    // A copy of exactly the input, so reads past it are caught.
    movie->SetSerializedFields(std::vector<std::uint8_t>(data, data + size), size % 2 == 1, PPtr<AudioClip>());
    MovieFuzzSeconds() = 0.0;
    movie->Play();
    for (int update = 0; update < kMaxUpdates && movie->IsPlaying(); ++update)
    {
        MovieFuzzSeconds() += 1.0 / 30.0;
        movie->UpdateVideoFrame();
    }
    if (const std::uint8_t* pixels = movie->GetImageBuffer())
    {
        const std::size_t count = static_cast<std::size_t>(movie->GetBufferWidth()) * movie->GetBufferHeight();
        for (std::size_t i = 0; i < count; ++i)
            FUZZ_CHECK(pixels[i * 4] == 255);
    }
    movie->Stop();
    DeleteObjectWithAllocator(movie);
    return 0;
}
