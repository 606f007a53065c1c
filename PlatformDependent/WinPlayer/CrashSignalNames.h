#pragma once
// How a Linux fault signal reads in the crash report. The report speaks in exception
// codes (the 32-bit status values that name a fault on the player's other platform), so
// that its texts and numbers stay the same everywhere; each signal and signal code maps
// to one of them:
//
//   SIGSEGV, fault address within 64 KB of the stack pointer (sent by the kernel)
//                                        0xC00000FD "a Stack Overflow"
//   SIGSEGV, any other                   0xC0000005 "an Access Violation"
//   SIGBUS  BUS_ADRALN                   0x80000002 "a Datatype Misalignment"
//   SIGBUS  any other (a mapped file or device page that cannot be read)
//                                        0xC0000006 "an In Page Error"
//   SIGILL  ILL_PRVOPC, ILL_PRVREG       0xC0000096 "a Privileged Instruction"
//   SIGILL  any other                    0xC000001D "an Illegal Instruction"
//   SIGFPE  FPE_INTDIV                   0xC0000094 "an Integer Divide by Zero"
//   SIGFPE  FPE_INTOVF                   0xC0000095 "an Integer Overflow"
//   SIGFPE  FPE_FLTDIV                   0xC000008E "a Float Divide by Zero"
//   SIGFPE  FPE_FLTOVF                   0xC0000091 "a Float Overflow"
//   SIGFPE  FPE_FLTUND                   0xC0000093 "a Float Underflow"
//   SIGFPE  FPE_FLTRES                   0xC000008F "a Float Inexact Result"
//   SIGFPE  FPE_FLTINV, any other        0xC0000090 "a Float Invalid Operation"
//   SIGFPE  FPE_FLTSUB                   0xC000008C "a Array Bounds Exceeded"
//   SIGABRT                              0x40000015 "a Fatal Application Exit"
//                                        (the status abort() ends a process with there)
//   SIGTRAP                              0x80000003 "a Breakpoint" (never reported)
//   any other signal                     0          "an Unknown exception type"

#include <csignal>
#include <cstdint>

constexpr std::uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr std::uint32_t kExceptionBreakpoint = 0x80000003;
constexpr std::uint32_t kExceptionStackOverflow = 0xC00000FD;

// The fault signals the crash handler catches.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kCrashSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

// The exception code of a signal. The fault address and stack pointer tell a stack
// overflow from other invalid accesses.
std::uint32_t ExceptionCodeForSignal(int signal, int signalCode, std::uintptr_t faultAddress, std::uintptr_t stackPointer);

// The text of an exception code, "an Unknown exception type" for codes not in the table.
const char* DescribeExceptionCode(std::uint32_t code);

// "SIGSEGV" and the like; "unknown signal" for others.
const char* SignalName(int signal);

// Modules of browsers and system libraries of the other platform, in which the player
// does not report a crash (the fault is the host's). Compared without regard to case.
bool IsExcludedCrashModule(const char* moduleFileName);
