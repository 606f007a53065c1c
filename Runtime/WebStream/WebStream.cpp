/*
 * Received bytes are copied into fixed-size chunks by the feeding thread, then taken off the queue
 * by a decoding thread, which parses the header from the first chunk and hands the rest to the
 * decoder. The decoded position links that thread to Update, which compares it with the end of
 * each header entry to decide readiness. The first error is kept and ends the decoding. Streams
 * stay on a global list, through which UpdateAll and AbortAll reach them, until their entries are
 * complete or they are destroyed. The decoding thread ends only after a final feed, an error or a
 * stop request.
 */
#include "Runtime/WebStream/WebStream.h"

#include "Runtime/WebStream/WebStreamDecoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
// The live streams and every stream's reference count share one lock.
struct LiveStreams
{
    // Taken a second time on the same thread when Release deletes a stream or UpdateAll lets one
    // leave the list, so this Mutex must allow nested locking.
    Mutex lock;
    std::list<WebStream*> streams;
};

LiveStreams& GetLiveStreams()
{
    static LiveStreams live;
    return live;
}

struct ChunkPool
{
    std::mutex lock;
    std::vector<std::uint8_t*> spare;

    ~ChunkPool()
    {
        for (std::uint8_t* buffer : spare)
            std::free(buffer);
    }
};

ChunkPool& GetChunkPool()
{
    static ChunkPool pool;
    return pool;
}

std::uint8_t* TakeChunkBuffer()
{
    ChunkPool& pool = GetChunkPool();
    {
        std::lock_guard<std::mutex> lock(pool.lock);
        if (!pool.spare.empty())
        {
            std::uint8_t* buffer = pool.spare.back();
            pool.spare.pop_back();
            return buffer;
        }
    }
    // Allocates outside the pool's lock. The result may be null, which FeedData turns into a
    // stream error.
    return static_cast<std::uint8_t*>(std::malloc(WebStream::kChunkSize));
}

void ReturnChunkBuffer(std::uint8_t* buffer)
{
    if (buffer == nullptr)
        return;
    ChunkPool& pool = GetChunkPool();
    {
        std::lock_guard<std::mutex> lock(pool.lock);
        // Four spare buffers of 131072 bytes keep at most 524288 bytes; a fifth goes back to the
        // heap.
        if (pool.spare.size() < WebStream::kChunkPoolSize)
        {
            pool.spare.push_back(buffer);
            return;
        }
    }
    std::free(buffer);
}

// In seconds, the unit of a plain duration<double>.
constexpr double kDecodePause = 0.05;
// Streams made and not yet destroyed.
std::atomic<std::size_t> gExistingStreams{0};
} // namespace

WebStream::WebStream(std::unique_ptr<WebStreamDecoder> decoder) : m_Decoder(std::move(decoder))
{
    gExistingStreams.fetch_add(1);
    LiveStreams& live = GetLiveStreams();
    {
        Mutex::AutoLock lock(live.lock);
        live.streams.push_back(this);
        m_Live = true;
    }
    // Started in the body, not in the initializer list, because m_Thread is declared before the
    // decoder, the queue and the wake members its function uses.
    m_Thread.Run(&WebStream::DecodeThreadEntry, this);
}

WebStream::~WebStream()
{
    // The thread must have ended before the decoder is destroyed and the queued buffers are
    // returned, since it uses both. The wake spares the wait for the rest of a pause.
    m_Stopping.store(true);
    Wake();
    m_Thread.WaitForExit();
    m_Decoder.reset();
    for (std::unique_ptr<Chunk>& chunk : m_Chunks)
        ReturnChunkBuffer(chunk->bytes);
    LeaveLiveList();
    gExistingStreams.fetch_sub(1);
}

void WebStream::Retain()
{
    Mutex::AutoLock lock(GetLiveStreams().lock);
    ++m_ReferenceCount;
}

void WebStream::Release()
{
    LiveStreams& live = GetLiveStreams();
    // The lock belongs to the static list, not to the stream, so it can still be released after
    // the stream is deleted. The destructor waits for the decoding thread while this lock is held,
    // so that thread must never take it.
    Mutex::AutoLock lock(live.lock);
    if (--m_ReferenceCount == 0)
        delete this;
}

void WebStream::LeaveLiveList()
{
    LiveStreams& live = GetLiveStreams();
    Mutex::AutoLock lock(live.lock);
    // Makes a second call do nothing, as when the destructor runs after Update has already taken
    // the stream off.
    if (m_Live)
    {
        live.streams.remove(this);
        m_Live = false;
    }
}

std::size_t WebStream::GetLiveCount()
{
    LiveStreams& live = GetLiveStreams();
    Mutex::AutoLock lock(live.lock);
    return live.streams.size();
}

std::size_t WebStream::GetExistingCount()
{
    return gExistingStreams.load();
}

std::vector<std::string> WebStream::GetFileNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, file] : m_Decoder->GetFiles())
    {
        (void)file;
        names.push_back(name);
    }
    return names;
}

bool WebStream::FilesLieInCache() const
{
    return m_Decoder->WritesToCache();
}

std::size_t WebStream::GetPooledChunkCount()
{
    ChunkPool& pool = GetChunkPool();
    std::lock_guard<std::mutex> lock(pool.lock);
    return pool.spare.size();
}

void WebStream::FreeChunkPool()
{
    ChunkPool& pool = GetChunkPool();
    std::lock_guard<std::mutex> lock(pool.lock);
    for (std::uint8_t* buffer : pool.spare)
        std::free(buffer);
    pool.spare.clear();
}

void WebStream::SetError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    // The flag is set after the text, so a caller that sees HasError finds the text in place.
    if (m_Error.empty())
        m_Error = text;
    m_HasError.store(true);
}

std::string WebStream::GetError() const
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    return m_Error;
}

void WebStream::Wake()
{
    std::lock_guard<std::mutex> lock(m_WakeLock);
    // Remembers a wake that comes while the decoding thread is busy. A notification alone would be
    // lost then, and the thread would sleep its full pause.
    m_WakeRequested = true;
    m_WakeSignal.notify_one();
}

void WebStream::FeedData(const std::uint8_t* bytes, std::size_t count, bool final)
{
    // A partly filled last chunk is topped up before a new one is made. Into an empty queue,
    // 300000 bytes become chunks of 131072, 131072 and 37856 bytes.
    while (count > 0)
    {
        Chunk* last = nullptr;
        {
            Mutex::AutoLock lock(m_QueueLock);
            if (m_Chunks.empty() || m_Chunks.back()->used.load() == kChunkSize)
            {
                std::unique_ptr<Chunk> chunk = std::make_unique<Chunk>();
                chunk->bytes = TakeChunkBuffer();
                if (chunk->bytes == nullptr)
                {
                    // The rest of the feed is dropped and the data is never marked as all fed; the
                    // decoding thread ends because of the error instead.
                    SetError(kWebStreamErrorDecompression);
                    return;
                }
                m_Chunks.push_back(std::move(chunk));
            }
            last = m_Chunks.back().get();
        }
        // Only this thread appends; the decoder reads a chunk once it is full or all is fed.
        const std::size_t used = last->used.load();
        const std::size_t piece = std::min(count, kChunkSize - used);
        std::copy(bytes, bytes + piece, last->bytes + used);
        // Stored after the copy, so a decoding thread that reads a full count finds the bytes
        // already written.
        last->used.store(used + piece);
        bytes += piece;
        count -= piece;
        // A full chunk can be decoded now, while a large feed goes on filling the next ones.
        if (used + piece == kChunkSize && count > 0)
            Wake();
    }
    // Set only once the last bytes are queued: from then on the decoding thread also takes partly
    // filled chunks, and one still being filled would be cut short.
    if (final)
        m_AllDataFed.store(true);
    Wake();
}

void* WebStream::DecodeThreadEntry(void* stream)
{
    static_cast<WebStream*>(stream)->DecodeThread();
    return nullptr;
}

void WebStream::DecodeChunk(const Chunk& chunk)
{
    const std::size_t used = chunk.used.load();
    std::size_t from = 0;
    if (!m_HeaderParsed.load())
    {
        // The whole header, and the body's start, must lie within the first chunk.
        if (ParseWebStreamHeader(m_Header, chunk.bytes, chunk.bytes + used) != kWebStreamHeaderParsed ||
            m_Header.headerSize < m_Header.parsedLength || m_Header.headerSize > used)
        {
            SetError(kWebStreamErrorParseHeader);
            m_Stopping.store(true);
            return;
        }
        m_HeaderParsed.store(true);
        // The body starts at the header size, not where parsing stopped: with 41 bytes parsed and
        // a header size of 64, the 23 bytes between are skipped.
        from = m_Header.headerSize;
    }
    m_Decoder->Feed(chunk.bytes + from, used - from);
    if (m_Decoder->HasError())
        SetError(m_Decoder->GetError());
    m_BytesConsumed.fetch_add(std::int64_t(used - from));
}

void WebStream::DecodeThread()
{
    while (!m_Stopping.load())
    {
        // Read once a round, before the queue is looked at. When it is true every chunk is already
        // queued, so an empty queue below means the end of the data; a feed that finishes later in
        // the round is seen in the next one.
        const bool allFed = m_AllDataFed.load();
        for (;;)
        {
            std::unique_ptr<Chunk> chunk;
            {
                Mutex::AutoLock lock(m_QueueLock);
                if (m_Chunks.empty() || (m_Chunks.front()->used.load() != kChunkSize && !allFed))
                    break;
                chunk = std::move(m_Chunks.front());
                m_Chunks.pop_front();
            }
            // After an error the chunks are still taken, but only to give their buffers back.
            if (!HasError())
                DecodeChunk(*chunk);
            ReturnChunkBuffer(chunk->bytes);
            if (m_Stopping.load())
                break;
        }
        bool queueEmpty = false;
        {
            Mutex::AutoLock lock(m_QueueLock);
            queueEmpty = m_Chunks.empty();
        }
        if ((allFed && queueEmpty) || HasError())
        {
            if (!HasError())
            {
                // Entries needed that the whole data does not reach fail the stream before
                // the decoder finishes (the cache writer would otherwise move its entry in).
                if (m_HeaderParsed.load() && m_Decoder->HasStarted() &&
                    m_Decoder->GetPosition() == m_Decoder->GetTotal() &&
                    (m_Header.entries.empty() || EntriesCompleteAt(m_Decoder->GetTotal()) >= m_Header.entriesNeeded))
                {
                    m_Decoder->Finish();
                    if (m_Decoder->HasError())
                        SetError(m_Decoder->GetError());
                }
                else
                {
                    SetError(kWebStreamErrorBadLength);
                }
            }
            // Set after the checks above, so a thread that sees decoding finished also finds any
            // error they raised.
            m_DecodingFinished.store(true);
            return;
        }
        // A pause that new bytes or the stream's end cut short.
        std::unique_lock<std::mutex> lock(m_WakeLock);
        m_WakeSignal.wait_for(lock, std::chrono::duration<double>(kDecodePause),
                              [this] { return m_WakeRequested || m_Stopping.load(); });
        m_WakeRequested = false;
    }
}

int WebStream::EntriesCompleteAt(std::int64_t position) const
{
    // Counting stops at the first entry not reached: ends of 100, 250 and 400 give 2 at position
    // 250 and 1 at position 249.
    int complete = 0;
    while (std::size_t(complete) < m_Header.entries.size() &&
           position >= m_Header.entries[std::size_t(complete)].second)
        ++complete;
    return complete;
}

void WebStream::Update()
{
    // The decoding thread writes the header until it marks it parsed: read nothing of it before.
    if (HasError() || !m_HeaderParsed.load())
        return;
    const int entryCount = int(m_Header.entries.size());
    // A stream of no entries needs none: ready as soon as its header is read.
    if (entryCount == 0)
    {
        m_Ready.store(true);
        LeaveLiveList();
        return;
    }
    const int before = m_EntriesComplete.load();
    if (before >= entryCount)
        return;
    const int complete = EntriesCompleteAt(m_Decoder->GetPosition());
    if (complete == before)
    {
        // Entries the finished data never reaches fail the stream rather than wait forever.
        if (m_DecodingFinished.load() && complete < m_Header.entriesNeeded)
            SetError(kWebStreamErrorBadLength);
        return;
    }
    m_EntriesComplete.store(complete);
    // The file list is brought up to date before readiness is stored, so a caller that sees the
    // stream become ready finds the files listed.
    if (!m_Decoder->UpdateFileList())
    {
        SetError(m_Decoder->GetError());
        return;
    }
    m_Ready.store(complete >= m_Header.entriesNeeded);
    if (complete == entryCount)
        LeaveLiveList();
}

void WebStream::Stop()
{
    // Blocks until the thread ends by itself, so the final feed must have come or the stream have
    // failed. The update afterwards counts entries completed since the last frame.
    m_Thread.WaitForExit();
    Update();
}

void WebStream::Abort()
{
    m_Stopping.store(true);
    Wake();
    m_Thread.WaitForExit();
    // A stream whose decoding ended before the abort keeps its result.
    if (!m_DecodingFinished.load())
        SetError(kWebStreamErrorBadLength);
}

void WebStream::AbortAll()
{
    LiveStreams& live = GetLiveStreams();
    Mutex::AutoLock lock(live.lock);
    // Abort does not change the list, so a plain loop will do here. Each stream's thread is waited
    // for in turn with the list locked.
    for (WebStream* stream : live.streams)
        stream->Abort();
}

void WebStream::UpdateAll()
{
    LiveStreams& live = GetLiveStreams();
    Mutex::AutoLock lock(live.lock);
    for (auto it = live.streams.begin(); it != live.streams.end();)
    {
        // An update may take its stream off the list.
        WebStream* stream = *it++;
        stream->Update();
    }
}
