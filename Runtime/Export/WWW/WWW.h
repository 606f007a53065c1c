#pragma once
// A URL download: one URL fetched on a worker thread of its own, its received bytes kept in
// memory for scripts, audio clips and movies. Reference counted: the creator retains it,
// and so does every coroutine or clip that waits on or streams from it.

#include <cstdint>
#include <map>
#include <string>

class Object;
class WebStream;

// Custom request headers, in byte-wise order of their names.
typedef std::map<std::string, std::string> WWWHeaders;

class WWW
{
public:
    typedef void DoneCallback(Object* behaviour, void* userData);
    typedef void CleanupCallback(void* userData);

    // A new download with reference count 0, already started; the caller retains it. A
    // negative post length means no body. A refused request is done at once, with its error.
    static WWW* Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers,
                       bool cacheFlag = false, int version = 0);

    virtual void Retain() = 0;
    virtual void Release() = 0;

    // Wait until done, then the received bytes.
    virtual const std::uint8_t* GetData() = 0;
    virtual int GetSize() = 0;
    // The received bytes so far; read the pointer under LockData, as the buffer moves while it grows.
    virtual const std::uint8_t* PeekData() = 0;
    virtual int PeekSize() = 0;
    virtual double GetTimeRemaining() = 0;
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // The error text, empty when there is none.
    virtual std::string GetError() = 0;
    virtual const char* GetUrl() = 0;
    // Whether a script may read the data now; logs why not.
    virtual bool CheckDataAccess() = 0;
    virtual void WaitUntilDone() = 0;
    // 0 for a plain download, 2 for one served from the cache.
    virtual int GetKind() = 0;
    virtual void SetThreadPriority(int priority);

    int GetThreadPriority() const { return m_ThreadPriority; }
    WebStream* GetStream() const { return m_Stream; }

    // Runs callback(behaviour, userData) in the first frame after the download is done, while
    // the behaviour exists; cleanup(userData) runs in every case once the wait ends.
    void CallWhenDone(DoneCallback* callback, Object* behaviour, void* userData, CleanupCallback* cleanup);
    static void CallWhenDoneCheck(Object* behaviour, void* record);

protected:
    WWW(bool cacheFlag, int version);
    virtual ~WWW();

    WebStream* m_Stream = nullptr;
    bool m_HeaderDecided = false;
    std::int32_t m_BytesFed = 0;
    bool m_CacheFlag;
    std::int32_t m_Version;
    int m_ThreadPriority = 2;
};

// Quitting: aborts every download, joins its worker, stops the web-data streams' decoding
// and frees the spare stream chunks, whatever the servers do.
void ShutdownDownloads();

// Seconds until total bytes are in at the speed seen since startTime (at least 0.1 s ago).
double EstimateTimeRemaining(std::uint32_t downloaded, std::uint32_t total, double startTime, double now);

// "QuarnPlayer/" + the player's version + " (" + its maker's address + ")".
std::string GetDefaultUserAgent();

// The URL with its user name and password replaced by "***", for logs and error texts.
std::string MaskUrlCredentials(const std::string& url);
