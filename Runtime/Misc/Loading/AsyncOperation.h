#pragma once
// An operation that runs in the background (a level or asset-bundle load, the unloading
// of unreferenced assets): scripts poll its progress and completion, or wait for it in a
// coroutine. Reference counted, since the script wrapper, the preload manager's queue
// and its finished list hold it from two threads.

#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    // Resumes the waiting coroutine with its owner object and user data.
    typedef void (*CoroutineCallback)(Object* owner, void* userData);
    // Releases what the coroutine's user data holds.
    typedef void (*CoroutineCleanup)(void* userData);

    // Created with one reference, the creator's.
    AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain();
    // The release that takes the count to 0 deletes the operation.
    void Release();
    int GetReferenceCount();

    virtual bool IsDone() const;
    virtual float GetProgress() const;
    virtual int GetPriority() const;
    virtual void SetPriority(int priority);

    // The owner is remembered by its instance ID (0 for none).
    void SetCoroutineCallback(CoroutineCallback callback, Object* owner, void* userData, CoroutineCleanup cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    // Resumes the coroutine when its owner still exists, releases its user data in any
    // case, and forgets the callback: at most one completion, exactly one clean-up.
    void InvokeCoroutine();
    // Releases the coroutine's user data without resuming it.
    void CleanupCoroutine();

protected:
    virtual ~AsyncOperation();

    void SetDone(bool done) { m_Done.store(done); }
    void SetProgress(float progress) { m_Progress.store(progress); }
    // The queue priority as the preload manager's operations keep it.
    int GetStoredPriority() const { return m_Priority.load(); }
    void SetStoredPriority(int priority) { m_Priority.store(priority); }

private:
    Mutex m_ReferenceLock;
    int m_ReferenceCount;
    CoroutineCallback m_CoroutineCallback = nullptr;
    CoroutineCleanup m_CoroutineCleanup = nullptr;
    void* m_CoroutineUserData = nullptr;
    std::int32_t m_CoroutineOwner = 0;
    // Read by scripts on the main thread while the loading thread writes them.
    std::atomic<int> m_Priority{0};
    std::atomic<bool> m_Done{false};
    std::atomic<float> m_Progress{0.0f};
};
