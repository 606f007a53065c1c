/*
 * Maps fault signals to exception codes and codes to texts by scanning small constant tables from
 * the top. A caller first turns the signal into a code with ExceptionCodeForSignal, then passes
 * that code to DescribeExceptionCode. The returned strings are literals, so nobody frees them, and
 * the lookups change no state.
 */
#include "PlatformDependent/WinPlayer/CrashSignalNames.h"

#include <strings.h>

namespace
{
struct ExceptionText
{
    std::uint32_t code;
    const char* text;
};

// Has a text for every nonzero code that ExceptionCodeForSignal can return; a new code there needs
// a row here too. The article is part of the text.
constexpr ExceptionText kExceptionTexts[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x40000015, "a Fatal Application Exit"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a C++ Language Runtime Exception"},
};

struct SignalCodeException
{
    int signal;
    int signalCode; // -1: any code
    std::uint32_t code;
};

// The first matching row wins, so the -1 row of a signal must stay below its specific rows. With
// {SIGBUS, -1} on top, BUS_ADRALN would be reported as 0xC0000006.
constexpr SignalCodeException kSignalExceptions[] = {
    {SIGBUS, BUS_ADRALN, 0x80000002},
    {SIGBUS, -1, 0xC0000006},
    {SIGILL, ILL_PRVOPC, 0xC0000096},
    {SIGILL, ILL_PRVREG, 0xC0000096},
    {SIGILL, -1, 0xC000001D},
    {SIGFPE, FPE_INTDIV, 0xC0000094},
    {SIGFPE, FPE_INTOVF, 0xC0000095},
    {SIGFPE, FPE_FLTDIV, 0xC000008E},
    {SIGFPE, FPE_FLTOVF, 0xC0000091},
    {SIGFPE, FPE_FLTUND, 0xC0000093},
    {SIGFPE, FPE_FLTRES, 0xC000008F},
    {SIGFPE, FPE_FLTSUB, 0xC000008C},
    {SIGFPE, -1, 0xC0000090},
    {SIGABRT, -1, 0x40000015},
    {SIGTRAP, -1, kExceptionBreakpoint},
};

struct SignalText
{
    int signal;
    const char* name;
};

constexpr SignalText kSignalNames[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"},
    {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
};

// Bare file names, compared whole: a name with a folder in front of it does not match.
constexpr const char* kExcludedModules[] = {
    "iexplore.exe", "firefox.exe", "Flash9.ocx", "ntdll.dll", "Explorer.EXE", "QuickTimeH264.qtx",
    "wmnetmgr.dll", "RPCRT4.dll", "mshtml.dll", "ieframe.dll", "dirapi.dll", "mswsock.dll",
    "ole32.dll", "Download.dll", "WebHelper.dll", "AcroIEHelper.dll", "Shockwave 3d Asset.x32",
    "Flash9b.ocx", "Flash9c.ocx", "Flash9d.ocx", "Flash9e.ocx", "Flash9f.ocx", "Flash9g.ocx",
};

// A push or call past the end of the stack faults just below the stack pointer, a write
// into a frame that was just allocated past it just above; the memory around a valid
// stack pointer is otherwise always mapped, so a fault this close to it is the stack's end.
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;
} // namespace

std::uint32_t ExceptionCodeForSignal(int signal, int signalCode, std::uintptr_t faultAddress, std::uintptr_t stackPointer)
{
    if (signal == SIGSEGV)
    {
        // The smaller address is subtracted from the larger because the type is unsigned; a fault
        // 8 bytes below the stack pointer would otherwise wrap to a huge distance instead of 8.
        const std::uintptr_t distance = faultAddress > stackPointer ? faultAddress - stackPointer : stackPointer - faultAddress;
        const bool nearStackPointer = distance < kStackOverflowReach;
        // Signals sent by kill or raise have a code of 0 or less and carry no fault address, so
        // they count as access violations. The limit itself is outside: a distance of 65535 is a
        // stack overflow, 65536 is not.
        return signalCode > 0 && nearStackPointer ? kExceptionStackOverflow : kExceptionAccessViolation;
    }
    for (const SignalCodeException& entry : kSignalExceptions)
    {
        if (entry.signal == signal && (entry.signalCode == -1 || entry.signalCode == signalCode))
            return entry.code;
    }
    // Reached by signals without a row, such as SIGSYS. Zero is not in kExceptionTexts, so it
    // reads as the unknown type.
    return 0;
}

const char* DescribeExceptionCode(std::uint32_t code)
{
    for (const ExceptionText& entry : kExceptionTexts)
    {
        if (entry.code == code)
            return entry.text;
    }
    return "an Unknown exception type";
}

const char* SignalName(int signal)
{
    for (const SignalText& entry : kSignalNames)
    {
        if (entry.signal == signal)
            return entry.name;
    }
    return "unknown signal";
}

bool IsExcludedCrashModule(const char* moduleFileName)
{
    for (const char* excluded : kExcludedModules)
    {
        if (strcasecmp(excluded, moduleFileName) == 0)
            return true;
    }
    return false;
}
