// Writes the seed files of the clip fuzzer: a clip with one record of every kind, plain
// and with the compression flag and a compressed record, in both byte orders, with and
// without its stored tree, each behind the fuzzer's flags byte.
// Usage: AnimationClipFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Animation/AnimationClipFuzzTarget.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Gives each curve list and the event list one entry, so that a written clip holds an element of
// each kind and not just zero counts. The clip is changed in place; main later clears the rotation
// list again for the compressed variant.
void Fill(AnimationClip& clip)
{
    clip.SetName("Seed");
    clip.SetSampleRate(30.0f);
    QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf{0, 0, 0, 1}));
    // The key stays a unit quaternion: 0.6 squared plus 0.8 squared is 1.
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf{0, 0.6f, 0, 0.8f}));
    clip.GetRotationCurves().push_back(rotation);
    Vector3Curve position;
    position.path = "";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    // The infinite component in the last argument puts a non-finite float into the seeds.
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2), Vector3f(0, 0, 0),
                                                Vector3f(std::numeric_limits<float>::infinity(), 0, 0)));
    position.curve.SetPostInfinity(kInfinityRepeat);
    clip.GetPositionCurves().push_back(position);
    // The same curve serves as the scale record, since both lists take a Vector3Curve.
    clip.GetScaleCurves().push_back(position);
    FloatCurve intensity;
    intensity.path = "Lamp";
    intensity.attribute = "m_Intensity";
    intensity.classID = 108;
    intensity.curve.AddKey(Keyframe(0.0f, 1.0f));
    intensity.curve.AddKey(Keyframe(2.0f, 0.0f));
    intensity.curve.SetPreInfinity(kInfinityPingPong);
    clip.GetFloatCurves().push_back(intensity);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    clip.GetEventsForEditing().push_back(event);
}

// Runs the clip's own transfer with a binary writer whose cache appends to the vector. No flags
// byte or tree is added here; WriteSeed puts those in front.
std::vector<std::uint8_t> WriteClip(AnimationClip& clip)
{
    std::vector<std::uint8_t> bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(0);
    writer.GetCachedWriter().Init(cache, 0);
    clip.VirtualTransfer(writer);
    // The writer has to be ended before the vector is handed back, as it writes through a cache.
    writer.GetCachedWriter().End();
    return bytes;
}

// The compression flag set and one compressed record in place of the empty list that
// follows the (empty) rotation list.
std::vector<std::uint8_t> WithCompressedRecord(std::vector<std::uint8_t> bytes, std::size_t flagAt)
{
    CompressedAnimationCurve record;
    record.m_Path = "Arm";
    // Two items of 6 bits are 12 bits, so the packed data needs two bytes.
    record.m_Times.m_NumItems = 2;
    record.m_Times.m_BitSize = 6;
    record.m_Times.m_Data.bytes = {0x80, 0x0C};
    record.m_Values.m_NumItems = 2;
    record.m_Values.m_Data.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight items of 1 bit fill exactly one byte.
    record.m_Slopes.m_NumItems = 8;
    record.m_Slopes.m_BitSize = 1;
    record.m_Slopes.m_Data.bytes = {0xFF};
    // Written as a list, the record gets its element count in front, so these bytes can replace a
    // whole list and not just an element.
    std::vector<CompressedAnimationCurve> records{record};
    std::vector<std::uint8_t> recordBytes;
    {
        VectorCache cache(recordBytes);
        BinaryWrite writer(0);
        writer.GetCachedWriter().Init(cache, 0);
        writer.Transfer(records, "Base");
        writer.GetCachedWriter().End();
    }
    bytes[flagAt] = 1;
    // The flag with its padding takes four bytes and the count of the empty rotation list four
    // more. With the flag at 8, the compressed list starts at 16.
    const std::size_t compressedAt = flagAt + 8;
    // An empty list is only its four-byte count. That count goes first, because recordBytes brings
    // its own; keeping both would shift every later field.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(compressedAt),
                bytes.begin() + static_cast<std::ptrdiff_t>(compressedAt) + 4);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(compressedAt), recordBytes.begin(), recordBytes.end());
    return bytes;
}

// Lays a seed out as the flags byte, then the tree with its length if the flags ask for it, then
// the clip data. Without that flag the tree argument is ignored.
bool WriteSeed(const std::string& path, std::uint8_t flags, const std::vector<std::uint8_t>& tree,
               const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> seed{flags};
    if (flags & kClipFuzzStoredTree)
    {
        // The length is two bytes, low byte first in either byte order of the seed: 300 becomes
        // 0x2C, 0x01.
        seed.push_back(static_cast<std::uint8_t>(tree.size() & 0xFF));
        seed.push_back(static_cast<std::uint8_t>(tree.size() >> 8));
        seed.insert(seed.end(), tree.begin(), tree.end());
    }
    seed.insert(seed.end(), data.begin(), data.end());
    return WriteBytesToFile(seed, path);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: AnimationClipFuzzSeeds <corpus folder>\n");
        return 2;
    }
    RegisterAllClasses();
    Object* object = CreateObjectOfClass(AnimationClip::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    AnimationClip& clip = *static_cast<AnimationClip*>(object);
    Fill(clip);
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    // The same transfer that writes the data describes it here, so the tree matches the layout
    // WriteClip produces.
    clip.VirtualTransfer(builder);

    const std::vector<std::uint8_t> plain = WriteClip(clip);
    // Must come after the plain clip is written and before the compressed one, whose fixed offsets
    // count on an empty rotation list.
    clip.GetRotationCurves().clear();
    // The name "Seed" takes 8 bytes; the flag follows.
    const std::vector<std::uint8_t> compressed = WithCompressedRecord(WriteClip(clip), 8);

    int index = 0;
    for (const std::vector<std::uint8_t>* data : {&plain, &compressed})
    {
        for (bool bigEndian : {false, true})
        {
            // Starts as a copy, which the little-endian pass uses unchanged; the big-endian pass
            // has it replaced by the swapped bytes, found by walking the tree.
            std::vector<std::uint8_t> bytes = *data;
            std::string error;
            if (bigEndian && !SwapStoredByteOrder(tree, *data, bytes, error))
            {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            // The tree is stored in the byte order of its seed, so it is written anew for each
            // order.
            std::vector<std::uint8_t> storedTree;
            WriteStoredTypeTree(tree, storedTree, kCurrentSerializedFileVersion, bigEndian);
            for (bool withTree : {false, true})
            {
                const std::uint8_t flags = static_cast<std::uint8_t>((bigEndian ? kClipFuzzBigEndian : 0) |
                                                                     (withTree ? kClipFuzzStoredTree : 0));
                // The index runs on through all three loops, giving seed-0 to seed-7: plain before
                // compressed, little-endian before big-endian, without the tree before with it.
                // The big-endian plain clip with its tree is seed-3.
                const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(index++);
                if (!WriteSeed(path, flags, storedTree, bytes))
                {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    return 1;
                }
            }
        }
    }
    DeleteObjectWithAllocator(object);
    return 0;
}
