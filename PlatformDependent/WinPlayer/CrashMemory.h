#pragma once
// Reading memory that may not be readable, without faulting: the crash report reads the
// crashing thread's stack and code and the headers of loaded modules, and a second fault
// inside the signal handler would end the process with half a report. The kernel does
// the copy and answers with an error instead of a signal. Raw system calls keep sanitizer
// interceptors from inspecting the source range themselves. Safe in a signal handler.

#include <cstddef>
#include <cstdint>

// Copies up to `count` bytes from `address`; returns how many bytes from the start of the
// range could be read (0 when the first byte cannot).
std::size_t SafeReadMemory(void* destination, std::uintptr_t address, std::size_t count);

// The same through a pipe (the kernel refuses to write an unreadable source into it), for
// systems that forbid reading one's own memory with process_vm_readv.
std::size_t SafeReadMemoryThroughPipe(void* destination, std::uintptr_t address, std::size_t count);
