#pragma once
// The plain records a mesh holds: sub-mesh ranges of the index buffer, per-vertex bone
// influences in the stored four-bone form and the cached two-bone form, the vertex channel
// mask, and the records older data stored in place of today's fields.

#include "Runtime/Serialize/MathTransfer.h"

#include <cstdint>
#include <vector>

// Vertex channels, as a bit set.
enum MeshChannelMask : int
{
    kMeshChannelPosition = 1,
    kMeshChannelNormal = 2,
    kMeshChannelColor = 4,
    kMeshChannelUV = 8,
    kMeshChannelUV1 = 16,
    kMeshChannelTangent = 32,
};

struct SubMesh
{
    // Byte offset of the first index in the index buffer.
    std::uint32_t firstByte = 0;
    std::uint32_t indexCount = 0;
    // Non-zero: one triangle strip; zero: a triangle list.
    std::uint32_t isTriStrip = 0;
    // Non-degenerate triangles.
    std::uint32_t triangleCount = 0;

    bool operator==(const SubMesh&) const = default;

    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(firstByte, "firstByte", "UInt32");
        transfer.TransferWithTypeString(indexCount, "indexCount", "UInt32");
        transfer.TransferWithTypeString(isTriStrip, "isTriStrip", "UInt32");
        transfer.TransferWithTypeString(triangleCount, "triangleCount", "UInt32");
    }
};

// The bone index at position k goes with the weight at position k.
struct BoneInfluence
{
    float weight[4] = {};
    std::int32_t boneIndex[4] = {};

    bool operator==(const BoneInfluence&) const = default;

    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
};

struct BoneInfluence2
{
    float weight0 = 0.0f;
    float weight1 = 0.0f;
    std::int32_t boneIndex0 = 0;
    std::int32_t boneIndex1 = 0;
};

// Records of data written before sub-meshes and separate normal and tangent channels.
namespace legacy_mesh
{
struct Face
{
    std::uint16_t v1 = 0, v2 = 0, v3 = 0;

    static const char* GetTypeString() { return "Face"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v1, "v1");
        transfer.Transfer(v2, "v2");
        transfer.Transfer(v3, "v3");
    }
};

struct Tangent
{
    Vector3f normal;
    Vector3f tangent;
    float handedness = 0.0f;

    static const char* GetTypeString() { return "Tangent"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(handedness, "handedness");
    }
};

struct MeshData
{
    std::vector<Face> faces;
    std::vector<std::uint16_t> strips;
    int triangleCount = 0;

    static const char* GetTypeString() { return "MeshData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(faces, "faces");
        transfer.Transfer(strips, "strips");
        transfer.Transfer(triangleCount, "triangleCount");
    }
};

struct LOD
{
    std::vector<MeshData> m_MeshData;

    static const char* GetTypeString() { return "LOD"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MeshData, "m_MeshData");
    }
};
} // namespace legacy_mesh
