// Reads mutated meshes through the fast reader of the data's byte order and, with a stored
// tree, through the converting reader; checks that what was read keeps the record's
// invariants, then uploads it to the null device's buffer, reads its triangles and strips,
// stripifies every sub-mesh, recomputes normals, takes its skin streams, combines it with
// itself (merged and apart, once squashed flat by its matrix) and writes it back plainly and
// compressed. Nothing may crash, leak, hang or allocate beyond what the bytes can hold.

#include "Fuzz/Runtime/Filters/Mesh/MeshFuzzTarget.h"
#include "Runtime/Filters/Mesh/Renderers/CombineMeshes.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/StoredObjectInput.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// What validation promises every loaded mesh.
void CheckInvariants(const Mesh& mesh)
{
    const std::size_t vertices = mesh.m_Vertices.size();
    FUZZ_CHECK(mesh.m_Use16BitIndices == 0 || mesh.m_Use16BitIndices == 1);
    const std::size_t e = static_cast<std::size_t>(mesh.GetIndexSize());
    FUZZ_CHECK(mesh.m_IndexBuffer.size() % e == 0);
    for (const SubMesh& range : mesh.m_SubMeshes)
        FUZZ_CHECK(range.firstByte % e == 0 && range.firstByte + std::uint64_t(range.indexCount) * e <= mesh.m_IndexBuffer.size());
    FUZZ_CHECK(mesh.m_Normals.empty() || mesh.m_Normals.size() == vertices);
    FUZZ_CHECK(mesh.m_Tangents.empty() || mesh.m_Tangents.size() == vertices);
    FUZZ_CHECK(mesh.m_UV.empty() || mesh.m_UV.size() == vertices);
    FUZZ_CHECK(mesh.m_UV1.empty() || mesh.m_UV1.size() == vertices);
    FUZZ_CHECK(mesh.m_Colors.empty() || mesh.m_Colors.size() == vertices);
    FUZZ_CHECK(mesh.m_Skin.empty() || mesh.m_Skin.size() == vertices);
    FUZZ_CHECK(mesh.m_CollisionVertexCount >= 0 && std::size_t(mesh.m_CollisionVertexCount) <= vertices);
    for (std::uint32_t index : mesh.m_CollisionTriangles)
        FUZZ_CHECK(index < std::uint32_t(mesh.m_CollisionVertexCount));
}

void Exercise(Mesh& mesh)
{
    CheckInvariants(mesh);
    int missing = 0;
    (void)mesh.GetVertexBuffer(kMeshChannelPosition | kMeshChannelNormal | kMeshChannelUV1 | kMeshChannelTangent,
                               missing);
    // Items of zero width make large meshes from few bytes; the readers below are linear in
    // their size and add nothing new past this size but time.
    if (mesh.m_Vertices.size() > 100000 || mesh.m_IndexBuffer.size() > 400000 || mesh.m_BindPose.size() > 10000)
        return;
    (void)mesh.GetVertexBuffer(0x3F, missing);
    std::vector<std::uint32_t> triangles, strip;
    mesh.GetTriangles(triangles);
    for (std::uint32_t index : triangles)
        FUZZ_CHECK(index < mesh.m_Vertices.size());
    for (int i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        mesh.GetTriangleStrip(strip, i);
        mesh.GetSubMeshTriangles(triangles, i);
        // Stripify's cost grows with strips times faces; large lists add nothing new.
        if (triangles.size() <= 3000)
            (void)Stripify(triangles.data(), static_cast<int>(triangles.size()), strip);
        (void)mesh.GetSubMeshIndexData(i);
    }
    std::uint32_t one[3];
    (void)mesh.GetTriangle(0, one);
    (void)mesh.GetSkinStream(4);
    (void)mesh.GetSkinStream(2);
    (void)mesh.GetSkinStream(1);
    mesh.RecalculateNormals();

    // Combined with itself: its first and last sub-mesh, the second squashed to zero height
    // (a zero column of the matrix); a refusal leaves the output empty.
    if (mesh.m_Vertices.size() <= 20000)
    {
        Matrix4x4f flat;
        flat.SetScale({2.0f, 0.0f, 1.0f});
        const CombineInstance inputs[] = {{&mesh, 0, Matrix4x4f().SetIdentity()},
                                          {&mesh, mesh.GetSubMeshCount() - 1, flat}};
        for (bool merge : {true, false})
        {
            FuzzObjectOf<Mesh> combined;
            (void)CombineMeshes(inputs, *combined, merge, true);
            CheckInvariants(*combined);
        }
    }

    // Written back plainly and compressed, and read again.
    for (std::uint8_t level : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(4)})
    {
        if (mesh.m_Vertices.size() > 20000)
            break;
        mesh.m_MeshCompression = level;
        const std::vector<std::uint8_t> written = WriteFuzzedObject(mesh);
        FuzzObjectOf<Mesh> again;
        ReadFuzzedObjectFast(written, 0, false, *again);
        CheckInvariants(*again);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    InitializeAllClasses();
    StartNullGfxDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StoredObjectInput input;
    if (!ParseStoredObjectInput(data, size, kMeshFuzzBigEndian, kMeshFuzzStoredTree, input))
        return 0;
    ReadStoredObjectInputBothWays<Mesh>(input, [](Mesh& mesh) { Exercise(mesh); });
    return 0;
}
