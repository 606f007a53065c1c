#pragma once
// Texts on a bit stream: a compressed length, then the characters, cut at a limit (4096
// for state and RPC parameters). The reader refuses a length beyond the limit or beyond
// the bits left before it allocates anything.

#include <cstddef>
#include <string>

class BitStream;

namespace StringCompressor
{
constexpr size_t kDefaultMaxCharacters = 4096;

void EncodeString(const std::string& text, BitStream& stream, size_t maxCharacters = kDefaultMaxCharacters);
// False, with `text` empty and the stream where it was, when the length is refused or the
// characters run past the end.
bool DecodeString(std::string& text, BitStream& stream, size_t maxCharacters = kDefaultMaxCharacters);
} // namespace StringCompressor
