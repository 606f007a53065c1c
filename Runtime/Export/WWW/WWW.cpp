/*
 * Holds what downloads share whatever their transport: waiting for the end, quitting, time
 * estimates and log texts. A wait is a heap record handed to the delayed-call manager, which polls
 * IsDone through CallWhenDoneCheck. The record keeps one reference to the download, given back by
 * its cleanup.
 */
#include "Runtime/Export/WWW/WWW.h"

#include "Runtime/Export/WWW/WWWCurl.h"
#include "Runtime/WebStream/WebStream.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"

#include <algorithm>

namespace
{
// The maker's address the user agent names.
constexpr const char* kMakerAddress = "https://quarn.example";

struct CallWhenDoneRecord
{
    WWW* download;
    WWW::DoneCallback* callback;
    Object* behaviour;
    void* userData;
    WWW::CleanupCallback* cleanup;
};

void CleanupCallWhenDoneRecord(void* userData)
{
    CallWhenDoneRecord* record = static_cast<CallWhenDoneRecord*>(userData);
    // Gives back the reference CallWhenDone took; this may delete the download, so nothing below
    // may touch it.
    record->download->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    delete record;
}

bool IsSameRecord(void* userData, void* predicateData)
{
    return userData == predicateData;
}
} // namespace

WWW::WWW(bool cacheFlag, int version) : m_CacheFlag(cacheFlag), m_Version(version)
{
}

WWW::~WWW() = default;

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
}

void WWW::CallWhenDone(DoneCallback* callback, Object* behaviour, void* userData, CleanupCallback* cleanup)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    if (calls == nullptr || behaviour == nullptr)
    {
        // Nothing can be scheduled: the callback never runs, no reference is taken, and the user
        // data is cleaned up at once.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    CallWhenDoneRecord* record = new CallWhenDoneRecord{this, callback, behaviour, userData, cleanup};
    Retain();
    // First checked in the next frame, then at most once a frame, while the behaviour lives.
    calls->Schedule(&WWW::CallWhenDoneCheck, behaviour->GetInstanceID(), 0.0f, record, -1.0f,
                    &CleanupCallWhenDoneRecord,
                    DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
}

void WWW::CallWhenDoneCheck(Object* behaviour, void* userData)
{
    CallWhenDoneRecord* record = static_cast<CallWhenDoneRecord*>(userData);
    if (record->download != nullptr && !record->download->IsDone())
        return;
    record->callback(behaviour, record->userData);
    // Matched by the record's address, so other waits of the same behaviour, which share this
    // function, stay scheduled.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelScheduled(behaviour->GetInstanceID(), &WWW::CallWhenDoneCheck, &IsSameRecord, record);
}

void ShutdownDownloads()
{
    // Downloads stop first, because their workers make and feed the streams.
    WWWCurl::AbortAll();
    WebStream::AbortAll();
    WebStream::FreeChunkPool();
}

double EstimateTimeRemaining(std::uint32_t downloaded, std::uint32_t total, double startTime, double now)
{
    // The floor keeps the divisor above zero at the start. 250 of 1000 bytes in 5 s give speed 50,
    // so 750 / 50 = 15 s; with nothing received yet the result is infinity.
    const double elapsed = std::max(now - startTime, 0.1);
    const float speed = float(double(downloaded) / elapsed);
    const double remaining = total > downloaded ? double(total - downloaded) : 0.0;
    if (remaining == 0.0)
        return 0.0;
    return float(remaining / speed);
}

std::string GetDefaultUserAgent()
{
    return std::string("QuarnPlayer/") + kQuarnVersion + " (" + kMakerAddress + ")";
}

std::string MaskUrlCredentials(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const std::size_t authority = scheme + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", authority);
    const std::size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
    if (at == std::string::npos || at < authority)
        return url;
    return url.substr(0, authority) + "***" + url.substr(at);
}
