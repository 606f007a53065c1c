/*
 * Serves the bytes a download has received so far as a file that the audio kit can open, read,
 * seek and close. Opening succeeds once an Ogg Vorbis header is there and allocates a
 * DownloadFile, which the later calls get back as their user data until closing deletes it. Reads
 * and seeks share its position, and a read copies under the download's data lock.
 */
#include "Runtime/Audio/AudioClipDownloadStream.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKit.h"
#include "Runtime/Export/WWW/WWW.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// What an open download file keeps: where the next read starts and the size it may reach.
struct DownloadFile
{
    WWW* download;
    unsigned position;
    unsigned estimatedSize;
};

// Holds the data lock for a scope, so every early return unlocks; a copy would unlock twice.
class DataLock
{
public:
    explicit DataLock(WWW& download) : m_Download(download) { m_Download.LockData(); }
    ~DataLock() { m_Download.UnlockData(); }
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

private:
    WWW& m_Download;
};
} // namespace

int AudioClipStreamOpen(const void* name, unsigned* fileSize, void** handle, void** userData)
{
    if (name == nullptr || fileSize == nullptr || handle == nullptr || userData == nullptr)
        return kAudioErrInvalidParam;
    WWW& download = *static_cast<WWW*>(const_cast<void*>(name));
    DataLock lock(download);
    const int received = download.PeekSize();
    // A negative size counts as zero, since the cast to std::size_t would make it huge.
    if (!IsOggVorbisHeader(download.PeekData(), std::size_t(std::max(received, 0)), nullptr))
        return kAudioErrNotReady;
    // A download that announced no length has progress 0: its size is unknown.
    const double progress = download.GetProgress();
    // The estimate is fixed at opening: 30000 bytes at progress 0.25 give 120000.
    unsigned estimated = std::numeric_limits<unsigned>::max();
    if (progress > 0.0)
        estimated = unsigned(std::min(double(received) / progress, double(std::numeric_limits<unsigned>::max())));
    *fileSize = estimated;
    *handle = &download;
    *userData = new DownloadFile{&download, 0, estimated};
    return kAudioOK;
}

int AudioClipStreamClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return kAudioErrInvalidParam;
    delete static_cast<DownloadFile*>(userData);
    return kAudioOK;
}

int AudioClipStreamRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData)
{
    if (handle == nullptr || userData == nullptr || bytesRead == nullptr)
        return kAudioErrInvalidParam;
    DownloadFile& file = *static_cast<DownloadFile*>(userData);
    *bytesRead = 0;
    // Done is read before the size: bytes that came meanwhile are read, never an early end.
    const bool done = file.download->IsDone();
    DataLock lock(*file.download);
    const unsigned received = unsigned(std::max(file.download->PeekSize(), 0));
    // A seek may have gone past the received bytes; without this test the unsigned subtraction
    // below would wrap.
    if (file.position > received)
        return kAudioErrNotReady;
    const unsigned count = std::min(received - file.position, size);
    if (count > 0)
        std::memcpy(buffer, file.download->PeekData() + file.position, count);
    file.position += count;
    *bytesRead = count;
    // With 10000 bytes received, a read of 4096 at 9000 copies 1000: end of file if done,
    // otherwise kAudioOK with a short count.
    if (count == size)
        return kAudioOK;
    if (done)
        return kAudioErrFileEOF;
    return count > 0 ? kAudioOK : kAudioErrNotReady;
}

int AudioClipStreamSeek(void* handle, unsigned position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kAudioErrInvalidParam;
    DownloadFile& file = *static_cast<DownloadFile*>(userData);
    if (position > file.estimatedSize)
        return kAudioErrFileCouldNotSeek;
    file.position = position;
    return kAudioOK;
}
