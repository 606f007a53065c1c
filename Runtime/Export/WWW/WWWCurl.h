#pragma once
// The download itself: one libcurl transfer on a worker thread of its own. The worker holds
// a reference of its own until its last act, so the download outlives every callback; the
// last other release, like Cancel, only asks the transfer to stop.

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "PlatformDependent/Win/LargeBlockPrefaulter.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/WebStream/WebStreamHeader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WWWCurl : public WWW
{
public:
    WWWCurl(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cacheFlag,
            int version);

    void Retain() override;
    void Release() override;
    const std::uint8_t* GetData() override;
    int GetSize() override;
    const std::uint8_t* PeekData() override { return m_Buffer.Data(); }
    int PeekSize() override { return m_Size.load(); }
    double GetTimeRemaining() override { return m_TimeRemaining.load(); }
    void LockData() override { m_DataLock.Lock(); }
    void UnlockData() override { m_DataLock.Unlock(); }
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override { return m_Progress.load(); }
    float GetUploadProgress() override { return m_UploadProgress.load(); }
    std::string GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    bool CheckDataAccess() override;
    void WaitUntilDone() override;
    int GetKind() override { return 0; }
    void SetThreadPriority(int priority) override;

    // The size the data buffer was last grown to (under LockData): the announced length, or
    // by doubling (the memory behind it may be rounded up).
    std::uint32_t GetCapacity() const { return m_Capacity; }
    int GetTransferResult() const { return m_TransferResult.load(); }
    // The web-data stream as other threads may read it while the worker runs; null until
    // the data is found to be one.
    WebStream* GetPublishedStream() const { return m_StreamPublished.load(); }
    // Downloads not yet deleted, in this process.
    static int GetLiveCount();
    // Quitting: aborts every running transfer, waits for the workers and stops the streams'
    // decoding; downloads that only their workers held are deleted.
    static void AbortAll();

    // The transfer's callbacks, public for the transport's C entry points.
    std::size_t WriteCallback(const char* bytes, std::size_t size, std::size_t count);
    std::size_t HeaderCallback(const char* line, std::size_t size, std::size_t count);
    std::size_t ReadCallback(char* buffer, std::size_t size, std::size_t count);
    int ProgressCallback(double totalDownload, double downloaded, double totalUpload, double uploaded);

private:
    ~WWWCurl() override;
    // Retains unless the count already reached 0.
    bool TryRetain();

    void StartDownload(const void* postData, int postLength, const WWWHeaders& headers);
    void Refuse(const char* text);
    void DownloadThread();
    int PerformTransfer();
    bool AppendData(const char* bytes, std::size_t count);
    // Grows the data buffer to `capacity` bytes at least, keeping its bytes.
    bool Reserve(std::uint64_t capacity);
    // Grows the buffer of a body that passed its capacity (by doubling), with its pages
    // backed ahead of the writes from then on.
    bool Grow(std::uint64_t capacity);
    void FeedStream(bool final);
    void RequestAbort();
    void ReleaseWorkerReference();
    // Keeps the first text the worker fails a transfer with, to replace the transport's.
    void SetWorkerError(const char* text);
    void SetError(const std::string& text);

    std::uint32_t m_Capacity = 0;
    Mutex m_DataLock;
    std::atomic<std::int32_t> m_Size{0};
    GrowingLargeBlock m_Buffer;
    // Once the buffer is a mapping (from 2 MiB), its pages are backed by a helper thread
    // ahead of the transfer's writes, so that the worker, which also decrypts and copies,
    // does not stop for page faults: up to an announced length, else at most 32 MiB past the
    // writes. Stopped before the buffer may move and when the transfer ends.
    LargeBlockPrefaulter m_Prefaulter;

    // The error text has one writer at a time: Cancel, creation or the worker's end.
    std::mutex m_ErrorLock;
    std::string m_Error;
    std::string m_WorkerError;

    std::atomic<bool> m_AbortRequested{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<double> m_TimeRemaining;
    double m_StartTime = 0.0;

    std::vector<std::uint8_t> m_PostData;
    bool m_HasPostData = false;
    std::int32_t m_PostSize = -1;
    std::int32_t m_PostPosition = 0;
    WWWHeaders m_Headers;

    // A plain system thread: its last act may end the download that holds it.
    std::thread m_Worker;
    std::atomic<bool> m_Running{false};
    std::atomic<ThreadID> m_WorkerThreadID{0};
    // The transfer's wake-up handle while it runs, so that an abort ends its wait at once.
    std::mutex m_WakeLock;
    void* m_Multi = nullptr;

    std::string m_Url;
    std::atomic<std::int32_t> m_TransferResult{0};

    Mutex m_ReferenceLock;
    std::int32_t m_ReferenceCount = 0;
    bool m_WorkerHoldsReference = false;

    WebFileHeader m_StreamHeader;
    // The stream as other threads read it: set once by the worker.
    std::atomic<WebStream*> m_StreamPublished{nullptr};
};
