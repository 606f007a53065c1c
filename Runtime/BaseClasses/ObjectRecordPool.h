#pragma once
// Memory for the records of engine objects made through the default allocator. A level or
// prefab makes objects by the ten thousand: from the heap, each fresh 4 KiB page of them
// takes a page fault of its own, which in a virtual machine costs far more than the
// object's construction. Records of up to kLargestPooledRecord bytes come instead from
// slots of equal size, one size per 16 bytes, in blocks kept for the rest of the run: the
// blocks of all sizes lie one after the other, and a block's pages are backed by one
// request for every few pages as its slots are handed out, so that a size with a handful of
// records holds no more than a few pages. A freed slot goes to the next record of its size. The objects still belong to the default allocator:
// only where their record lies differs, and everything they own comes from the heap.
//
// Locked: the loading thread makes objects that the main thread destroys. Free slots are
// poisoned for the address sanitizer, which so still reports a record used after its object
// was destroyed.

#include <cstddef>

constexpr std::size_t kLargestPooledRecord = 512;

// Room for a record of this many bytes, aligned for any engine object; null when the
// memory is not there. Larger records come from the heap.
void* AllocateObjectRecord(std::size_t bytes);
// Gives back a record from AllocateObjectRecord (a pool slot, or a heap block); null is
// ignored.
void FreeObjectRecord(void* record);
// Whether the memory is a slot of the pools, free or in use.
bool IsPooledObjectRecord(const void* memory);
