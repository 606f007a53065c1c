#pragma once
// Software skinning of one record: one skinning matrix per bone, blended per vertex over
// the vertex's influences, positions, normals and tangents transformed, the rest of the
// vertex copied, and the bounds of the result measured when asked.

struct Matrix4x4f;
struct SkinMeshInfo;

// How many vertices one step of the kernel loop takes. Every width computes the same bits.
enum class SkinLaneWidth
{
    Scalar = 1,
    Four = 4,
    // AVX2 only; on other processors the four-lane form runs instead.
    Eight = 8,
    // The widest the processor runs.
    Widest = 0,
};

// The job scheduler's entry: userData is a SkinMeshInfo*. Returns null.
void* SkinMeshJobThunk(void* userData);
// Skin matrices on the job's stack up to 31 bones, on the heap from 32 on.
void SkinMeshJob(SkinMeshInfo info, SkinLaneWidth width = SkinLaneWidth::Widest);
// info.skinMatrices[i] = root matrix × bone world matrix i × bind pose i.
void CalculateSkinMatrices(const SkinMeshInfo& info);
// Runs the kernel the record's choices name on info.skinMatrices. A bones-per-vertex value
// other than 1, 2 or 4, or a record without a vertex, skins nothing and stores the zero box.
void SelectSkinKernel(const SkinMeshInfo& info, SkinLaneWidth width = SkinLaneWidth::Widest);
