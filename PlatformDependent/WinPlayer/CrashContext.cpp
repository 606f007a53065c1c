/*
 * Collects what a signal handler is given about a crash into one struct, and answers two questions
 * about the faulting access from it. The exception code is derived last, from the fields filled
 * before it.
 */
#include "PlatformDependent/WinPlayer/CrashContext.h"

#include "PlatformDependent/WinPlayer/CrashSignalNames.h"

#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
// On processors other than x86-64 the registers keep the zeros they were initialized with.
void ReadRegisters(const ucontext_t& context, CrashRegisters& out)
{
#if defined(__x86_64__)
    const greg_t* g = context.uc_mcontext.gregs;
    auto value = [g](int index) { return static_cast<std::uint64_t>(g[index]); };
    out.rax = value(REG_RAX);
    out.rbx = value(REG_RBX);
    out.rcx = value(REG_RCX);
    out.rdx = value(REG_RDX);
    out.rsi = value(REG_RSI);
    out.rdi = value(REG_RDI);
    out.rbp = value(REG_RBP);
    out.rsp = value(REG_RSP);
    out.r8 = value(REG_R8);
    out.r9 = value(REG_R9);
    out.r10 = value(REG_R10);
    out.r11 = value(REG_R11);
    out.r12 = value(REG_R12);
    out.r13 = value(REG_R13);
    out.r14 = value(REG_R14);
    out.r15 = value(REG_R15);
    out.rip = value(REG_RIP);
    out.eflags = value(REG_EFL);
    // CS, GS, FS and SS in 16-bit fields, from the lowest.
    const std::uint64_t segments = value(REG_CSGSFS);
    out.cs = segments & 0xFFFF;
    // SS is the top 16 bits: 0x002B000000000033 gives cs 0x33 and ss 0x2B.
    out.ss = (segments >> 48) & 0xFFFF;
    out.err = value(REG_ERR);
    out.trapno = value(REG_TRAPNO);
    out.cr2 = value(REG_CR2);
#else
    (void)context;
    (void)out;
#endif
}
} // namespace

CrashContext MakeCrashContext(int signal, const siginfo_t* info, const void* ucontext)
{
    CrashContext context;
    context.signal = signal;
    if (info != nullptr)
    {
        context.signalCode = info->si_code;
        // si_addr shares its room with the sender's process ID: it holds an address only
        // for fault signals the kernel raised.
        const bool faultSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
        // A SIGSEGV sent with kill has code 0, so its address stays zero.
        if (faultSignal && info->si_code > 0)
            context.faultAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
    }
    if (ucontext != nullptr)
        ReadRegisters(*static_cast<const ucontext_t*>(ucontext), context.registers);
    // This is the calling thread, so the call belongs in the handler on the crashing thread.
    context.threadId = static_cast<std::uint32_t>(syscall(SYS_gettid));
    // Needs the signal code, fault address and stack pointer set above.
    context.exceptionCode = ExceptionCodeForSignal(signal, context.signalCode, context.faultAddress,
                                                   static_cast<std::uintptr_t>(context.registers.rsp));
    return context;
}

// SI_KERNEL is itself above zero, so the sign test alone would let it through.
bool IsMemoryAccessFault(const CrashContext& context)
{
    // SI_KERNEL marks a general-protection fault, which carries no address.
    return (context.signal == SIGSEGV || context.signal == SIGBUS) && context.signalCode > 0 &&
           context.signalCode != SI_KERNEL;
}

// Error code 6 has bit 1 set and is a write; 4 is not. Without a context the code is zero and the
// answer is false, so ask only about memory access faults.
bool IsWriteAccess(const CrashContext& context)
{
    return (context.registers.err & 0x2) != 0;
}
