// Plays mutated Ogg movies from a download that grows while the movie plays: the first
// input byte picks how many bytes arrive per update, the rest is the movie. The buffer
// is reallocated at every arrival (as a download's moves while it grows), so a pointer
// kept across updates is caught; the movie must keep playing while bytes are missing and
// may end only once the download is done.

#include "Fuzz/Runtime/Video/MovieFuzzClock.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int kMaxUpdates = 300;

// The received bytes of a download that arrive when the target says so.
class GrowingDownload : public WWW
{
public:
    GrowingDownload(const std::uint8_t* data, std::size_t size) : WWW(false, 0), m_All(data, data + size) {}

    void Arrive(std::size_t count)
    {
        const std::size_t size = std::min(m_All.size(), m_Received.size() + count);
        // A new buffer each time, the old one freed: the data moves as it grows.
        m_Received = std::vector<std::uint8_t>(m_All.begin(), m_All.begin() + std::ptrdiff_t(size));
    }

    void Retain() override { ++m_References; }
    void Release() override
    {
        if (--m_References == 0)
            delete this;
    }
    const std::uint8_t* GetData() override { return m_Received.data(); }
    int GetSize() override { return int(m_Received.size()); }
    const std::uint8_t* PeekData() override { return m_Received.data(); }
    int PeekSize() override { return int(m_Received.size()); }
    double GetTimeRemaining() override { return IsDone() ? 0.0 : 1.0; }
    void LockData() override { FUZZ_CHECK(!m_Locked); m_Locked = true; }
    void UnlockData() override { FUZZ_CHECK(m_Locked); m_Locked = false; }
    void Cancel() override {}
    bool IsDone() override { return m_Received.size() == m_All.size(); }
    float GetProgress() override { return m_All.empty() ? 1.0f : float(m_Received.size()) / float(m_All.size()); }
    float GetUploadProgress() override { return 1.0f; }
    std::string GetError() override { return std::string(); }
    const char* GetUrl() override { return "http://127.0.0.1/movie.ogv"; }
    bool CheckDataAccess() override { return IsDone(); }
    void WaitUntilDone() override { Arrive(m_All.size()); }
    int GetKind() override { return 0; }

private:
    ~GrowingDownload() override = default;

    std::vector<std::uint8_t> m_All;
    std::vector<std::uint8_t> m_Received;
    int m_References = 0;
    bool m_Locked = false;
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
    const std::size_t slice = std::size_t(data[0]) * 257 + 1;
    auto* download = new GrowingDownload(data + 1, size - 1);
    download->Retain();
    auto* movie = static_cast<MovieTexture*>(
        CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    movie->SetStreamSource(download);
    MovieFuzzSeconds() = 0.0;
    for (int update = 0; update < kMaxUpdates; ++update)
    {
        download->Arrive(slice);
        MovieFuzzSeconds() += 1.0 / 30.0;
        if (!movie->IsPlaying())
        {
            // Not loaded yet, or ended: an end before the download is done is a fault.
            FUZZ_CHECK(!movie->GetPlayback().IsLoaded() || download->IsDone());
            if (download->IsDone() && movie->GetPlayback().IsLoaded())
                break;
            movie->Play();
            continue;
        }
        movie->IsReadyToPlay();
        movie->UpdateVideoFrame();
    }
    if (const std::uint8_t* pixels = movie->GetImageBuffer())
    {
        const std::size_t count = static_cast<std::size_t>(movie->GetBufferWidth()) * movie->GetBufferHeight();
        for (std::size_t i = 0; i < count; ++i)
            FUZZ_CHECK(pixels[i * 4] == 255);
    }
    if (AudioClip* clip = movie->GetAudioClip())
        DestroySingleObject(clip);
    DeleteObjectWithAllocator(movie);
    download->Release();
    return 0;
}
