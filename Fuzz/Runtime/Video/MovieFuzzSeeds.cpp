// Writes the movie fuzzers' seed files: small movies from the test video writer with and
// without sound and "DURATION", in every chroma layout, at odd sizes and offsets; and
// stored movie textures holding two of them, in both byte orders, for each reader.
// Usage: MovieFuzzSeeds <movie corpus folder> <movie texture object corpus folder>

#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr)
        std::fclose(file);
    return written;
}

// A stored movie texture holding the movie: the flag byte (bit 0 big-endian, bit 1 the
// converting reader), then the object's bytes in that order.
bool WriteObjectSeeds(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& movieBytes)
{
    auto* movie = static_cast<MovieTexture*>(
        CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    movie->SetName(name.c_str());
    movie->SetSerializedFields(movieBytes, true, PPtr<AudioClip>());
    std::vector<std::uint8_t> native;
    {
        VectorCache cache(native);
        BinaryWrite writer(0);
        writer.GetCachedWriter().Init(cache, 0);
        movie->VirtualTransfer(writer);
        writer.GetCachedWriter().End();
    }
    TypeTree tree;
    BuildTypeTree(*movie, tree, 0);
    DeleteObjectWithAllocator(movie);
    std::vector<std::uint8_t> swapped;
    std::string error;
    if (!SwapStoredByteOrder(tree, native, swapped, error))
        return false;
    for (std::uint8_t flags = 0; flags < 4; ++flags)
    {
        std::vector<std::uint8_t> seed{flags};
        const std::vector<std::uint8_t>& body = (flags & 1) != 0 ? swapped : native;
        seed.insert(seed.end(), body.begin(), body.end());
        if (!WriteFile(folder + "/" + name + "-" + std::to_string(flags), seed))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <movie corpus folder> <movie texture object corpus folder>\n", argv[0]);
        return 2;
    }
    RegisterAllClasses();
    InitializeAllClasses();
    TestTone tone;
    tone.frequency = 8000;
    tone.seconds = 0.3f;
    std::vector<std::pair<std::string, TestVideo>> seeds;
    TestVideo small;
    small.width = 3;
    small.height = 5;
    small.pictureX = 1;
    small.pictureY = 3;
    small.frames = 3;
    seeds.push_back({"video-420-3x5", small});
    small.pixelFormat = 2;
    seeds.push_back({"video-422-3x5", small});
    small.pixelFormat = 3;
    small.duration = "0.3";
    seeds.push_back({"video-444-duration", small});
    TestVideo withSound;
    withSound.width = 8;
    withSound.height = 8;
    withSound.frames = 3;
    withSound.sound = tone;
    seeds.push_back({"video-and-sound", withSound});
    TestVideo soundOnly;
    soundOnly.hasVideo = false;
    soundOnly.sound = tone;
    seeds.push_back({"sound-only", soundOnly});
    for (const auto& [name, video] : seeds)
    {
        const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
        if (!WriteFile(std::string(argv[1]) + "/" + name, bytes))
            return 1;
        if ((name == "video-420-3x5" || name == "video-and-sound") && !WriteObjectSeeds(argv[2], name, bytes))
            return 1;
    }
    return 0;
}
