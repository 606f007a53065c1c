// Writes the seed files of the web-data stream fuzzers: streams of several files and
// entries, both header versions, names and ranges the cache must refuse, behind the
// fuzzers' slice-size byte.
// Usage: WebStreamFuzzSeeds <corpus folder> (the memory and the cache writer fuzzers share it)
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
void WriteSeed(const std::string& folder, const char* name, char slice, const std::string& stream)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fputc(slice, out);
    std::fwrite(stream.data(), 1, stream.size(), out);
    std::fclose(out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: WebStreamFuzzSeeds <corpus folder>\n");
        return 1;
    }
    const std::string folder = argv[1];
    const std::vector<WebStreamFileSource> files = {{"CAB-b", std::string(3000, 'b')}, {"BuildPlayer-a", "alpha"}};
    WriteSeed(folder, "two-files", 3, WriteWebStream(files, {}, {0, 0}));
    WebStreamHeaderValues version1;
    version1.formatVersion = 1;
    version1.entriesNeeded = 1;
    WriteSeed(folder, "version-1-one-needed", 0, WriteWebStream(files, version1, {1, 0}));
    WriteSeed(folder, "no-files", 1, WriteWebStream({}));
    WriteSeed(folder, "bad-directory", 2,
              WrapWebStream(EncodeWebStreamDirectory({{"x", 30, 5}, {"x", 0, 5}}) + std::string(40, 'z')));
    WriteSeed(folder, "names-leaving-the-folder", 4,
              WriteWebStream({{"../x", "up"}, {"a/b", "down"}, {"__info", "index"}, {"", "empty"}}));
    WriteSeed(folder, "overlapping-files", 0,
              WrapWebStream(EncodeWebStreamDirectory({{"a", 30, 20}, {"b", 40, 20}}) + std::string(60, 'o')));
    return 0;
}
