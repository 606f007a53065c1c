#pragma once
// The input of the skinned mesh fuzzer, read by a cursor that gives zeros past the end:
//   u8 flags (SkinnedMeshFuzzFlags), i32 m_Quality, u16 vertex count (below 300),
//   u16 bone count (below 300), i8 mesh bind poses minus bones, i8 renderer bind poses
//   minus bones, u8 channels a pass asks for;
//   per vertex: position (3 f32), normal (3 f32), weights (4 f32), bone indices (4 i32);
//   per bone: u8 kind (0 its own bone, 1 none, 2 a game object's ID, 3 the previous entry
//   again), f32 turn per frame in radians.

#include <cstdint>

enum SkinnedMeshFuzzFlags : std::uint8_t
{
    kSkinFuzzSkinNormals = 0x1,
    kSkinFuzzUpdateWhenOffscreen = 0x2,
    kSkinFuzzMeshHasNormals = 0x4,
    kSkinFuzzDestroyABone = 0x8,
    kSkinFuzzDeleteTheMesh = 0x10,
    kSkinFuzzReplaceTheBones = 0x20,
    kSkinFuzzVisible = 0x40,
};

constexpr int kSkinFuzzVertexLimit = 300;
constexpr int kSkinFuzzBoneLimit = 300;
constexpr int kSkinFuzzFrames = 10;
