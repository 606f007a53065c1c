/*
 * Gets an asset bundle for a URL and version in up to three steps: a cache load, then, if that
 * gives no bundle, a download that fills the cache, then a second cache load. Only IsDone moves
 * from one step to the next, so someone must keep asking it; the progress and error getters just
 * report the current step. At most one download is made, and the end is either a bundle or a text
 * in m_Error.
 */
#include "Runtime/Export/WWW/WWWCached.h"

#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/WWW/WWWCurl.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/CacheLoadOperation.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/WebStream/WebStream.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

const char kCachedDataError[] = "WWWCached data can only be accessed using the assetBundle property!";

namespace
{
constexpr int kDefaultPriority = 2;
constexpr double kWaitPause = 0.05;
} // namespace

WWWCached::WWWCached(const char* url, int version) : WWW(false, version), m_Url(url != nullptr ? url : "")
{
    // Set before any download exists; IsDone hands the value to the fallback when it makes one.
    m_ThreadPriority = kDefaultPriority;
    StartCacheLoad();
}

WWWCached::~WWWCached()
{
    ReleaseCacheLoad();
    // A fallback download still running is aborted by its own release.
    if (m_Fallback != nullptr)
        m_Fallback->Release();
}

void WWWCached::StartCacheLoad()
{
    m_CacheLoad = GetCachingManager().LoadFromCacheAsync(m_Url, m_Version, MaskUrlCredentials(m_Url));
    // The error alone is enough to end the wait: the next IsDone finds no load and no fallback and
    // turns it into done.
    if (m_CacheLoad == nullptr)
        m_Error = "Couldn't create Cache request.";
}

void WWWCached::ReleaseCacheLoad()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    m_CacheLoad = nullptr;
}

bool WWWCached::CacheLoadHasBundle() const
{
    // Instance ID 0 means the load ended without a bundle.
    return m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetAssetBundleInstanceID() != 0;
}

void WWWCached::Retain()
{
    Mutex::AutoLock lock(m_ReferenceLock);
    ++m_ReferenceCount;
}

void WWWCached::Release()
{
    // Decided under the lock but acted on after it, since the mutex is a member and must not be
    // destroyed while held.
    bool last;
    {
        Mutex::AutoLock lock(m_ReferenceLock);
        last = --m_ReferenceCount == 0;
    }
    if (last)
        delete this;
}

const std::uint8_t* WWWCached::GetData()
{
    ErrorString(kCachedDataError);
    return nullptr;
}

int WWWCached::GetSize()
{
    ErrorString(kCachedDataError);
    return 0;
}

const std::uint8_t* WWWCached::PeekData()
{
    ErrorString(kCachedDataError);
    return nullptr;
}

int WWWCached::PeekSize()
{
    ErrorString(kCachedDataError);
    return 0;
}

double WWWCached::GetTimeRemaining()
{
    // The bundle may be there before IsDone has been asked again, so the load is looked at as well
    // as m_Done. A running cache load has no estimate and also answers 0.
    if (m_Done || CacheLoadHasBundle())
        return 0.0;
    return m_Fallback != nullptr ? m_Fallback->GetTimeRemaining() : 0.0;
}

void WWWCached::Cancel()
{
    // Reaches only the download; a cache load in progress carries on.
    if (m_Fallback != nullptr)
        m_Fallback->Cancel();
}

bool WWWCached::IsDone()
{
    if (m_Done)
        return true;
    if (m_Fallback != nullptr)
    {
        if (!m_Fallback->IsDone())
            return false;
        // A download that fills the cache is done once the entries it needs are decoded,
        // which may be before its files move into place: the second load waits for the
        // decoding to end.
        auto* curl = dynamic_cast<WWWCurl*>(m_Fallback);
        const WebStream* stream = curl != nullptr ? curl->GetPublishedStream() : nullptr;
        if (stream != nullptr && !stream->IsFinished())
            return false;
        // Copied out before the Release below, which may delete the download.
        const std::string error = m_Fallback->GetError();
        if (!error.empty())
            m_Error = error;
        else
        {
            // The download has written its copy into the cache: load that one.
            m_Downloaded = true;
            PrintConsole("loading from cache: %s\n", MaskUrlCredentials(m_Url).c_str());
            // Usually leaves this call answering false: the new load is judged from the next call
            // on, by the branch below.
            StartCacheLoad();
        }
        m_Fallback->Release();
        m_Fallback = nullptr;
    }
    else if (m_CacheLoad != nullptr && m_CacheLoad->IsDone())
    {
        if (m_CacheLoad->GetAssetBundleInstanceID() != 0)
        {
            m_Done = true;
            return true;
        }
        // A miss leads to a download only once. After the download, or when the bundle is already
        // loaded, another one would not help, so the load's error ends it.
        if (!m_Downloaded && !m_CacheLoad->IsAlreadyLoaded())
        {
            // Dropped so that a failed download leaves no load behind, and GetAssetBundle then
            // gives null.
            ReleaseCacheLoad();
            PrintConsole("starting www download: %s\n", MaskUrlCredentials(m_Url).c_str());
            // No body and no headers make a plain GET; the true flag has the stream's files
            // written to the cache under this version.
            m_Fallback = WWW::Create(m_Url.c_str(), nullptr, -1, WWWHeaders(), true, m_Version);
            // Create hands the download out with count 0, so this reference is what the later
            // Release gives back.
            m_Fallback->Retain();
            m_Fallback->SetThreadPriority(m_ThreadPriority);
            return false;
        }
        m_Error = m_CacheLoad->GetError();
        if (m_Error.empty())
            m_Error = "Cannot load cached data.";
    }
    if (!m_Error.empty())
        m_Done = true;
    return m_Done;
}

float WWWCached::GetProgress()
{
    if (m_Done || CacheLoadHasBundle())
        return 1.0f;
    // Drops back to 0 once the download is released, until the second cache load has its bundle.
    return m_Fallback != nullptr ? m_Fallback->GetProgress() : 0.0f;
}

std::string WWWCached::GetError()
{
    if (!m_Error.empty())
        return m_Error;
    return m_Fallback != nullptr ? m_Fallback->GetError() : std::string();
}

bool WWWCached::CheckDataAccess()
{
    // Asked first because it may set m_Error; the error is then tested before done, as a failed
    // download is done too.
    const bool done = IsDone();
    if (!m_Error.empty())
    {
        ErrorString("You are trying to load data from a www stream which had the following error when downloading.\n" +
                    m_Error);
        return false;
    }
    if (done)
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou need "
                "to yield the download or wait until isDone returns true.");
    return false;
}

void WWWCached::WaitUntilDone()
{
    while (!IsDone())
    {
        // Ends the transfer wait only; the next IsDone starts the second cache load, which further
        // rounds of the loop wait for.
        if (m_Fallback != nullptr)
            m_Fallback->WaitUntilDone();
        // The cache load finishes on the main thread.
        if (IsMainThread())
            GetPreloadManager().StepMainThreadLoading();
        ThreadSleep(kWaitPause);
    }
}

void WWWCached::SetThreadPriority(int priority)
{
    // Kept even without a download, for the one IsDone may start later.
    m_ThreadPriority = priority;
    if (m_Fallback != nullptr)
        m_Fallback->SetThreadPriority(priority);
}

AssetBundle* WWWCached::GetAssetBundle()
{
    WaitUntilDone();
    if (m_CacheLoad == nullptr || m_CacheLoad->GetAssetBundleInstanceID() == 0)
        return nullptr;
    return dynamic_cast<AssetBundle*>(DereferencePPtr(m_CacheLoad->GetAssetBundleInstanceID()));
}
