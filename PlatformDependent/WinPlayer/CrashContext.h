#pragma once
// The crashing thread's state, taken from a signal's information and the interrupted
// context (x86-64). The report prints the 64-bit registers where the 32-bit player
// printed EAX..EIP.

#include <csignal>
#include <cstdint>

struct CrashRegisters
{
    std::uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    std::uint64_t rip, eflags;
    std::uint64_t cs, ss;
    // The page-fault error code (bit 1: a write, bit 4: an instruction fetch), the trap
    // number and the faulting address as the processor gave them.
    std::uint64_t err, trapno, cr2;
};

struct CrashContext
{
    int signal = 0;
    // si_code: above 0 when the kernel raised the signal for a fault, 0 or below when a
    // process sent it.
    int signalCode = 0;
    std::uintptr_t faultAddress = 0;
    std::uint32_t exceptionCode = 0;
    std::uint32_t threadId = 0;
    CrashRegisters registers{};
};

// Safe in a signal handler. Null information or context leaves those parts zero.
CrashContext MakeCrashContext(int signal, const siginfo_t* info, const void* ucontext);

// The kernel raised the signal for a memory access, so the fault address is the address
// that was accessed.
bool IsMemoryAccessFault(const CrashContext& context);
// The faulting access was a write (page-fault error code bit 1).
bool IsWriteAccess(const CrashContext& context);
