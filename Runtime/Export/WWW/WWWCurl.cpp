#include "Runtime/Export/WWW/WWWCurl.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "PlatformDependent/Win/OnDemandLibrary.h"
#include "PlatformDependent/Win/TimeSinceStartup.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/WebStream/CachingWebStreamDecoder.h"
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <curl/curl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace
{
constexpr std::uint64_t kLargestDownload = std::uint64_t(std::numeric_limits<std::int32_t>::max());
constexpr long kMaximumRedirects = 30;
// The transport's receive buffer: its largest. Each read from the connection takes up to
// this much, so a fast body costs a few hundred reads a second instead of thousands with the
// 16 KiB default (the curl tool asks for 100 KiB for the same reason). The write callback
// still comes for every 16 KiB: the transport hands a read on in pieces of at most that.
constexpr long kReceiveBufferSize = 512 * 1024;
// The address space a body's buffer takes once it is a mapping: room for the largest body,
// so that it grows in place to its end and never moves under the helper that backs its
// pages (no memory is committed for it: only the pages written and backed ahead are used).
constexpr std::size_t kBufferReserve = GrowingLargeBlock::kLargest;
// How far ahead of the writes a body without a length is backed at most: what it may hold
// beyond its bytes until the transfer ends (the rest is then given back).
constexpr std::size_t kPrefaultAhead = std::size_t(32) << 20;
// Error texts are at most 255 characters, as the transport's own.
constexpr std::size_t kLongestErrorText = 255;

const char kTextTooLarge[] = "The download is larger than 2147483647 bytes.";
const char kTextOutOfMemory[] = "Out of memory while receiving the download.";
const char kTextBadHeader[] = "Error when creating request. A header name must not be empty or hold \":\", and no "
                              "header name or value may hold a line break or a zero byte.";
const char kTextCancelled[] = "WWW request was cancelled";
const char kTextNoTransport[] = "The transfer library could not be loaded.";

// Every download not yet deleted, so that quitting can stop them all.
struct LiveDownloads
{
    std::mutex lock;
    std::set<WWWCurl*> downloads;
};

LiveDownloads& GetLiveDownloads()
{
    static LiveDownloads live;
    return live;
}

// The transport's functions the downloads call, by their names in the library.
#define QUARN_CURL_FUNCTIONS(X)                                                                                  \
    X(globalInit, curl_global_init)                                                                            \
    X(easyInit, curl_easy_init)                                                                                \
    X(easySetopt, curl_easy_setopt)                                                                            \
    X(easyCleanup, curl_easy_cleanup)                                                                          \
    X(easyStrerror, curl_easy_strerror)                                                                        \
    X(slistAppend, curl_slist_append)                                                                          \
    X(slistFreeAll, curl_slist_free_all)                                                                       \
    X(multiInit, curl_multi_init)                                                                              \
    X(multiAddHandle, curl_multi_add_handle)                                                                   \
    X(multiRemoveHandle, curl_multi_remove_handle)                                                             \
    X(multiPerform, curl_multi_perform)                                                                        \
    X(multiInfoRead, curl_multi_info_read)                                                                     \
    X(multiPoll, curl_multi_poll)                                                                              \
    X(multiWakeup, curl_multi_wakeup)                                                                          \
    X(multiCleanup, curl_multi_cleanup)

struct CurlFunctions
{
#define QUARN_CURL_MEMBER(member, name) decltype(&::name) member;
    QUARN_CURL_FUNCTIONS(QUARN_CURL_MEMBER)
#undef QUARN_CURL_MEMBER
};

#define QUARN_CURL_NAME(member, name) #name,
constexpr const char* kCurlFunctionNames[] = {QUARN_CURL_FUNCTIONS(QUARN_CURL_NAME)};
#undef QUARN_CURL_NAME

// The transport library is loaded by the first download, not at process start: it brings a
// few dozen libraries of its own (TLS, name lookup, compression), which most games never use.
// Once per process, after loading it: its global set-up, and SIGPIPE ignored, as the TLS
// library raises it when it writes to a peer that has closed the connection. Null when the
// library cannot be loaded (the reason is logged once).
const CurlFunctions* GetCurl()
{
    // Never destroyed: download threads may still be inside the library at exit.
    static OnDemandLibrary* const library = new OnDemandLibrary("libcurl.so.4", kCurlFunctionNames);
    static const CurlFunctions* const functions = []() -> const CurlFunctions* {
        if (!library->Load())
            return nullptr;
        CurlFunctions* table = new CurlFunctions;
        std::size_t index = 0;
#define QUARN_CURL_RESOLVE(member, name) table->member = reinterpret_cast<decltype(&::name)>(library->GetFunction(index++));
        QUARN_CURL_FUNCTIONS(QUARN_CURL_RESOLVE)
#undef QUARN_CURL_RESOLVE
        std::signal(SIGPIPE, SIG_IGN);
        table->globalInit(CURL_GLOBAL_DEFAULT);
        return table;
    }();
    return functions;
}

bool IsHeaderTextSafe(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool IsHeaderSafe(const std::string& name, const std::string& value)
{
    return !name.empty() && name.find(':') == std::string::npos && IsHeaderTextSafe(name) && IsHeaderTextSafe(value);
}

// The value of a "Content-Length" line, any case; false when the line is another header or
// the value is not a plain decimal number that fits in 64 bits.
bool ReadContentLength(const char* line, std::size_t length, std::uint64_t& value)
{
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (colon == nullptr || !EqualsIgnoringCase(std::string_view(line, std::size_t(colon - line)), "Content-Length"))
        return false;
    const char* at = colon + 1;
    const char* end = line + length;
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    const char* digits = at;
    value = 0;
    while (at < end && *at >= '0' && *at <= '9')
    {
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
            return false;
        value = value * 10 + std::uint64_t(*at - '0');
        ++at;
    }
    if (at == digits)
        return false;
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
        ++at;
    return at == end;
}

std::size_t WriteEntry(char* bytes, std::size_t size, std::size_t count, void* download)
{
    return static_cast<WWWCurl*>(download)->WriteCallback(bytes, size, count);
}
std::size_t HeaderEntry(char* line, std::size_t size, std::size_t count, void* download)
{
    return static_cast<WWWCurl*>(download)->HeaderCallback(line, size, count);
}
std::size_t ReadEntry(char* buffer, std::size_t size, std::size_t count, void* download)
{
    return static_cast<WWWCurl*>(download)->ReadCallback(buffer, size, count);
}
int ProgressEntry(void* download, curl_off_t totalDownload, curl_off_t downloaded, curl_off_t totalUpload,
                  curl_off_t uploaded)
{
    return static_cast<WWWCurl*>(download)->ProgressCallback(double(totalDownload), double(downloaded),
                                                             double(totalUpload), double(uploaded));
}
} // namespace

WWW* WWW::Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cacheFlag,
                 int version)
{
    return new WWWCurl(url, postData, postLength, headers, cacheFlag, version);
}

WWWCurl::WWWCurl(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cacheFlag,
                 int version)
    : WWW(cacheFlag, version), m_Buffer(kBufferReserve), m_TimeRemaining(std::numeric_limits<double>::infinity()),
      m_Url(url != nullptr ? url : "")
{
    {
        LiveDownloads& live = GetLiveDownloads();
        std::lock_guard<std::mutex> lock(live.lock);
        live.downloads.insert(this);
    }
    // The constructor holds a reference of its own while it starts the worker: a transfer
    // that ends at once (a refused connection) must not delete the download under it. A new
    // download is handed out with no reference; its creator retains it.
    {
        Mutex::AutoLock lock(m_ReferenceLock);
        ++m_ReferenceCount;
    }
    StartDownload(postData, postLength, headers);
    Mutex::AutoLock lock(m_ReferenceLock);
    --m_ReferenceCount;
}

WWWCurl::~WWWCurl()
{
    {
        LiveDownloads& live = GetLiveDownloads();
        std::lock_guard<std::mutex> lock(live.lock);
        live.downloads.erase(this);
    }
    if (m_Worker.joinable())
    {
        // The worker itself ends the download when it held the last reference.
        if (m_Worker.get_id() == std::this_thread::get_id())
            m_Worker.detach();
        else
            m_Worker.join();
    }
    m_Prefaulter.Stop();
    if (m_Stream != nullptr)
        m_Stream->Release();
    m_Buffer.Free();
}

int WWWCurl::GetLiveCount()
{
    LiveDownloads& live = GetLiveDownloads();
    std::lock_guard<std::mutex> lock(live.lock);
    return int(live.downloads.size());
}

bool WWWCurl::TryRetain()
{
    Mutex::AutoLock lock(m_ReferenceLock);
    if (m_ReferenceCount == 0)
        return false;
    ++m_ReferenceCount;
    return true;
}

void WWWCurl::AbortAll()
{
    std::vector<WWWCurl*> held;
    {
        // A download being deleted waits for this lock to leave the list, so each one seen
        // here is still whole; one whose count already reached 0 is left to its deletion.
        LiveDownloads& live = GetLiveDownloads();
        std::lock_guard<std::mutex> lock(live.lock);
        for (WWWCurl* download : live.downloads)
        {
            if (download->TryRetain())
                held.push_back(download);
        }
    }
    for (WWWCurl* download : held)
        download->RequestAbort();
    for (WWWCurl* download : held)
    {
        download->WaitUntilDone();
        if (WebStream* stream = download->m_StreamPublished.load())
            stream->Abort();
        download->Release();
    }
}

void WWWCurl::StartDownload(const void* postData, int postLength, const WWWHeaders& headers)
{
    m_Capacity = 2;
    m_Buffer.Reserve(m_Capacity);
    m_StartTime = GetTimeSinceStartup();

    if (postData == nullptr && postLength > 0)
        return Refuse("Internal error when creating request. Post data is NULL but length is larger than 0");
    if (postLength < 0 && !headers.empty())
        return Refuse("Error when creating request. GET request with custom headers is not supported.");
    if (postData != nullptr && postLength == 0)
        return Refuse("Error when creating request. POST request with a zero-sized post buffer is not supported.");
    for (const auto& header : headers)
    {
        if (!IsHeaderSafe(header.first, header.second))
            return Refuse(kTextBadHeader);
    }
    if (m_Buffer.Data() == nullptr)
        return Refuse(kTextOutOfMemory);

    m_Headers = headers;
    if (postData != nullptr && postLength >= 0)
    {
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(postData);
        m_PostData.assign(bytes, bytes + postLength);
        m_HasPostData = true;
        m_PostSize = postLength;
    }

    m_TransferResult.store(0);
    {
        Mutex::AutoLock lock(m_ReferenceLock);
        ++m_ReferenceCount;
        m_WorkerHoldsReference = true;
    }
    m_Running.store(true);
    m_Worker = std::thread([this] { DownloadThread(); });
}

void WWWCurl::Refuse(const char* text)
{
    m_TransferResult.store(-1);
    SetError(text);
    m_Progress.store(1.0f);
}

void WWWCurl::Retain()
{
    Mutex::AutoLock lock(m_ReferenceLock);
    ++m_ReferenceCount;
}

void WWWCurl::Release()
{
    bool destroy = false;
    bool abort = false;
    {
        Mutex::AutoLock lock(m_ReferenceLock);
        --m_ReferenceCount;
        destroy = m_ReferenceCount == 0;
        abort = m_ReferenceCount == 1 && m_WorkerHoldsReference;
    }
    if (abort)
        RequestAbort();
    if (destroy)
        delete this;
}

void WWWCurl::ReleaseWorkerReference()
{
    bool destroy = false;
    {
        Mutex::AutoLock lock(m_ReferenceLock);
        m_WorkerHoldsReference = false;
        --m_ReferenceCount;
        destroy = m_ReferenceCount == 0;
    }
    if (destroy)
        delete this;
}

void WWWCurl::RequestAbort()
{
    m_AbortRequested.store(true);
    std::lock_guard<std::mutex> lock(m_WakeLock);
    // A transfer in progress means the transport library is loaded.
    if (m_Multi != nullptr)
        GetCurl()->multiWakeup(static_cast<CURLM*>(m_Multi));
}

void WWWCurl::Cancel()
{
    SetError(kTextCancelled);
    if (m_Running.load())
        RequestAbort();
}

void WWWCurl::SetError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    m_Error = text;
}

void WWWCurl::SetWorkerError(const char* text)
{
    if (m_WorkerError.empty())
        m_WorkerError = text;
}

void WWWCurl::SetThreadPriority(int priority)
{
    WWW::SetThreadPriority(priority);
    if (WebStream* stream = m_StreamPublished.load())
        stream->SetThreadPriority(priority);
    if (m_Running.load())
        SetSystemThreadPriority(m_WorkerThreadID.load(), priority);
}

std::string WWWCurl::GetError()
{
    if (m_TransferResult.load() != 0)
    {
        std::lock_guard<std::mutex> lock(m_ErrorLock);
        return m_Error;
    }
    WebStream* stream = m_StreamPublished.load();
    if (stream != nullptr && stream->HasError())
    {
        std::string text = stream->GetError() + " URL: " + MaskUrlCredentials(m_Url);
        if (text.size() > kLongestErrorText)
            text.resize(kLongestErrorText);
        return text;
    }
    return std::string();
}

bool WWWCurl::IsDone()
{
    // The stream is made and fed by the worker; once the worker has ended it no longer changes.
    WebStream* stream = m_StreamPublished.load();
    if (stream != nullptr)
        return stream->IsReady() || stream->HasError() || (!m_Running.load() && m_TransferResult.load() != 0);
    return !m_Running.load();
}

bool WWWCurl::CheckDataAccess()
{
    const std::string error = GetError();
    if (!error.empty())
    {
        ErrorString("You are trying to load data from a www stream which had the following error when "
                    "downloading.\n" +
                    error);
        return false;
    }
    if (IsDone())
        return true;
    if (m_Url.compare(0, 7, "file://") == 0)
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou need "
                "to yield the download or wait until isDone returns true.");
    return false;
}

void WWWCurl::WaitUntilDone()
{
    if (m_Worker.joinable() && m_Worker.get_id() != std::this_thread::get_id())
        m_Worker.join();
    // A stream given all its bytes decodes to its end; one cut off by a failed transfer
    // would wait for bytes that never come.
    WebStream* stream = m_StreamPublished.load();
    if (stream != nullptr && !m_Running.load() && m_TransferResult.load() == 0)
        stream->Stop();
}

const std::uint8_t* WWWCurl::GetData()
{
    WaitUntilDone();
    return m_Buffer.Data();
}

int WWWCurl::GetSize()
{
    WaitUntilDone();
    return m_Size.load();
}

void WWWCurl::DownloadThread()
{
    m_WorkerThreadID.store(GetCurrentThreadID());
    if (m_ThreadPriority != kNormalPriority)
        SetSystemThreadPriority(m_WorkerThreadID.load(), m_ThreadPriority);

    const int result = PerformTransfer();
    if (result != 0 && !m_AbortRequested.load())
    {
        // Ours names why a callback failed the transfer; the transport's text names the
        // refused write only.
        if (!m_WorkerError.empty())
            SetError(m_WorkerError);
    }
    m_TransferResult.store(result);
    // A transfer that completed gives its stream the end, even when an abort came just after:
    // a stream never told would wait for bytes forever.
    if (result == 0)
        FeedStream(true);
    m_Running.store(false);
    ReleaseWorkerReference();
}

int WWWCurl::PerformTransfer()
{
    // Loaded here, on the download's own thread, so the first download does not stall a frame.
    const CurlFunctions* curl = GetCurl();
    if (curl == nullptr)
        SetError(kTextNoTransport);
    CURL* easy = curl != nullptr ? curl->easyInit() : nullptr;
    CURLM* multi = easy != nullptr ? curl->multiInit() : nullptr;
    if (easy == nullptr || multi == nullptr)
    {
        if (easy != nullptr)
            curl->easyCleanup(easy);
        m_Progress.store(1.0f);
        m_UploadProgress.store(1.0f);
        m_TimeRemaining.store(0.0);
        return 1;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headerList = nullptr;

    curl->easySetopt(easy, CURLOPT_URL, m_Url.c_str());
    curl->easySetopt(easy, CURLOPT_WRITEDATA, this);
    curl->easySetopt(easy, CURLOPT_WRITEFUNCTION, &WriteEntry);
    curl->easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's authorities, unless the environment names others as OpenSSL's tools read it.
    const char* certificateFile = std::getenv("SSL_CERT_FILE");
    const char* certificateFolder = std::getenv("SSL_CERT_DIR");
    if (certificateFile != nullptr || certificateFolder != nullptr)
    {
        curl->easySetopt(easy, CURLOPT_CAINFO, certificateFile);
        curl->easySetopt(easy, CURLOPT_CAPATH, certificateFolder);
    }
    if (m_HasPostData)
    {
        m_PostPosition = 0;
        curl->easySetopt(easy, CURLOPT_POST, 1L);
        curl->easySetopt(easy, CURLOPT_POSTFIELDSIZE, long(m_PostSize));
        curl->easySetopt(easy, CURLOPT_READDATA, this);
        curl->easySetopt(easy, CURLOPT_READFUNCTION, &ReadEntry);
        // The body's own length replaces any the script gave, in whatever case.
        for (auto it = m_Headers.begin(); it != m_Headers.end();)
        {
            if (EqualsIgnoringCase(it->first, "Content-Length"))
                it = m_Headers.erase(it);
            else
                ++it;
        }
        m_Headers["Content-Length"] = std::to_string(m_PostSize);
    }
    for (const auto& header : m_Headers)
        headerList = curl->slistAppend(headerList, (header.first + ": " + header.second).c_str());
    if (headerList != nullptr)
        curl->easySetopt(easy, CURLOPT_HTTPHEADER, headerList);
    curl->easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl->easySetopt(easy, CURLOPT_XFERINFODATA, this);
    curl->easySetopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressEntry);
    curl->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easySetopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
    curl->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easySetopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    const std::string userAgent = GetDefaultUserAgent();
    curl->easySetopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl->easySetopt(easy, CURLOPT_HEADERDATA, this);
    curl->easySetopt(easy, CURLOPT_HEADERFUNCTION, &HeaderEntry);
    curl->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);

    // The transfer runs as the blocking call would, but its waits end at once on an abort.
    CURLcode result = CURLE_OK;
    curl->multiAddHandle(multi, easy);
    {
        std::lock_guard<std::mutex> lock(m_WakeLock);
        m_Multi = multi;
    }
    for (;;)
    {
        int running = 0;
        if (curl->multiPerform(multi, &running) != CURLM_OK)
        {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0)
        {
            int queued = 0;
            while (CURLMsg* message = curl->multiInfoRead(multi, &queued))
            {
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            }
            break;
        }
        if (m_AbortRequested.load())
        {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl->multiPoll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(m_WakeLock);
        m_Multi = nullptr;
    }
    // Pages backed ahead of a body that ended short (no length, or a lying one) go back.
    m_Prefaulter.Stop();
    m_Buffer.ReleasePagesAfter(std::size_t(m_Size.load()));
    curl->multiRemoveHandle(multi, easy);
    curl->multiCleanup(multi);
    curl->easyCleanup(easy);
    curl->slistFreeAll(headerList);

    if (result != CURLE_OK && !m_AbortRequested.load())
        SetError(errorBuffer[0] != '\0' ? errorBuffer : curl->easyStrerror(result));
    m_Progress.store(1.0f);
    m_UploadProgress.store(1.0f);
    m_TimeRemaining.store(0.0);
    return int(result);
}

bool WWWCurl::Reserve(std::uint64_t capacity)
{
    if (capacity > kLargestDownload)
        capacity = kLargestDownload;
    Mutex::AutoLock lock(m_DataLock);
    // Past a huge page the buffer is a mapping of huge pages that takes address space for the
    // largest body at once: a body sized to its announced length and a body grown by
    // doubling both grow in place (where that much address space cannot be had, the mapping
    // is remapped as it grows), their bytes never copied into fresh memory.
    if (!m_Buffer.Reserve(std::size_t(capacity)))
        return false;
    m_Capacity = std::uint32_t(capacity);
    return true;
}

bool WWWCurl::AppendData(const char* bytes, std::size_t count)
{
    const std::uint64_t size = std::uint64_t(m_Size.load());
    if (size + count > kLargestDownload)
    {
        SetWorkerError(kTextTooLarge);
        return false;
    }
    if (size + count > m_Capacity && !Grow(std::uint64_t(count) + 2 * std::uint64_t(m_Capacity)))
    {
        SetWorkerError(kTextOutOfMemory);
        return false;
    }
    std::memcpy(m_Buffer.Data() + size, bytes, count);
    // Readers under the data lock see the new size only once its bytes are there.
    m_Size.store(std::int32_t(size + count));
    m_Prefaulter.Written(std::size_t(size + count));
    return true;
}

bool WWWCurl::Grow(std::uint64_t capacity)
{
    // Growth inside the buffer's reserve keeps it where it is; past it, the buffer may move.
    if (capacity > m_Buffer.Capacity())
        m_Prefaulter.Stop();
    if (!Reserve(capacity))
        return false;
    if (!m_Prefaulter.IsRunning() && m_Buffer.IsMapped())
        m_Prefaulter.Start(m_Buffer.Data(), m_Buffer.Capacity(), std::size_t(m_Size.load()), kPrefaultAhead);
    return true;
}

std::size_t WWWCurl::WriteCallback(const char* bytes, std::size_t size, std::size_t count)
{
    if (m_AbortRequested.load())
        return 0;
    if (count != 0 && size > std::numeric_limits<std::size_t>::max() / count)
        return 0;
    const std::size_t total = size * count;
    if (!AppendData(bytes, total))
        return 0;
    FeedStream(false);
    return total;
}

std::size_t WWWCurl::HeaderCallback(const char* line, std::size_t size, std::size_t count)
{
    if (m_AbortRequested.load())
        return 0;
    const std::size_t total = size * count;
    std::uint64_t length = 0;
    // A negative, malformed or over-large length presizes nothing.
    if (ReadContentLength(line, total, length) && length <= kLargestDownload && length > m_Capacity)
    {
        m_Prefaulter.Stop();
        if (Reserve(length) && m_Buffer.IsMapped())
            m_Prefaulter.Start(m_Buffer.Data(), std::size_t(length), std::size_t(m_Size.load()), SIZE_MAX);
    }
    return total;
}

std::size_t WWWCurl::ReadCallback(char* buffer, std::size_t size, std::size_t count)
{
    if (m_AbortRequested.load())
        return CURL_READFUNC_ABORT;
    const std::size_t room = size * count;
    const std::size_t left = std::size_t(m_PostSize - m_PostPosition);
    const std::size_t copied = room < left ? room : left;
    std::memcpy(buffer, m_PostData.data() + m_PostPosition, copied);
    m_PostPosition += std::int32_t(copied);
    return copied;
}

int WWWCurl::ProgressCallback(double totalDownload, double downloaded, double totalUpload, double uploaded)
{
    if (m_AbortRequested.load())
        return 1;
    if (totalDownload > 0.0)
    {
        m_Progress.store(float(downloaded / totalDownload));
        const auto rounded = [](double value) {
            return value <= 0.0 ? 0u : value >= 4294967295.0 ? 4294967295u : std::uint32_t(value + 0.5);
        };
        m_TimeRemaining.store(EstimateTimeRemaining(rounded(downloaded), rounded(totalDownload), m_StartTime,
                                                    GetTimeSinceStartup()));
        m_UploadProgress.store(1.0f);
    }
    else if (totalUpload > 0.0)
    {
        m_UploadProgress.store(float(uploaded / totalUpload));
    }
    return 0;
}

void WWWCurl::FeedStream(bool final)
{
    if (!m_HeaderDecided)
    {
        WebStreamHeaderResult result;
        {
            Mutex::AutoLock lock(m_DataLock);
            const std::uint8_t* data = m_Buffer.Data();
            result = ParseWebStreamHeader(m_StreamHeader, data, data + m_Size.load());
        }
        if (result == kWebStreamHeaderParsed)
        {
            // A cached download writes the files into the download cache instead of memory.
            std::unique_ptr<WebStreamDecoder> decoder;
            if (m_CacheFlag)
                decoder = std::make_unique<CachingWebStreamDecoder>(GetCachingManager(), m_Url, m_Version);
            else
                decoder = std::make_unique<MemoryWebStreamDecoder>();
            m_Stream = new WebStream(std::move(decoder));
            m_Stream->SetThreadPriority(m_ThreadPriority);
            m_Stream->Retain();
            m_StreamPublished.store(m_Stream);
            m_HeaderDecided = true;
        }
        // Undecided at the limit is not a stream: the stream reads no later header, and a
        // large body is not parsed again on every write.
        else if (result == kWebStreamHeaderInvalid || std::size_t(m_Size.load()) >= kWebStreamHeaderClassifyLimit)
        {
            m_HeaderDecided = true;
        }
    }
    if (m_Stream == nullptr)
        return;
    Mutex::AutoLock lock(m_DataLock);
    const std::int32_t size = m_Size.load();
    m_Stream->FeedData(m_Buffer.Data() + m_BytesFed, std::size_t(size - m_BytesFed), final);
    m_BytesFed = size;
}
