#pragma once
// Counts the heap allocations made on every thread while a CountedAllocationScope is
// alive: those through operator new and, under the address sanitizer, every malloc. The
// test program that links the CountedAllocations library replaces every form of the global
// operator new and delete with malloc and free.

#include <cstdint>

class CountedAllocationScope
{
public:
    CountedAllocationScope();
    ~CountedAllocationScope();
    CountedAllocationScope(const CountedAllocationScope&) = delete;
    CountedAllocationScope& operator=(const CountedAllocationScope&) = delete;

    // Allocations since the scope began.
    std::int64_t Count() const;
};
