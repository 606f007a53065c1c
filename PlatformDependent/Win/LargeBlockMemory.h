#pragma once
// Memory for large buffers written soon after they are allocated (texture images). A block
// is an ordinary heap block that asks the kernel for transparent huge pages over the whole
// 2 MiB pages lying inside it, so its first writes fault in one page per 2 MiB instead of
// 512, which is most of the cost of a fresh image in a virtual machine. Blocks holding no
// whole 2 MiB page get no advice. Heap blocks, not aligned mappings: a freed image's memory
// is reused warm by the next one of its size.

#include <cstddef>
#include <cstdint>

// Null when the memory is not there; a block of 0 bytes is a valid, distinct block.
std::uint8_t* AllocateLargeBlock(std::size_t bytes);
// Resizes a block from AllocateLargeBlock or ResizeLargeBlock (null: makes a new one) to
// `bytes`, keeping its bytes, and asks for huge pages over the whole 2 MiB pages of the
// result. Null when the memory is not there; the old block is then still valid. For a size
// known in full: the advice splits the block's mapping, so growing the block again copies it
// where a plain heap block would be moved without a copy.
std::uint8_t* ResizeLargeBlock(std::uint8_t* block, std::size_t bytes);
// Frees a block from AllocateLargeBlock or ResizeLargeBlock; null is ignored.
void FreeLargeBlock(std::uint8_t* block);
