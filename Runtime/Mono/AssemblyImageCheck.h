#pragma once
// A check of assembly bytes before the runtime sees them.

#include <cstddef>

// True when the bytes hold a PE image whose headers and every section lie within them.
// The runtime trusts the section table of an image opened from memory and reads past
// the end of a truncated one.
bool IsCompletePEImage(const char* data, std::size_t size);
