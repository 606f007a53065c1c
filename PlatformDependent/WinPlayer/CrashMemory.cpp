/*
 * Copies memory from an address that may be unmapped by letting the kernel do the access.
 * SafeReadMemory tries process_vm_readv on the process itself and turns to the pipe copy only when
 * that call is missing or forbidden. Both report a byte count and put errno back after a copy.
 */
#include "PlatformDependent/WinPlayer/CrashMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
constexpr std::uintptr_t kPageSize = 4096;

long RawProcessVmReadv(void* destination, std::uintptr_t address, std::size_t count)
{
    iovec local{destination, count};
    iovec remote{reinterpret_cast<void*>(address), count};
    return syscall(SYS_process_vm_readv, static_cast<long>(getpid()), &local, 1L, &remote, 1L, 0L);
}
} // namespace

std::size_t SafeReadMemory(void* destination, std::uintptr_t address, std::size_t count)
{
    if (count == 0)
        return 0;
    const int savedErrno = errno;
    const long read = RawProcessVmReadv(destination, address, count);
    std::size_t result = 0;
    // Other errors, such as EFAULT for an unmapped address, leave the result at 0, as a second
    // attempt would meet the same page.
    if (read >= 0)
        result = static_cast<std::size_t>(read);
    else if (errno == ENOSYS || errno == EPERM)
        result = SafeReadMemoryThroughPipe(destination, address, count);
    errno = savedErrno;
    return result;
}

std::size_t SafeReadMemoryThroughPipe(void* destination, std::uintptr_t address, std::size_t count)
{
    int fds[2];
    if (syscall(SYS_pipe2, fds, O_CLOEXEC) != 0)
        return 0;
    const int savedErrno = errno;
    std::size_t done = 0;
    auto* out = static_cast<unsigned char*>(destination);
    // Page by page: a page is readable as a whole or not at all, and one page always fits
    // into the pipe's buffer.
    while (done < count)
    {
        const std::uintptr_t at = address + done;
        // Reading 32 bytes at 0x1FF0 takes 16 up to the page end at 0x2000, then 16 more.
        std::size_t chunk = kPageSize - (at % kPageSize);
        if (chunk > count - done)
            chunk = count - done;
        const long written = syscall(SYS_write, fds[1], reinterpret_cast<const void*>(at), chunk);
        if (written <= 0)
            break;
        // Emptying the pipe in each round keeps the next write from blocking on a full one.
        const long got = syscall(SYS_read, fds[0], out + done, static_cast<std::size_t>(written));
        if (got != written)
            break;
        done += static_cast<std::size_t>(written);
        if (static_cast<std::size_t>(written) != chunk)
            break;
    }
    syscall(SYS_close, fds[0]);
    syscall(SYS_close, fds[1]);
    errno = savedErrno;
    return done;
}
