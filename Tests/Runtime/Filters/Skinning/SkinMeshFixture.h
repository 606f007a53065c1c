/*
 * Builds skinning input and the values to check the output against. The constructor fills
 * matrices, vertices and influence lists from a fixed seed, so two fixtures of the same size are
 * identical. Interleave turns the vertices into a byte buffer for one layout, and Record describes
 * such a buffer together with the fixture's own arrays. Reference reads the same arrays, so a test
 * may edit them, but must do so before it calls Interleave, Record or Reference.
 */
#pragma once
// A small skinned mesh for the kernel tests: three bones turned and moved, the third bind
// pose with a non-uniform scale, vertices with pseudo-random positions, normals, tangents
// and extra bytes, and a double-precision reference of the skinning formulas.

#include "Runtime/Filters/Skinning/SkinMeshInfo.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace skin_test
{
// The vertex layouts the renderer builds: position, normal, then colour and one UV set
// (12 copied bytes) or one UV set alone (the fixed layout), then a tangent.
struct SkinLayout
{
    bool normals;
    bool fixedLayout;
    bool tangents;

    int Stride() const { return 12 + 12 + (fixedLayout ? 8 : 12) + (tangents ? 16 : 0); }
    int CopyBytes() const { return fixedLayout ? 8 : 12; }
    // Position and normal take 24 bytes, so the tangent starts at 36, or at 32 in the fixed
    // layout. Without tangents this equals the stride and lies past the vertex.
    int TangentOffset() const { return 24 + CopyBytes(); }
};

class SkinMeshFixture
{
public:
    // With vertices to build, boneCount must be at least 1, because bone indices are taken modulo
    // it.
    explicit SkinMeshFixture(int vertexCount, int boneCount = 3) : m_VertexCount(vertexCount), m_BoneCount(boneCount)
    {
        m_Root.SetTRInverse(Vector3f{0.5f, -1.0f, 2.0f}, AxisAngleToQuaternion(Vector3f{0, 1, 0}, 0.4f));
        for (int bone = 0; bone < boneCount; ++bone)
        {
            Matrix4x4f world, bind;
            const Vector3f axis = NormalizeVector3(Vector3f{1.0f + bone, 0.5f * bone - 1.0f, 0.75f});
            world.SetTRS(Vector3f{1.0f - bone, 2.0f + 0.5f * bone, -0.25f * bone},
                         AxisAngleToQuaternion(axis, 0.3f + 0.45f * bone), Vector3f{1, 1, 1});
            // Under the scaled bind pose a turned normal loses its unit length, so a result that
            // was not normalized would miss the reference.
            const Vector3f scale = bone == 2 ? Vector3f{1.5f, 0.5f, 2.0f} : Vector3f{1, 1, 1};
            bind.SetTRS(Vector3f{-0.5f * bone, 0.25f, 1.0f - bone},
                        AxisAngleToQuaternion(Vector3f{0, 0, 1}, -0.2f * bone), scale);
            m_World.push_back(world);
            m_Bind.push_back(bind);
        }
        // One running state feeds the whole mesh: adding or removing a draw changes the values
        // after it.
        std::uint32_t seed = 12345u;
        auto next = [&seed](float low, float high) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly; dividing by 2^24 gives a fraction from 0 to
            // just below 1, stretched over low to high.
            return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int v = 0; v < vertexCount; ++v)
        {
            Vertex vertex;
            for (int i = 0; i < 3; ++i)
                vertex.position[i] = next(-2.0f, 2.0f);
            for (int i = 0; i < 3; ++i)
                vertex.normal[i] = next(-1.0f, 1.0f);
            for (int i = 0; i < 4; ++i)
                vertex.tangent[i] = next(-1.0f, 1.0f);
            // Raw generator words, so the copied bytes can hold arbitrary bit patterns.
            for (int i = 0; i < 3; ++i)
                vertex.extra[i] = seed = seed * 1664525u + 1013904223u;
            SkinInfluence4 four;
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // Weights start at 0.05, so the sums they are divided by below cannot be zero.
                four.weight[k] = next(0.05f, 1.0f);
                sum += four.weight[k];
                // Reuses the state of the weight's draw without advancing it. The shift leaves 23
                // bits, so the cast stays non-negative and the remainder lies in 0 to boneCount -
                // 1.
                four.boneIndex[k] = static_cast<std::int32_t>(seed >> 9) % boneCount;
            }
            for (int k = 0; k < 4; ++k)
                four.weight[k] /= sum;
            m_Four.push_back(four);
            // Keeps the first two influences and scales them back to a sum of 1: 0.4 and 0.1
            // become 0.8 and 0.2.
            m_Two.push_back({{four.weight[0] / (four.weight[0] + four.weight[1]),
                              four.weight[1] / (four.weight[0] + four.weight[1])},
                             {four.boneIndex[0], four.boneIndex[1]}});
            m_One.push_back(four.boneIndex[0]);
            m_Vertices.push_back(vertex);
        }
    }

    // The vertices interleaved in the layout; positions-only records read the same bytes.
    std::vector<std::uint8_t> Interleave(const SkinLayout& layout) const
    {
        const int stride = layout.Stride();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * m_VertexCount);
        for (int v = 0; v < m_VertexCount; ++v)
        {
            std::uint8_t* out = bytes.data() + static_cast<std::size_t>(v) * stride;
            // Copied field by field because Vertex keeps the extra bytes last, while the layout
            // puts them before the tangent.
            std::memcpy(out, m_Vertices[v].position, 12);
            std::memcpy(out + 12, m_Vertices[v].normal, 12);
            std::memcpy(out + 24, m_Vertices[v].extra, layout.CopyBytes());
            if (layout.tangents)
                std::memcpy(out + layout.TangentOffset(), m_Vertices[v].tangent, 16);
        }
        return bytes;
    }

    // A record over source and destination; normals and tangents skinned as the layout says.
    SkinMeshInfo Record(const SkinLayout& layout, int bonesPerVertex, const std::uint8_t* source,
                        std::uint8_t* destination, AABB* bounds) const
    {
        // The record only borrows the fixture's arrays and the caller's buffers: they must outlive
        // it, and the vectors must not be resized while it is in use.
        SkinMeshInfo info;
        info.rootMatrix = m_Root;
        info.boneWorldMatrices = m_World.data();
        info.bindPoses = m_Bind.data();
        info.bonesPerVertex = bonesPerVertex;
        info.influences = bonesPerVertex == 1   ? static_cast<const void*>(m_One.data())
                          : bonesPerVertex == 2 ? static_cast<const void*>(m_Two.data())
                                                : static_cast<const void*>(m_Four.data());
        info.boneCount = m_BoneCount;
        info.source = source;
        info.destination = destination;
        info.sourceStride = info.destinationStride = layout.Stride();
        info.normalOffset = 12;
        info.tangentOffset = layout.TangentOffset();
        info.skinNormals = layout.normals;
        info.skinTangents = layout.normals && layout.tangents;
        // With normals off, copying starts right after the position and takes in normal and
        // tangent: 52 - 12 = 40 bytes. With both skinned it is 52 - 24 - 16 = 12. skinTangents
        // must be set first, since copySize reads it.
        info.copyOffset = layout.normals ? 24 : 12;
        info.copySize = layout.Stride() - info.copyOffset - (info.skinTangents ? 16 : 0);
        info.boundsOutput = bounds;
        info.vertexCount = m_VertexCount;
        return info;
    }

    struct Expected
    {
        double position[3];
        double normal[3];
        double tangent[3];
    };

    // Skin matrix = root × bone world × bind pose, blended by weight, all in double.
    Expected Reference(int v, int bonesPerVertex) const
    {
        double blend[16] = {};
        for (int k = 0; k < bonesPerVertex; ++k)
        {
            // A count other than 1 or 2 reads m_Four, so bonesPerVertex must not exceed 4 here.
            const int bone = bonesPerVertex == 1 ? m_One[v] : bonesPerVertex == 2 ? m_Two[v].boneIndex[k] : m_Four[v].boneIndex[k];
            const double weight = bonesPerVertex == 1 ? 1.0 : bonesPerVertex == 2 ? m_Two[v].weight[k] : m_Four[v].weight[k];
            double skin[16];
            Multiply(skin, m_Root.m_Data, m_World[bone].m_Data, m_Bind[bone].m_Data);
            for (int e = 0; e < 16; ++e)
                blend[e] += weight * skin[e];
        }
        Expected out;
        const Vertex& vertex = m_Vertices[v];
        // Positions use w = 1 and take the translation; directions use w = 0 and do not.
        // Directions go through the blended matrix itself, not its inverse transpose, and are
        // normalized after blending.
        Transform(blend, vertex.position, 1.0, out.position);
        Transform(blend, vertex.normal, 0.0, out.normal);
        Transform(blend, vertex.tangent, 0.0, out.tangent);
        Normalize(out.normal);
        Normalize(out.tangent);
        return out;
    }

    struct Vertex
    {
        float position[3];
        float normal[3];
        float tangent[4];
        std::uint32_t extra[3];
    };

    // Public so that tests can replace matrices, vertices and influences in place.
    int m_VertexCount;
    int m_BoneCount;
    Matrix4x4f m_Root;
    std::vector<Matrix4x4f> m_World;
    std::vector<Matrix4x4f> m_Bind;
    std::vector<Vertex> m_Vertices;
    std::vector<std::int32_t> m_One;
    std::vector<SkinInfluence2> m_Two;
    std::vector<SkinInfluence4> m_Four;

private:
    // Column-major: row r of column c is at c * 4 + r. Forms a × b first, then multiplies by c.
    static void Multiply(double* out, const float* a, const float* b, const float* c)
    {
        double ab[16];
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                ab[column * 4 + row] = 0.0;
                for (int i = 0; i < 4; ++i)
                    ab[column * 4 + row] += double(a[i * 4 + row]) * double(b[column * 4 + i]);
            }
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                out[column * 4 + row] = 0.0;
                for (int i = 0; i < 4; ++i)
                    out[column * 4 + row] += ab[i * 4 + row] * double(c[column * 4 + i]);
            }
    }
    // Elements 12 to 14 hold the translation. The last matrix row is not used, so nothing is
    // divided by w.
    static void Transform(const double* m, const float* p, double w, double* out)
    {
        for (int row = 0; row < 3; ++row)
            out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row] * w;
    }
    // A zero vector stays zero instead of turning into NaN.
    static void Normalize(double* n)
    {
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0)
            for (int i = 0; i < 3; ++i)
                n[i] /= length;
    }
};
} // namespace skin_test
