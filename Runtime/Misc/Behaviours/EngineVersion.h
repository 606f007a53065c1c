#pragma once
// Engine version texts ("1.6.0", "2.6.0a1") as numbers that compare in version order.

#include <cstdint>
#include <string_view>

// The version of the engine this player is, as scripts and web servers read it.
constexpr const char* kQuarnVersion = "2.6.0f1";

// Nibbles from the top: major tens, major units, minor, patch, release kind (d, a, b,
// then f or r), then the three digits of the build: "2.6.0a1" is 0x02604001. An empty
// text is 0; a text that ends early takes release "r" and zeros.
std::uint32_t VersionStringToNumber(std::string_view text);
