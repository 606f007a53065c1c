#pragma once
// The compressed stored form of a mesh: positions, UVs, normals and tangents quantised to
// a few bits, skin weights in 5 bits, indices and bone indices at their fitted widths.
// Colours have no compressed form and travel plainly in the mesh record.

#include "Runtime/Filters/Mesh/PackedBitVector.h"

class Mesh;

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    // The first UV set, then the second one when the mesh has both.
    PackedFloatVector m_UV;
    // Never written: bind poses travel plainly in the mesh record.
    PackedFloatVector m_BindPoses;
    // x and y of each normal; the sign of z apart.
    PackedFloatVector m_Normals;
    PackedIntVector m_NormalSigns;
    // x and y of each tangent; the signs of z and w apart.
    PackedFloatVector m_Tangents;
    PackedIntVector m_TangentSigns;
    PackedIntVector m_Weights;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;

    // Fills every vector from the mesh at the level (1, 2 or 3; any other level quantises
    // positions, normals and tangents to 0 bits).
    void Compress(const Mesh& mesh, int level);
    // Rebuilds the mesh's index buffer, positions, UVs, bind poses, normals, tangents and
    // skin from the vectors present. A malformed vector is dropped with one logged error
    // naming the mesh; nothing is read outside a vector's bytes.
    void Decompress(Mesh& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_BindPoses, "m_BindPoses");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
    }
};
