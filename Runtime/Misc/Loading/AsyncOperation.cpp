/*
 * Keeps the reference count, the polled state and the one coroutine callback of an operation. The
 * count changes under a mutex, while progress and completion are atomics read without it.
 * InvokeCoroutine and CleanupCoroutine both consume the callback, so whichever runs second finds
 * it null and returns.
 */
#include "Runtime/Misc/Loading/AsyncOperation.h"

#include "Runtime/BaseClasses/PPtr.h"

AsyncOperation::AsyncOperation() : m_ReferenceCount(1)
{
}

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Retain()
{
    Mutex::AutoLock lock(m_ReferenceLock);
    ++m_ReferenceCount;
}

void AsyncOperation::Release()
{
    bool last;
    {
        // The lock's scope ends before the delete, since the mutex is a member and must be
        // unlocked before it is destroyed.
        Mutex::AutoLock lock(m_ReferenceLock);
        last = --m_ReferenceCount == 0;
    }
    if (last)
        delete this;
}

int AsyncOperation::GetReferenceCount()
{
    Mutex::AutoLock lock(m_ReferenceLock);
    return m_ReferenceCount;
}

bool AsyncOperation::IsDone() const
{
    return m_Done.load();
}

float AsyncOperation::GetProgress() const
{
    return m_Progress.load();
}

int AsyncOperation::GetPriority() const
{
    return 0;
}

void AsyncOperation::SetPriority(int)
{
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* owner, void* userData,
                                          CoroutineCleanup cleanup)
{
    m_CoroutineCallback = callback;
    // An ID instead of a pointer lets InvokeCoroutine look the owner up again and skip the
    // callback when none is found.
    m_CoroutineOwner = owner != nullptr ? owner->GetInstanceID() : 0;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // Forgotten first, so a callback that ends up here again does nothing twice.
    CoroutineCallback callback = m_CoroutineCallback;
    m_CoroutineCallback = nullptr;
    Object* owner = DereferencePPtr(m_CoroutineOwner);
    if (owner != nullptr)
        callback(owner, m_CoroutineUserData);
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // Cleared before the clean-up runs, so a nested call returns at the check above.
    m_CoroutineCallback = nullptr;
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
}
