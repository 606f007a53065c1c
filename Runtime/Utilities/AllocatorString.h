#pragma once
// Strings and vectors whose memory comes from the allocator of the object that owns
// them (object names, component lists).

#include "Runtime/Utilities/AllocatorReference.h"

#include <string>
#include <vector>

using AllocatorString = std::basic_string<char, std::char_traits<char>, BoundAllocator<char>>;

template <class T>
using AllocatorVector = std::vector<T, BoundAllocator<T>>;
