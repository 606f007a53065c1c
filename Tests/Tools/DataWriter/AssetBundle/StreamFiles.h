#pragma once
// The files of a web-data stream as the engine's decoder finds them.

#include <map>
#include <string>

// Name -> bytes of every file; empty with the error when the stream cannot be decoded.
std::map<std::string, std::string> DecodeStreamFiles(const std::string& stream, std::string& error);
