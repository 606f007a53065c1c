#pragma once
// Memory for large buffers written soon after they are allocated (texture images). A block
// of at least 2 MiB starts on a 2 MiB boundary and asks the kernel for transparent huge pages
// over its whole 2 MiB extents, so its first writes fault in one page per 2 MiB instead of
// 512, which is most of the cost of a fresh image in a virtual machine. Smaller blocks are
// plain heap blocks.

#include <cstddef>
#include <cstdint>

// Null when the memory is not there; a block of 0 bytes is a valid, distinct block.
std::uint8_t* AllocateLargeBlock(std::size_t bytes);
// Frees a block from AllocateLargeBlock; null is ignored.
void FreeLargeBlock(std::uint8_t* block);
