// Decodes mutated packed vectors: a compressed mesh record and a compressed rotation curve
// read from the bytes, every vector unpacked in each form, the mesh rebuilt from the record
// (16- or 32-bit indices, as the flag byte says) and the curve rebuilt and evaluated.
// Nothing may read outside a vector's bytes, crash, leak or allocate beyond what the bytes
// can hold.

#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstdint>
#include <vector>

namespace
{
// Reads a flag byte and then two packed records from the rest of the input, and tests them at two
// levels. Each vector is first unpacked alone, where one that calls itself well formed must unpack
// in full. The whole records are then rebuilt into a mesh and a curve, malformed vectors included,
// so the rebuilding code has to do its own checks. The mesh comes before the curve in the stream,
// as the seed writer stores them.
struct PackedRecords
{
    CompressedMesh mesh;
    CompressedAnimationCurve curve;

    static const char* GetTypeString() { return "PackedRecords"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mesh, "mesh");
        transfer.Transfer(curve, "curve");
    }
};

void Unpack(const PackedIntVector& vector)
{
    // The item count comes from the input and sizes the buffers below, so a malformed vector must
    // be turned away before anything is allocated.
    if (!vector.IsWellFormed())
        return;
    std::vector<std::uint32_t> wide(vector.m_NumItems);
    std::vector<std::uint16_t> narrow(vector.m_NumItems);
    FUZZ_CHECK(vector.UnpackUInt32(wide.data()));
    FUZZ_CHECK(vector.UnpackUInt16(narrow.data()));
}

void Unpack(const PackedFloatVector& vector)
{
    if (!vector.IsWellFormed())
        return;
    // The calls take a first item and a count, with -1 for all. Of 5 items, 4 from item 1 must
    // succeed, while 5 from item 1 would run past the end and must be refused. The refusal is also
    // expected of vectors with 0 or 1 items.
    std::vector<float> floats(vector.m_NumItems);
    FUZZ_CHECK(vector.UnpackFloats(floats.data(), 0, -1));
    if (vector.m_NumItems >= 2)
        FUZZ_CHECK(vector.UnpackFloats(floats.data(), 1, static_cast<long>(vector.m_NumItems) - 1));
    FUZZ_CHECK(!vector.UnpackFloats(floats.data(), 1, static_cast<long>(vector.m_NumItems)));
}

void Unpack(const PackedQuatVector& vector)
{
    if (!vector.IsWellFormed())
        return;
    std::vector<Quaternionf> quaternions(vector.m_NumItems);
    FUZZ_CHECK(vector.UnpackQuats(quaternions.data()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    InitializeAllClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The flag byte is read from data[0] further down, so an empty input stops here.
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    PackedRecords records;
    {
        VectorCache cache(bytes);
        FastBinaryRead reader(0);
        reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
        reader.Transfer(records, "Base");
        reader.GetCachedReader().End();
    }
    const CompressedMesh& packed = records.mesh;
    Unpack(packed.m_Vertices);
    Unpack(packed.m_UV);
    Unpack(packed.m_BindPoses);
    Unpack(packed.m_Normals);
    Unpack(packed.m_NormalSigns);
    Unpack(packed.m_Tangents);
    Unpack(packed.m_TangentSigns);
    Unpack(packed.m_Weights);
    Unpack(packed.m_BoneIndices);
    Unpack(packed.m_Triangles);
    Unpack(records.curve.m_Times);
    Unpack(records.curve.m_Values);
    Unpack(records.curve.m_Slopes);

    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    // The flag is inverted: a clear low bit means 16-bit indices.
    mesh->m_Use16BitIndices = (data[0] & 1) ? 0 : 1;
    packed.Decompress(*mesh);
    // A channel is either absent or has one entry per vertex, even when the record's vectors
    // disagree in length.
    FUZZ_CHECK(mesh->m_UV.empty() || mesh->m_UV.size() == mesh->m_Vertices.size());
    FUZZ_CHECK(mesh->m_Normals.empty() || mesh->m_Normals.size() == mesh->m_Vertices.size());
    FUZZ_CHECK(mesh->m_Skin.empty() || mesh->m_Skin.size() == mesh->m_Vertices.size());
    mesh->ValidateLoadedData();
    DeleteObjectWithAllocator(mesh);

    QuaternionCurve curve;
    // A refused curve is a normal outcome; only an accepted one must have a key for every packed
    // time.
    if (records.curve.DecompressQuaternionCurve(curve))
    {
        FUZZ_CHECK(curve.curve.GetKeyCount() == static_cast<int>(records.curve.m_Times.m_NumItems));
        (void)curve.curve.Evaluate(0.5f);
    }
    return 0;
}
