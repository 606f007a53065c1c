#pragma once
// The record of one skinning job: what to skin, from where to where, and how. The renderer
// fills it on the main thread; the job reads it and writes only the destination, its own
// skin matrices and the bounds output.
//
// Source and destination share one vertex layout: the position (3 floats) at byte 0, the
// normal (3 floats), the bytes copied unchanged and the tangent (4 floats) at the record's
// offsets. With skin normals off the copy region starts right after the position and
// covers the rest of the vertex.

#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

struct AABB;

// Influence layouts, one entry per vertex, as the mesh hands them out. One bone: a 32-bit
// bone index alone.
struct SkinInfluence2
{
    float weight[2];
    std::int32_t boneIndex[2];
};

struct SkinInfluence4
{
    float weight[4];
    std::int32_t boneIndex[4];
};

struct SkinMeshInfo
{
    // World-to-local matrix of the renderer's Transform without scale.
    Matrix4x4f rootMatrix;
    // Local-to-world matrix per bone, identity for a missing bone; owned by the renderer.
    const Matrix4x4f* boneWorldMatrices = nullptr;
    const Matrix4x4f* bindPoses = nullptr;
    // 1, 2 or 4; any other value skins nothing.
    int bonesPerVertex = 0;
    // Per vertex: std::int32_t, SkinInfluence2 or SkinInfluence4 for 1, 2 or 4 bones.
    const void* influences = nullptr;
    int boneCount = 0;
    const std::uint8_t* source = nullptr;
    std::uint8_t* destination = nullptr;
    int sourceStride = 0;
    int destinationStride = 0;
    int copyOffset = 0;
    // A multiple of 4.
    int copySize = 0;
    int normalOffset = 0;
    int tangentOffset = 0;
    bool skinNormals = false;
    // Acted on only with skin normals.
    bool skinTangents = false;
    // A mapped device stream, released by the renderer rather than freed.
    bool destinationIsMapped = false;
    // Receives the bounds of the skinned positions when not null.
    AABB* boundsOutput = nullptr;
    int vertexCount = 0;
    // boneCount entries, filled by the job itself.
    Matrix4x4f* skinMatrices = nullptr;
};
