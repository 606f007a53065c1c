#include "PlatformDependent/Win/CrashSignalStack.h"

#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Owns the thread's alternate stack; its destructor runs as the thread ends.
class ThreadSignalStack
{
public:
    ~ThreadSignalStack()
    {
        if (m_Memory == nullptr)
            return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(m_Memory, m_MappedSize);
    }

    bool Install()
    {
        if (m_Memory != nullptr)
            return true;
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::size_t size = kCrashSignalStackSize;
        const long minimum = sysconf(_SC_MINSIGSTKSZ);
        if (minimum > 0 && static_cast<std::size_t>(minimum) * 4 > size)
            size = (static_cast<std::size_t>(minimum) * 4 + page - 1) / page * page;
        // One inaccessible page below the stack: a handler that overflows it faults at once
        // instead of writing over whatever lies below.
        const std::size_t mapped = size + page;
        void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        mprotect(memory, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + page;
        stack.ss_size = size;
        stack.ss_flags = 0;
        if (sigaltstack(&stack, nullptr) != 0)
        {
            munmap(memory, mapped);
            return false;
        }
        m_Memory = memory;
        m_MappedSize = mapped;
        return true;
    }

private:
    void* m_Memory = nullptr;
    std::size_t m_MappedSize = 0;
};

thread_local ThreadSignalStack tSignalStack;
} // namespace

bool InstallCrashHandlerForCurrentThread()
{
    return tSignalStack.Install();
}
