// Writes the seed files of the web-data stream fuzzers: streams of several files and
// entries, both header versions, names and ranges the cache must refuse, behind the
// fuzzers' slice-size byte.
// Usage: WebStreamFuzzSeeds <corpus folder> (the memory and the cache writer fuzzers share it)
#include "Fuzz/Runtime/WebStream/WebStreamSeedFile.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 1;
    const std::vector<WebStreamFileSource> files = {{"CAB-b", std::string(3000, 'b')}, {"BuildPlayer-a", "alpha"}};
    WriteWebStreamSeed(folder, "two-files", 3, WriteWebStream(files, {}, {0, 0}));
    WebStreamHeaderValues version1;
    version1.formatVersion = 1;
    version1.entriesNeeded = 1;
    WriteWebStreamSeed(folder, "version-1-one-needed", 0, WriteWebStream(files, version1, {1, 0}));
    WriteWebStreamSeed(folder, "no-files", 1, WriteWebStream({}));
    WriteWebStreamSeed(folder, "bad-directory", 2,
              WrapWebStream(EncodeWebStreamDirectory({{"x", 30, 5}, {"x", 0, 5}}) + std::string(40, 'z')));
    WriteWebStreamSeed(folder, "names-leaving-the-folder", 4,
              WriteWebStream({{"../x", "up"}, {"a/b", "down"}, {"__info", "index"}, {"", "empty"}}));
    WriteWebStreamSeed(folder, "overlapping-files", 0,
              WrapWebStream(EncodeWebStreamDirectory({{"a", 30, 20}, {"b", 40, 20}}) + std::string(60, 'o')));
    return 0;
}
