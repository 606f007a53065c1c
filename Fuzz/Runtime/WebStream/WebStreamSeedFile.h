#pragma once
// A seed file of the fuzzers whose input is a web-data stream behind the slice-size byte
// (WebStreamFuzzFeed.h): the byte, then the stream.

#include <cstdio>
#include <string>

inline void WriteWebStreamSeed(const std::string& folder, const char* name, char slice, const std::string& stream)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fputc(slice, out);
    std::fwrite(stream.data(), 1, stream.size(), out);
    std::fclose(out);
}
