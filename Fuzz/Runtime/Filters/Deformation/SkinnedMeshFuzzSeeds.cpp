// Writes the seed files of the skinned mesh fuzzer: a two-bone ribbon with sound weights
// and each flag, and inputs with NaN and zero weights, indices past the bones, short bind
// poses, stray bone entries and 40 bones (skin matrices on the heap).
// Usage: SkinnedMeshFuzzSeeds <corpus folder>

#include "Fuzz/Runtime/Filters/Deformation/SkinnedMeshFuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Expands a table of small parameter sets into byte files. Each Seed row names a file and holds
// the values that vary; Encode lays them out with Put as header, vertices and bones, and main
// writes the result. The order of the Put calls has to match the input layout exactly, because
// nothing in the bytes marks where a value begins. Three fields touch only part of the data:
// weight0 sets the first two weights, indexOffset shifts the second bone index of each vertex, and
// boneKind applies to bone 1.
struct Seed
{
    const char* name;
    std::uint8_t flags;
    std::int32_t quality;
    int vertices;
    int bones;
    std::int8_t meshPosesDelta, rendererPosesDelta;
    float weight0;
    std::int32_t indexOffset;
    std::uint8_t boneKind;
};

// Appends the value's bytes in the machine's own order, without padding. Callers spell out T
// because it decides the size: a plain literal would go in as a four-byte int. The copy uses
// memcpy since offsets need not be aligned; the quality, for one, starts at byte 1.
template <class T>
void Put(std::vector<std::uint8_t>& out, T value)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// The size is 12 bytes of header, 56 per vertex and 5 per bone: the ribbon with 24 vertices and 2
// bones takes 12 + 1344 + 10 = 1366 bytes.
std::vector<std::uint8_t> Encode(const Seed& seed)
{
    std::vector<std::uint8_t> out;
    Put<std::uint8_t>(out, seed.flags);
    Put<std::int32_t>(out, seed.quality);
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(seed.vertices));
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(seed.bones));
    Put<std::int8_t>(out, seed.meshPosesDelta);
    Put<std::int8_t>(out, seed.rendererPosesDelta);
    Put<std::uint8_t>(out, 0x0B);
    for (int v = 0; v < seed.vertices; ++v)
    {
        const float x = 0.1f * static_cast<float>(v);
        // Position, then normal: y alternates between -0.5 and 0.5 while x grows, so vertex 3 is
        // at (0.3, 0.5, 0), and each normal is (0, 0, 1).
        for (float value : {x, v % 2 ? 0.5f : -0.5f, 0.0f, 0.0f, 0.0f, 1.0f})
            Put<float>(out, value);
        // The first two weights add up to 1: 0.75 gives 0.75 and 0.25, and 0 moves all the weight
        // to the second. A NaN spoils both, as 1 - NaN is NaN.
        for (float weight : {seed.weight0, 1.0f - seed.weight0, 0.0f, 0.0f})
            Put<float>(out, weight);
        // The offset is added after the wrap, so it can leave the range of bones: with 2 bones and
        // an offset of 5, vertex 0 gets 0, 6, 0, 1. The max keeps the remainder defined for a seed
        // without bones.
        for (int k = 0; k < 4; ++k)
            Put<std::int32_t>(out, (v + k) % std::max(1, seed.bones) + (k == 1 ? seed.indexOffset : 0));
    }
    for (int bone = 0; bone < seed.bones; ++bone)
    {
        // With a single bone the seed's kind is not used, since only the second entry takes it.
        Put<std::uint8_t>(out, bone == 1 ? seed.boneKind : 0);
        // The turn grows with the index and starts at 0.1, so no bone stands still.
        Put<float>(out, 0.1f * static_cast<float>(bone + 1));
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values follow the order of Seed's fields, and both counts must stay below the limits of 300.
    // A delta is relative to the bone count: -1 with 3 bones asks for two bind poses.
    const Seed seeds[] = {
        {"ribbon", kSkinFuzzSkinNormals | kSkinFuzzMeshHasNormals, 2, 24, 2, 0, 0, 0.75f, 0, 0},
        {"offscreen-4-bones", kSkinFuzzUpdateWhenOffscreen | kSkinFuzzMeshHasNormals, 4, 30, 3, 0, 0, 0.5f, 0, 0},
        {"visible-1-bone", kSkinFuzzVisible | kSkinFuzzSkinNormals, 1, 12, 2, 0, 0, 1.0f, 0, 0},
        {"nan-weights", kSkinFuzzUpdateWhenOffscreen, 2, 9, 2, 0, 0, nan, 0, 0},
        {"zero-weights", kSkinFuzzUpdateWhenOffscreen, 4, 9, 2, 0, 0, 0.0f, 0, 0},
        {"index-past-bones", kSkinFuzzUpdateWhenOffscreen, 2, 9, 2, 0, 0, 0.5f, 5, 0},
        {"negative-index", kSkinFuzzUpdateWhenOffscreen, 2, 9, 2, 0, 0, 0.5f, -3, 0},
        {"short-bind-poses", kSkinFuzzUpdateWhenOffscreen, 2, 9, 3, -1, -1, 0.5f, 0, 0},
        {"stray-bone", kSkinFuzzUpdateWhenOffscreen | kSkinFuzzReplaceTheBones, 2, 9, 3, 0, 0, 0.5f, 0, 2},
        {"destroyed-bone-deleted-mesh", kSkinFuzzUpdateWhenOffscreen | kSkinFuzzDestroyABone | kSkinFuzzDeleteTheMesh, 4,
         9, 3, 0, 0, 0.5f, 0, 3},
        {"quality-3", kSkinFuzzUpdateWhenOffscreen, 3, 9, 2, 0, 0, 0.5f, 0, 0},
        {"40-bones", kSkinFuzzUpdateWhenOffscreen | kSkinFuzzSkinNormals | kSkinFuzzMeshHasNormals, 4, 60, 40, 0, 0, 0.25f,
         0, 1},
    };
    for (const Seed& seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/seed-" + seed.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        // The first file that cannot be opened ends the run; seeds written before it stay in the
        // folder.
        if (file == nullptr)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const std::vector<std::uint8_t> bytes = Encode(seed);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return 0;
}
