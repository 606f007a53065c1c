#pragma once
// A web-data stream: the bytes a download receives, queued in chunks of 0x20000 bytes,
// decompressed on a thread of its own and advanced once a frame on the main thread, ready
// when the entries it needs are decoded. Reference counted under the streams' global lock.

#include "Runtime/Misc/Loading/AssetBundleStream.h"
#include "Runtime/WebStream/WebStreamHeader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class WebStreamDecoder;

// An asset bundle opened from the stream holds one reference to it, since its memory files
// read the decoded blocks in place.
class WebStream : public AssetBundleStream
{
public:
    static constexpr std::size_t kChunkSize = 0x20000;
    static constexpr std::size_t kChunkPoolSize = 4;

    // A started stream with reference count 0 whose decoder keeps the files; the caller retains it.
    explicit WebStream(std::unique_ptr<WebStreamDecoder> decoder);
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;

    void Retain();
    void Release() override;

    // The files decoded so far, in name order.
    std::vector<std::string> GetFileNames() const override;
    bool FilesLieInCache() const override;

    // Appends received bytes (the download's worker thread); `final` marks the last of them.
    void FeedData(const std::uint8_t* bytes, std::size_t count, bool final);
    // Advances entries complete and readiness (main thread).
    void Update();
    // Waits for the decoding thread to end, then updates once.
    void Stop();
    void SetThreadPriority(int priority) { m_Thread.SetPriority(priority); }

    // Ends the decoding thread without waiting for more bytes; the stream fails if unfinished.
    void Abort();
    // Quitting: aborts every live stream.
    static void AbortAll();
    // Updates every live stream; once a frame, from the player loop.
    static void UpdateAll();
    // Frees the spare chunk buffers; at shutdown.
    static void FreeChunkPool();
    static std::size_t GetLiveCount();
    // Streams made and not yet destroyed, live or not.
    static std::size_t GetExistingCount();
    static std::size_t GetPooledChunkCount();

    bool IsReady() const { return m_Ready.load(); }
    bool IsFinished() const { return m_DecodingFinished.load() || HasError(); }
    bool HasError() const { return m_HasError.load(); }
    std::string GetError() const;
    int GetEntriesComplete() const { return m_EntriesComplete.load(); }
    const WebFileHeader& GetHeader() const { return m_Header; }
    WebStreamDecoder& GetDecoder() { return *m_Decoder; }
    std::int32_t GetAssetBundle() const { return m_AssetBundle; }
    void SetAssetBundle(std::int32_t instanceID) { m_AssetBundle = instanceID; }

private:
    struct Chunk
    {
        std::atomic<std::size_t> used{0};
        std::uint8_t* bytes = nullptr;
    };

    ~WebStream() override;
    static void* DecodeThreadEntry(void* stream);
    void DecodeThread();
    void DecodeChunk(const Chunk& chunk);
    void SetError(const std::string& text);
    void Wake();
    void LeaveLiveList();
    // The entries, in order, whose end the decoded position has reached.
    int EntriesCompleteAt(std::int64_t position) const;

    std::atomic<int> m_EntriesComplete{0};
    int m_ReferenceCount = 0;
    std::atomic<std::int64_t> m_BytesConsumed{0};
    std::int32_t m_AssetBundle = 0;
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_HeaderParsed{false};
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_AllDataFed{false};
    std::atomic<bool> m_DecodingFinished{false};
    std::atomic<bool> m_HasError{false};
    mutable std::mutex m_ErrorLock;
    std::string m_Error;
    WebFileHeader m_Header;
    Thread m_Thread;
    bool m_Live = false;
    std::unique_ptr<WebStreamDecoder> m_Decoder;
    std::list<std::unique_ptr<Chunk>> m_Chunks;
    Mutex m_QueueLock;
    // Ends the decoding thread's pause early when bytes arrive or the stream goes away.
    std::mutex m_WakeLock;
    std::condition_variable m_WakeSignal;
    bool m_WakeRequested = false;
};
