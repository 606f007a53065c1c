// The stored form of meshes: the type tree, the writer and every reader in both byte
// orders for plain and compressed meshes, data files, the older versions 1 to 3 written
// by our writer from their own layouts, and the validation of what was read.

#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tools/DataWriter/Mesh/LegacyMeshLayout.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mesh_test;

namespace
{
// Every channel, two sub-meshes (a list and a strip), colours with distinct bytes.
void FillSampleMesh(Mesh& mesh, bool use16)
{
    // Set before SetTriangles fills the index buffer, so that the indices are stored in the width
    // the flag names.
    mesh.m_Use16BitIndices = use16 ? 1 : 0;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv, uv1;
    std::vector<Vector3f> normals;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    for (int i = 0; i < 6; ++i)
    {
        // The values vary per vertex and include negatives and fractions, so a shifted, swapped or
        // truncated element shows up in the comparison.
        const float f = static_cast<float>(i);
        vertices.push_back({f, f * 0.5f - 1.0f, 2.0f - f});
        uv.push_back({f * 0.1f, 1.0f - f * 0.1f});
        uv1.push_back({f * 0.2f, 0.3f});
        normals.push_back(NormalizeSafe(Vector3f{1.0f, f, 0.5f}));
        // The sign in w alternates, -1 for even vertices and 1 for odd ones, so a reader that
        // loses the handedness is caught.
        tangents.push_back({0, 0, 1, i % 2 ? 1.0f : -1.0f});
        colors.push_back({static_cast<std::uint8_t>(10 + i), 20, 30, 40});
        BoneInfluence influence;
        // The two weights add up to 1, and the bone indices run in opposite directions so that
        // mixing up the two slots is noticed.
        influence.weight[0] = 0.75f;
        influence.weight[1] = 0.25f;
        influence.boneIndex[0] = i;
        influence.boneIndex[1] = 5 - i;
        skin.push_back(influence);
    }
    mesh.SetVertices(vertices.data(), 6);
    mesh.SetUV(uv.data(), 6);
    mesh.SetUV1(uv1.data(), 6);
    mesh.SetNormals(normals.data(), 6);
    mesh.SetTangents(tangents.data(), 6);
    mesh.SetColors32(colors.data(), 6);
    mesh.SetBoneWeights(skin.data(), 6);
    Matrix4x4f pose;
    pose.SetIdentity();
    // One element differs from the identity, so a pose that was reset instead of read does not
    // compare equal.
    pose.m_Data[12] = 3.0f;
    mesh.SetBindPoses(&pose, 1);
    // Both sub-meshes must exist before SetTriangles addresses index 1.
    mesh.SetSubMeshCount(2);
    const std::uint32_t list[] = {0, 1, 2, 2, 1, 3};
    // The list holds 6 indices and the strip 4, two triangles each. With 16-bit indices the list
    // fills bytes 0 to 11 and the strip bytes 12 to 19, which the damage tests below rely on.
    const std::uint32_t strip[] = {2, 3, 4, 5};
    mesh.SetTriangles(list, 6, 0, false);
    mesh.SetTriangles(strip, 4, 1, true);
    mesh.m_MeshUsageFlags = 0;
}

// Compares the stored fields exactly, floats included, because uncompressed data must survive
// without any rounding. Of the bind poses just the first is compared by value, which suffices for
// the sample's single pose.
void ExpectSamePlainMesh(const Mesh& read, const Mesh& written)
{
    EXPECT_STREQ(read.GetName(), written.GetName());
    EXPECT_EQ(read.m_Use16BitIndices, written.m_Use16BitIndices);
    EXPECT_EQ(read.m_SubMeshes, written.m_SubMeshes);
    EXPECT_EQ(read.m_IndexBuffer, written.m_IndexBuffer);
    EXPECT_EQ(read.m_Vertices, written.m_Vertices);
    EXPECT_EQ(read.m_UV, written.m_UV);
    EXPECT_EQ(read.m_UV1, written.m_UV1);
    EXPECT_EQ(read.m_Normals, written.m_Normals);
    EXPECT_EQ(read.m_Tangents, written.m_Tangents);
    EXPECT_EQ(read.m_Colors, written.m_Colors);
    EXPECT_EQ(read.m_Skin, written.m_Skin);
    EXPECT_EQ(read.m_BindPose.size(), written.m_BindPose.size());
    if (!read.m_BindPose.empty())
    {
        EXPECT_EQ(read.m_BindPose[0], written.m_BindPose[0]);
    }
    EXPECT_EQ(read.m_LocalAABB, written.m_LocalAABB);
    EXPECT_EQ(read.m_CollisionTriangles, written.m_CollisionTriangles);
    EXPECT_EQ(read.m_CollisionVertexCount, written.m_CollisionVertexCount);
    EXPECT_EQ(read.m_MeshCompression, written.m_MeshCompression);
}

// Within the step each packed channel's range and width allow.
void ExpectCompressedMeshClose(const Mesh& read, const Mesh& written)
{
    // Packs the original again to learn the range and bit width each channel gets, so the
    // tolerances follow the compression level instead of being fixed here.
    CompressedMesh packed;
    packed.Compress(written, written.m_MeshCompression);
    // One quantisation step: n bits split the range into 2^n - 1 intervals. A range of 10 in 8
    // bits gives 10 / 255, about 0.039. The added 1e-5 leaves room for float rounding.
    auto step = [](const PackedFloatVector& v) {
        return v.m_Range / (std::ldexp(1.0, v.m_BitSize) - 1.0) + 1e-5;
    };
    // Indices, sub-meshes and colours must come back exactly; compression may cost precision in
    // the float channels alone.
    EXPECT_EQ(read.m_IndexBuffer, written.m_IndexBuffer);
    EXPECT_EQ(read.m_SubMeshes, written.m_SubMeshes);
    EXPECT_EQ(read.m_Colors, written.m_Colors);
    // The loop below indexes by vertex, so these sizes are asserted first. A failed ASSERT leaves
    // this helper but not the test that called it.
    ASSERT_EQ(read.m_Vertices.size(), written.m_Vertices.size());
    ASSERT_EQ(read.m_UV1.size(), written.m_UV1.size());
    ASSERT_EQ(read.m_Skin.size(), written.m_Skin.size());
    for (std::size_t i = 0; i < read.m_Vertices.size(); ++i)
    {
        EXPECT_NEAR(read.m_Vertices[i].y, written.m_Vertices[i].y, step(packed.m_Vertices));
        // The second UV set is held to the step of m_UV in the packed mesh.
        EXPECT_NEAR(read.m_UV1[i].x, written.m_UV1[i].x, step(packed.m_UV));
        EXPECT_NEAR(read.m_Normals[i].x, written.m_Normals[i].x, step(packed.m_Normals));
        // w is a sign, so it has to be exact, unlike the other tangent components, which are not
        // compared.
        EXPECT_EQ(read.m_Tangents[i].w, written.m_Tangents[i].w);
        // Allows one step of a five-bit fraction, since 31 = 2^5 - 1.
        EXPECT_NEAR(read.m_Skin[i].weight[0], written.m_Skin[i].weight[0], 1.0 / 31.0);
        EXPECT_EQ(read.m_Skin[i].boneIndex[1], written.m_Skin[i].boneIndex[1]);
    }
    EXPECT_EQ(read.m_BindPose.size(), 1u);
}

// A quad in one of the older layouts. The normals and the tangent-space records hold different
// values on purpose, (0, 0, 1) against (0, 1, 0), so the conversion test can tell which of them a
// version was read from.
LegacyMeshLayout SampleOldMesh(int version)
{
    LegacyMeshLayout old;
    old.version = version;
    old.name = "Old";
    old.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    old.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    old.colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    old.bounds.m_Extent = Vector3f{0.5f, 0.5f, 0};
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.triangleCount = 2;
    old.subMeshes = {subMesh};
    // Writes each 16-bit index low byte first. The high byte can be a constant zero because every
    // index is below 256.
    for (std::uint16_t index : {0, 2, 1, 2, 3, 1})
    {
        old.indexBuffer.bytes.push_back(static_cast<std::uint8_t>(index));
        old.indexBuffer.bytes.push_back(0);
    }
    old.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    old.tangents = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    legacy_mesh::Tangent record;
    record.normal = Vector3f{0, 1, 0};
    record.tangent = Vector3f{1, 0, 0};
    record.handedness = -1.0f;
    old.tangentSpace.assign(4, record);
    // Version 1 also gets levels of detail. The first has a strip and a face list; the second has
    // one more face list, which must not turn up in the converted mesh.
    if (version == 1)
    {
        legacy_mesh::MeshData stripRecord;
        stripRecord.strips = {0, 1, 2, 3};
        legacy_mesh::MeshData faceRecord;
        faceRecord.faces = {{0, 2, 1}};
        legacy_mesh::LOD first;
        first.m_MeshData = {stripRecord, faceRecord};
        legacy_mesh::LOD second;
        second.m_MeshData = {faceRecord};
        old.lodData = {first, second};
    }
    return old;
}
} // namespace

TEST(MeshTransfer, TypeTreeIsTheStoredLayoutWhateverTheCompression)
{
    const char* const kFields[] = {"m_Name",        "m_Use16BitIndices", "m_SubMeshes",   "m_MeshCompression",
                                   "m_IndexBuffer", "m_Vertices",        "m_Skin",        "m_BindPose",
                                   "m_UV",          "m_UV1",             "m_Tangents",    "m_Normals",
                                   "m_CompressedMesh", "m_LocalAABB",    "m_Colors",      "m_CollisionTriangles",
                                   "m_CollisionVertexCount", "m_MeshUsageFlags"};
    ObjectHandle<Mesh> plain = CreateMesh();
    ObjectHandle<Mesh> compressed = CreateMesh();
    // Compression changes which arrays hold data but must not change the tree, since a single
    // layout describes both kinds of mesh.
    compressed->m_MeshCompression = 3;
    const TypeTree tree = ObjectTreeOf(*plain);
    EXPECT_TRUE(TypeTreesMatch(tree, ObjectTreeOf(*compressed)));
    EXPECT_EQ(tree.typeName, "Mesh");
    EXPECT_EQ(tree.version, 4);
    // Asserted because the loop advances through the children in step with kFields and would run
    // past the end if there were fewer. The walk also fixes the order of the fields.
    ASSERT_EQ(tree.children.size(), std::size(kFields));
    auto field = tree.children.begin();
    for (const char* name : kFields)
    {
        const TypeTree& node = *field++;
        EXPECT_EQ(node.m_Name, name);
        const std::string n = name;
        // m_MeshCompression is the one field left visible in the editor; all the others carry the
        // hide flag.
        EXPECT_EQ(node.fieldFlags & kHideInEditorFieldFlag, n == "m_MeshCompression" ? 0u : 1u) << n;
        const bool aligned = n == "m_Name" || n == "m_MeshCompression" || n == "m_Normals";
        EXPECT_EQ((node.fieldFlags & kAlignBytesFieldFlag) != 0, aligned) << n;
        if (n == "m_IndexBuffer")
        {
            EXPECT_EQ(node.typeName, "vector");
            // The index buffer carries its alignment on the array inside the vector and not on the
            // field's own node, which is why it is missing from the aligned names above.
            EXPECT_NE(node.children.front().fieldFlags & kAlignBytesFieldFlag, 0u);
        }
        if (n == "m_Colors")
        {
            // The element type is the last child of the array node, after the array's size.
            EXPECT_EQ(node.children.front().children.back().typeName, "ColorRGBA");
        }
        if (n == "m_CompressedMesh")
        {
            EXPECT_EQ(node.typeName, "CompressedMesh");
            ASSERT_EQ(node.children.size(), 10u);
            EXPECT_EQ(node.children.front().typeName, "PackedBitVector");
        }
    }
}

TEST(MeshTransfer, EveryReaderReadsWhatTheWriterWrote)
{
    // Covers four combinations, plain and compressed with both index widths. Plain meshes must
    // match exactly and compressed ones within their packing step.
    for (int compression : {0, 2})
        for (bool use16 : {true, false})
        {
            SCOPED_TRACE(::testing::Message() << "compression " << compression << (use16 ? ", 16-bit" : ", 32-bit"));
            ObjectHandle<Mesh> written = CreateMesh("Written");
            FillSampleMesh(*written, use16);
            written->m_MeshCompression = static_cast<std::uint8_t>(compression);
            const TypeTree tree = ObjectTreeOf(*written);
            const Bytes native = WriteObjectNative(*written);
            // Swapping needs the type tree, because the width of each value decides which bytes
            // change places. The length stays the same, so both streamed readers are expected to
            // consume native.size() bytes.
            const Bytes bigEndian = SwapStoredBytes(tree, native);
            auto expect = [&](const Mesh& read) {
                if (compression == 0)
                    ExpectSamePlainMesh(read, *written);
                else
                    ExpectCompressedMeshClose(read, *written);
            };
            {
                ObjectHandle<Mesh> read = CreateMesh();
                // The returned position must equal the size written. A reader that skips or adds a
                // field would stop elsewhere even if the compared fields happened to match.
                EXPECT_EQ(ReadObjectStreamed<FastBinaryRead>(native, *read), static_cast<std::int64_t>(native.size()));
                expect(*read);
            }
            {
                ObjectHandle<Mesh> read = CreateMesh();
                EXPECT_EQ(ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, *read),
                          static_cast<std::int64_t>(native.size()));
                expect(*read);
            }
            // The safe reader is guided by the stored type tree and takes the byte order as a
            // flag, so one reader handles both inputs.
            for (bool swapped : {false, true})
            {
                ObjectHandle<Mesh> read = CreateMesh();
                ReadObjectSafe(tree, swapped ? bigEndian : native, *read, swapped ? kSwapEndianess : 0u);
                expect(*read);
            }
        }
}

// Data written before the sub-mesh fields and the collision triangles were stored as
// "UInt32" names them "unsigned int": the same bytes, read through the conversion.
TEST(MeshTransfer, SubMeshesAndCollisionTrianglesStoredAsUnsignedIntStillLoad)
{
    ObjectHandle<Mesh> written = CreateMesh("Written");
    FillSampleMesh(*written, true);
    // With no collision triangles stored, renaming their type below would prove nothing.
    ASSERT_FALSE(written->m_CollisionTriangles.empty());
    TypeTree tree = ObjectTreeOf(*written);
    for (const char* path : {"m_SubMeshes.Array.data.firstByte", "m_SubMeshes.Array.data.indexCount",
                             "m_SubMeshes.Array.data.isTriStrip", "m_SubMeshes.Array.data.triangleCount",
                             "m_CollisionTriangles.Array.data"})
    {
        TypeTree* node = FindTypeTreeNode(tree, path);
        ASSERT_NE(node, nullptr) << path;
        // Confirms the current name before it is replaced, so the test cannot quietly turn into
        // reading an unchanged tree.
        EXPECT_EQ(node->typeName, "UInt32") << path;
        // Changes just the name in the tree. The bytes are written from the object itself and stay
        // as they were.
        node->typeName = "unsigned int";
    }
    const Bytes native = WriteObjectNative(*written);
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "big-endian" : "native");
        ObjectHandle<Mesh> read = CreateMesh();
        ReadObjectSafe(tree, swapped ? bigEndian : native, *read, swapped ? kSwapEndianess : 0u);
        ExpectSamePlainMesh(*read, *written);
    }
}

TEST(MeshTransfer, CompressedWritingStoresEmptyPlainArraysAndPlainBindPoses)
{
    ObjectHandle<Mesh> written = CreateMesh();
    FillSampleMesh(*written, true);
    written->m_MeshCompression = 2;
    const TypeTree tree = ObjectTreeOf(*written);
    const Bytes native = WriteObjectNative(*written);
    nlohmann::ordered_json values;
    std::string error;
    ASSERT_TRUE(DecodeStoredValues(tree, native.data(), static_cast<std::int64_t>(native.size()), false, 0, values,
                                   error))
        << error;
    // These channels live in m_CompressedMesh when compression is on, so their plain arrays are
    // written empty.
    for (const char* field : {"m_IndexBuffer", "m_Vertices", "m_Skin", "m_UV", "m_UV1", "m_Tangents", "m_Normals"})
        EXPECT_TRUE(values[field]["Array"].empty()) << field;
    // Bind poses and colours stay in their plain arrays even in a compressed mesh: one pose and
    // six colours.
    EXPECT_EQ(values["m_BindPose"]["Array"].size(), 1u);
    EXPECT_EQ(values["m_Colors"]["Array"].size(), 6u);
    // Items are counted per float: 6 vertices with 3 coordinates each make 18.
    EXPECT_EQ(values["m_CompressedMesh"]["m_Vertices"]["m_NumItems"], 18);
    EXPECT_EQ(values["m_MeshCompression"], 2);
}

TEST(MeshTransfer, DataFilesInBothByteOrdersWithAndWithoutTypeTrees)
{
    ObjectHandle<Mesh> written = CreateMesh("Stored");
    // Uses 32-bit indices, so the files also cover the wider index buffer.
    FillSampleMesh(*written, false);
    settings_test::ExpectEveryStoredForm<Mesh>(*written, [&](Mesh& read) { ExpectSamePlainMesh(read, *written); });
}

TEST(MeshTransfer, OlderVersionsConvert)
{
    for (int version : {3, 2, 1})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "version " << version << (bigEndian ? ", big-endian" : ""));
            LegacyMeshLayout old = SampleOldMesh(version);
            // The tree of the old layout goes into the file with the data, and it is what the
            // reader has to convert from.
            const TypeTree tree = TreeOf(old);
            const Bytes native = WriteNative(old);
            TemporaryFolder folder;
            DataFolderWriter writer;
            SerializedFileWriterSettings settings;
            settings.bigEndian = bigEndian;
            // The object is stored under ID 5, the same ID it is read back by below.
            writer.AddFile("mainData", settings).AddObjectData(5, Mesh::kClassID, tree, native);
            std::string error;
            ASSERT_TRUE(writer.Write(folder.Path(), error)) << error;
            ObjectHandle<Mesh> read = settings_test::ReadStoredObject<Mesh>(folder / "mainData", 5);
            ASSERT_NE(read, nullptr);
            EXPECT_STREQ(read->GetName(), "Old");
            EXPECT_EQ(read->m_MeshCompression, 0);
            EXPECT_EQ(read->m_Vertices.size(), 4u);
            EXPECT_EQ(read->m_Colors[1], (ColorRGBA32{5, 6, 7, 8}));
            EXPECT_EQ(read->m_LocalAABB.m_Extent.x, 0.5f);
            // Version 3 is read from the separate normals. Versions 1 and 2 take them from the
            // tangent-space records, where the handedness of -1 becomes the tangent's w.
            if (version == 3)
            {
                EXPECT_EQ(read->m_Normals[0], (Vector3f{0, 0, 1}));
                EXPECT_EQ(IndexValues(*read), (std::vector<std::uint32_t>{0, 2, 1, 2, 3, 1}));
            }
            else
            {
                EXPECT_EQ(read->m_Normals[0], (Vector3f{0, 1, 0}));
                EXPECT_EQ(read->m_Tangents[0], (Vector4f{1, 0, 0, -1}));
            }
            if (version == 1)
            {
                // Only the first level survives: a strip, then a list.
                ASSERT_EQ(read->GetSubMeshCount(), 2);
                EXPECT_EQ(read->m_SubMeshes[0].isTriStrip, 1u);
                EXPECT_EQ(read->m_SubMeshes[0].indexCount, 4u);
                EXPECT_EQ(read->m_SubMeshes[0].triangleCount, 2u);
                // The strip's 4 indices of 2 bytes each end at byte 8, where the face list starts.
                // The strip counts 4 - 2 = 2 triangles, and both sub-meshes together hold 7
                // indices.
                EXPECT_EQ(read->m_SubMeshes[1].firstByte, 8u);
                EXPECT_EQ(IndexValues(*read), (std::vector<std::uint32_t>{0, 1, 2, 3, 0, 2, 1}));
            }
        }
}

TEST(MeshTransfer, LoadedDataIsValidatedAndTheSoundPartsKept)
{
    ObjectHandle<Mesh> written = CreateMesh("Damaged");
    FillSampleMesh(*written, true);
    // Sub-mesh 1 reaches past the buffer, the UV1 channel is one short, a collision index
    // lies past the collision vertex count, and sub-mesh 0 claims a wrong triangle count.
    written->m_SubMeshes[1].indexCount = 40;
    // The fields are changed directly, after the setters have run, so the writer stores the
    // inconsistent values as they are.
    written->m_SubMeshes[0].triangleCount = 9;
    written->m_UV1.pop_back();
    written->m_CollisionTriangles[0] = 99;
    const Bytes native = WriteObjectNative(*written);

    ObjectHandle<Mesh> read = CreateMesh();
    // Created just before the read, so it collects the reports of loading and none from building
    // the sample.
    ReportRecorder reports;
    ReadObjectStreamed<FastBinaryRead>(native, *read);
    // Four things were damaged but three reports are expected, so not every repair gets a report
    // of its own.
    EXPECT_EQ(reports.Get().size(), 3u);
    for (const LoggedReport& report : reports.Get())
        EXPECT_NE(report.message.find("Mesh 'Damaged'"), std::string::npos) << report.message;
    // 40 indices of 2 bytes need 80 bytes, far more than the 20 in the buffer. The sub-mesh is
    // emptied but keeps its slot, starting at byte 12 right behind the list, and its 4 indices
    // leave the buffer.
    EXPECT_EQ(read->m_SubMeshes[1].indexCount, 0u);
    EXPECT_EQ(read->m_SubMeshes[1].triangleCount, 0u);
    EXPECT_EQ(read->m_SubMeshes[1].firstByte, 12u);
    // Recomputed from the index count: 6 / 3 = 2 in place of the stored 9.
    EXPECT_EQ(read->m_SubMeshes[0].triangleCount, 2u);
    EXPECT_EQ(IndexValues(*read), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    // A channel whose length differs from the vertex count, here 5 against 6, is dropped whole,
    // while the intact UV channel stays.
    EXPECT_TRUE(read->m_UV1.empty());
    EXPECT_EQ(read->m_UV.size(), 6u);
    // A single bad index discards all collision triangles and resets their vertex count.
    EXPECT_TRUE(read->m_CollisionTriangles.empty());
    EXPECT_EQ(read->m_CollisionVertexCount, 0);
}

TEST(MeshTransfer, IndicesPastTheVerticesEmptyTheirSubMesh)
{
    struct Case
    {
        const char* name;
        void (*damage)(Mesh&);
        // How many indices should remain in the whole buffer, out of the sample's 10.
        std::size_t keptIndices;
    };
    // Index 60 lies past the 6 vertices, so the list goes and the strip's 4 indices stay. An
    // unknown size flag or a buffer of 21 bytes leaves no index usable. Moving the strip from byte
    // 12 to 14 opens a gap, so it is emptied and the list's 6 indices stay.
    const Case cases[] = {
        {"index past the vertices", [](Mesh& m) { m.m_IndexBuffer[0] = 60; }, 4},
        {"index size flag 7", [](Mesh& m) { m.m_Use16BitIndices = 7; }, 0},
        {"odd buffer length", [](Mesh& m) { m.m_IndexBuffer.push_back(0); }, 0},
        {"sub-meshes not contiguous", [](Mesh& m) { m.m_SubMeshes[1].firstByte = 14; }, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectHandle<Mesh> written = CreateMesh("Damaged");
        FillSampleMesh(*written, true);
        c.damage(*written);
        const Bytes native = WriteObjectNative(*written);
        ObjectHandle<Mesh> read = CreateMesh();
        ReportRecorder reports;
        ReadObjectStreamed<FastBinaryRead>(native, *read);
        // The number of reports may differ between the cases; what matters is that the damage does
        // not go unmentioned.
        EXPECT_GE(reports.Get().size(), 1u);
        EXPECT_EQ(IndexValues(*read).size(), c.keptIndices);
        // Whatever was kept draws and reads back without leaving the buffer.
        std::vector<std::uint32_t> triangles;
        read->GetTriangles(triangles);
        // Runs no checks in the two cases that keep nothing; there the count above is the test.
        for (std::uint32_t index : triangles)
            EXPECT_LT(index, read->m_Vertices.size());
    }
}
