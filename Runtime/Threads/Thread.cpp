#include "Runtime/Threads/Thread.h"

#include "PlatformDependent/Win/CrashSignalStack.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cerrno>
#include <ctime>
#include <limits>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
struct PriorityMapping
{
    int enginePriority;
    int niceValue;
};

const PriorityMapping kPriorityMappings[] = {
    {kLowestPriority, 10},
    {kBelowNormalPriority, 5},
    {kNormalPriority, 0},
    {kHighestPriority, -5},
};

// Best effort: raising a priority needs privileges the player usually lacks, and the
// thread then simply keeps the one it has.
void ApplyThreadPriority(ThreadID thread, int enginePriority)
{
    setpriority(PRIO_PROCESS, id_t(thread), GetSystemThreadPriority(enginePriority));
}
} // namespace

int GetSystemThreadPriority(int enginePriority)
{
    for (const PriorityMapping& mapping : kPriorityMappings)
    {
        if (mapping.enginePriority == enginePriority)
            return mapping.niceValue;
    }
    return enginePriority;
}

void SetSystemThreadPriority(ThreadID thread, int enginePriority)
{
    if (thread != 0)
        ApplyThreadPriority(thread, enginePriority);
}

Thread::Thread()
    : m_Thread(), m_HasThread(false), m_ThreadID(0), m_UserData(nullptr), m_EntryFunction(nullptr), m_Running(false),
      m_QuitRequested(false), m_Priority(kNormalPriority)
{
}

Thread::~Thread()
{
    if (m_Running.load())
        ErrorStringAtLine("Thread was not cleaned up!", 191);
    if (m_HasThread)
        pthread_detach(m_Thread);
}

void* Thread::RunThreadWrapper(void* context)
{
    Thread* thread = static_cast<Thread*>(context);
    // A thread that overflows its stack needs another one for the crash report.
    InstallCrashHandlerForCurrentThread();
    // Published before the priority is read, so a concurrent SetPriority either finds
    // the identifier or leaves its value for this read.
    thread->m_ThreadID.store(GetCurrentThreadID());
    const int priority = thread->m_Priority.load();
    if (priority != kNormalPriority)
        ApplyThreadPriority(thread->m_ThreadID.load(), priority);

    void* result = thread->m_EntryFunction(thread->m_UserData);
    // The last touch of the record: its owner may free it once it sees the flag cleared.
    thread->m_Running.store(false);
    return result;
}

void Thread::Run(EntryFunction entry, void* userData)
{
    m_EntryFunction = entry;
    m_UserData = userData;
    m_QuitRequested.store(false);
    m_ThreadID.store(0);
    m_Running.store(true);
    m_HasThread = pthread_create(&m_Thread, nullptr, RunThreadWrapper, this) == 0;
    if (!m_HasThread)
        m_Running.store(false);
}

void Thread::SetPriority(int priority)
{
    const int previous = m_Priority.exchange(priority);
    if (previous == priority || !m_Running.load())
        return;
    const ThreadID thread = m_ThreadID.load();
    if (thread != 0)
        ApplyThreadPriority(thread, priority);
}

void Thread::WaitForExit()
{
    // A thread that has already ended is still joined, so that its resources are released.
    if (!m_HasThread)
        return;
    m_QuitRequested.store(true);
    pthread_join(m_Thread, nullptr);
    if (m_Running.load())
        ErrorStringAtLine("Thread shouldn't be running anymore", 159);
    m_HasThread = false;
    m_Running.store(false);
}

void Thread::Kill()
{
    if (!m_HasThread || !m_Running.load())
        return;
    // A thread busy in a loop without cancellation points still ends when it polls the flag.
    m_QuitRequested.store(true);
    pthread_cancel(m_Thread);
}

std::int64_t GetSleepMilliseconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds >= 1.0))
        return 0;
    const double largest = double(std::numeric_limits<std::int64_t>::max() / 2);
    if (milliseconds >= largest)
        return std::int64_t(largest);
    return std::int64_t(milliseconds);
}

// A killed thread usually leaves through this sleep. AddressSanitizer does not clear the
// guard zones of frames that cancellation unwinds, and then trips over them itself; this
// frame therefore gets none.
__attribute__((no_sanitize_address)) void ThreadSleep(double seconds)
{
    const std::int64_t milliseconds = GetSleepMilliseconds(seconds);
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec remaining;
    remaining.tv_sec = time_t(milliseconds / 1000);
    remaining.tv_nsec = long(milliseconds % 1000) * 1000000L;
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

ThreadID GetCurrentThreadID()
{
    return ThreadID(gettid());
}

bool IsCurrentThread(ThreadID thread)
{
    return GetCurrentThreadID() == thread;
}
