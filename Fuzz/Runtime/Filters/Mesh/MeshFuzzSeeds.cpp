// Writes the seed files of the mesh fuzzers. The mesh fuzzer gets small meshes (16- and
// 32-bit indices, lists and strips, every channel, skin) stored plainly and at compression
// levels 1 and 3, in both byte orders, with and without their stored tree, and with trees
// that claim the older versions 1 to 3. The packed vector fuzzer gets a compressed mesh
// record and a compressed rotation curve.
// Usage: MeshFuzzSeeds <mesh corpus folder> <packed vector corpus folder>
#include "Fuzz/Runtime/Filters/Mesh/MeshFuzzTarget.h"
#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Builds well-formed meshes and a rotation curve through the engine's own classes, serializes them
// and puts the headers the two fuzzers expect in front of the bytes. For a mesh, the type tree and
// the native bytes are made once per compression level; the byte-swapped and tree-carrying seeds
// are derived from that pair. The packed seeds follow the order in which the packed vector fuzzer
// reads its records, so a change to either side must be made in both. A failed step returns false
// up to main, which ends with an error code.
typedef std::vector<std::uint8_t> Bytes;

template <class T>
Bytes WriteValue(T& value)
{
    Bytes bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(0);
    // Init must come before the transfer and End after it, so that the cached write is finished
    // when the bytes are returned.
    writer.GetCachedWriter().Init(cache, 0);
    value.VirtualTransfer(writer);
    writer.GetCachedWriter().End();
    return bytes;
}

// The mesh is created unregistered, and the caller has to free it with DeleteObjectWithAllocator.
Mesh* NewMesh(const char* name)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    mesh->SetName(name);
    return mesh;
}

void FillFull(Mesh& mesh, int n, bool use16)
{
    // Chosen before the triangles are set, as it selects the width of their indices.
    mesh.m_Use16BitIndices = use16 ? 1 : 0;
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    for (int i = 0; i < n; ++i)
    {
        const float a = 0.7f * static_cast<float>(i);
        vertices.push_back({std::cos(a), std::sin(a), 0.1f * static_cast<float>(i)});
        // Unit length (0.36 + 0.64 = 1), with z changing sign from vertex to vertex so that both
        // signs occur.
        normals.push_back({0.6f, 0.0f, i % 2 ? 0.8f : -0.8f});
        uv.push_back({std::cos(a) * 0.5f + 0.5f, 0.25f});
        tangents.push_back({1, 0, 0, i % 3 ? 1.0f : -1.0f});
        // The red value fits its byte up to 13 vertices (12 * 20 = 240); the largest mesh here has
        // 12.
        colors.push_back({static_cast<std::uint8_t>(i * 20), 40, 60, 255});
        BoneInfluence influence;
        // The three weights sum to 1, and the indices stay within bones 0 to 2.
        influence.weight[0] = 0.5f;
        influence.weight[1] = 0.3f;
        influence.weight[2] = 0.2f;
        influence.boneIndex[0] = i % 3;
        influence.boneIndex[1] = 1;
        influence.boneIndex[2] = 2;
        skin.push_back(influence);
    }
    mesh.SetVertices(vertices.data(), n);
    mesh.SetNormals(normals.data(), n);
    mesh.SetUV(uv.data(), n);
    mesh.SetUV1(uv.data(), n);
    mesh.SetTangents(tangents.data(), n);
    mesh.SetColors32(colors.data(), n);
    mesh.SetBoneWeights(skin.data(), n);
    // The second sub-mesh has to exist before the strip is stored in it.
    mesh.SetSubMeshCount(2);
    std::vector<std::uint32_t> list, strip;
    // Neighbouring triangles share a vertex: 9 vertices give (0,1,2), (2,3,4), (4,5,6) and
    // (6,7,8), while 4 give just (0,1,2).
    for (int i = 0; i + 2 < n; i += 2)
        list.insert(list.end(), {std::uint32_t(i), std::uint32_t(i + 1), std::uint32_t(i + 2)});
    for (int i = 0; i < n; ++i)
        strip.push_back(static_cast<std::uint32_t>(i));
    mesh.SetTriangles(list.data(), static_cast<int>(list.size()), 0, false);
    mesh.SetTriangles(strip.data(), static_cast<int>(strip.size()), 1, true);
    mesh.m_MeshUsageFlags = 6;
}

bool WriteMeshSeeds(const std::string& folder)
{
    int index = 0;
    for (int variant = 0; variant < 3; ++variant)
    {
        Mesh* mesh = NewMesh("Seed");
        // Gives 4 vertices with 16-bit indices, then 9 with 32-bit and 9 with 16-bit ones.
        FillFull(*mesh, variant == 0 ? 4 : 9, variant != 1);
        for (int level : {0, 1, 3})
        {
            mesh->m_MeshCompression = static_cast<std::uint8_t>(level);
            // Built anew for each level, after the level is set, so that tree and bytes describe
            // the same state of the mesh.
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            mesh->VirtualTransfer(builder);
            const Bytes native = WriteValue(*mesh);
            for (bool bigEndian : {false, true})
            {
                Bytes data = native;
                std::string error;
                // The swap needs the tree to know how wide each stored value is.
                if (bigEndian && !SwapStoredByteOrder(tree, native, data, error))
                {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return false;
                }
                // Version 0 stands for no stored tree. Each variant gives 10 seeds at level 0 and
                // 4 at each of the other two levels, so 54 files in all.
                for (int treeVersion : {0, 4, 3, 2, 1})
                {
                    // Older versions only for plain data: they store no compression.
                    if (treeVersion != 0 && treeVersion != 4 && level != 0)
                        continue;
                    Bytes seed{static_cast<std::uint8_t>((bigEndian ? kMeshFuzzBigEndian : 0) |
                                                         (treeVersion != 0 ? kMeshFuzzStoredTree : 0))};
                    if (treeVersion != 0)
                    {
                        TypeTree versioned = tree;
                        // Only the root's version changes; the children and the data bytes stay as
                        // they are.
                        versioned.version = treeVersion;
                        Bytes storedTree;
                        WriteStoredTypeTree(versioned, storedTree, kCurrentSerializedFileVersion, bigEndian);
                        // The length goes low byte first in both byte orders, unlike the tree
                        // itself: 300 bytes are stored as 0x2C, 0x01. The tree has to stay below
                        // 65536 bytes to fit.
                        seed.push_back(static_cast<std::uint8_t>(storedTree.size() & 0xFF));
                        seed.push_back(static_cast<std::uint8_t>(storedTree.size() >> 8));
                        seed.insert(seed.end(), storedTree.begin(), storedTree.end());
                    }
                    seed.insert(seed.end(), data.begin(), data.end());
                    if (!WriteBytesToFile(seed, folder + "/seed-" + std::to_string(index++)))
                        return false;
                }
            }
        }
        DeleteObjectWithAllocator(mesh);
    }
    return true;
}

bool WritePackedSeeds(const std::string& folder)
{
    Mesh* mesh = NewMesh("Seed");
    FillFull(*mesh, 12, true);
    CompressedMesh compressed;
    compressed.Compress(*mesh, 1);
    DeleteObjectWithAllocator(mesh);

    QuaternionCurve rotation;
    rotation.path = "Arm";
    // Both rotations are unit quaternions (0.36 + 0.64 = 1 for the second), and the second key has
    // different slopes on its two sides.
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf{0, 0, 0, 1}));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.29f, Quaternionf{0, 0.6f, 0, 0.8f},
                                                   Quaternionf{0, 1, 0, 0}, Quaternionf{0, 0, 1, 0}));
    CompressedAnimationCurve curve;
    curve.CompressQuaternionCurve(rotation);

    Bytes bytes;
    {
        VectorCache cache(bytes);
        BinaryWrite writer(0);
        writer.GetCachedWriter().Init(cache, 0);
        // Mesh first, then curve: the stream carries no tree, so the reader depends on this order.
        writer.Transfer(compressed, "mesh");
        writer.Transfer(curve, "curve");
        writer.GetCachedWriter().End();
    }
    // Both seeds hold the same records; flag 0 has the mesh rebuilt with 16-bit indices, flag 1
    // with 32-bit ones.
    for (std::uint8_t flags : {std::uint8_t(0), std::uint8_t(1)})
    {
        Bytes seed{flags};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        if (!WriteBytesToFile(seed, folder + "/seed-" + std::to_string(flags)))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: MeshFuzzSeeds <mesh corpus folder> <packed vector corpus folder>\n");
        return 2;
    }
    // Creating a mesh by its class ID needs the classes registered first.
    RegisterAllClasses();
    if (!WriteMeshSeeds(argv[1]) || !WritePackedSeeds(argv[2]))
    {
        std::fprintf(stderr, "cannot write the seeds\n");
        return 1;
    }
    return 0;
}
