/*
 * Makes a loaded mesh consistent with its own vertex count and index buffer. A defect does not
 * reject the mesh: it is reported as an error naming the mesh, and the part at fault is emptied or
 * reset. The checks build on each other: the index size is settled first, then the buffer's
 * length, then the sub-mesh ranges, and triangles are counted only in ranges known to lie inside
 * the buffer. Vertex channels and collision data follow, each checked on its own.
 */
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshErrors.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"

#include <cstring>
#include <string>

namespace
{
class DefectReporter
{
public:
    explicit DefectReporter(Mesh& mesh) : m_Mesh(mesh) {}
    // The text completes the sentence "was loaded with", so callers pass a phrase that also tells
    // what becomes of the data.
    void Report(const std::string& defect)
    {
        MeshError("Mesh '" + std::string(m_Mesh.GetName()) + "' was loaded with " + defect, &m_Mesh);
    }

private:
    Mesh& m_Mesh;
};

template <class T>
void CheckChannel(std::vector<T>& channel, std::size_t vertexCount, const char* name, DefectReporter& reporter)
{
    // An empty channel means the mesh has none and is accepted. A partly filled one, such as 90
    // normals for 100 vertices, is emptied whole, since its entries are matched to vertices by
    // position.
    if (channel.empty() || channel.size() == vertexCount)
        return;
    reporter.Report(std::to_string(channel.size()) + " " + name + " for " + std::to_string(vertexCount) +
                    " vertices; the channel is emptied.");
    channel.clear();
}
} // namespace

void Mesh::ValidateLoadedData()
{
    DefectReporter reporter(*this);
    const std::size_t vertexCount = m_Vertices.size();

    if (m_Use16BitIndices != 0 && m_Use16BitIndices != 1)
    {
        reporter.Report("the index size flag " + std::to_string(m_Use16BitIndices) +
                        " (neither 0 nor 1); its indices are dropped.");
        // The report above needs the bad value, so the flag is overwritten only now. Sub-meshes
        // that still claim indices in the cleared buffer fail the range check below.
        m_Use16BitIndices = 1;
        m_IndexBuffer.clear();
    }
    // Kept in 64 bits so that the range ends below cannot wrap: 0x80000000 two-byte indices take
    // 2^32 bytes, which 32 bits would turn into 0 and let pass.
    const std::uint64_t e = static_cast<std::uint64_t>(GetIndexSize());
    if (m_IndexBuffer.size() % e != 0)
    {
        reporter.Report("an index buffer of " + std::to_string(m_IndexBuffer.size()) + " bytes, not whole " +
                        std::to_string(e) + "-byte indices; its indices are dropped.");
        m_IndexBuffer.clear();
    }

    // Sub-meshes follow each other; one that leaves the buffer, does not start where the
    // one before ends, or names a vertex past the last is emptied, and the buffer is
    // rebuilt from the rest.
    bool dropped = false;
    std::vector<bool> valid(m_SubMeshes.size(), true);
    std::uint64_t expectedStart = 0;
    for (std::size_t i = 0; i < m_SubMeshes.size(); ++i)
    {
        const SubMesh& range = m_SubMeshes[i];
        const std::uint64_t start = range.firstByte;
        const std::uint64_t end = start + e * range.indexCount;
        std::string defect;
        if (start % e != 0 || end > m_IndexBuffer.size())
            defect = "bytes " + std::to_string(start) + " to " + std::to_string(end) + " outside its " +
                     std::to_string(m_IndexBuffer.size()) + "-byte index buffer";
        else if (i > 0 && start != expectedStart)
            defect = "a start at byte " + std::to_string(start) + " where the sub-mesh before ends at " +
                     std::to_string(expectedStart);
        else
        {
            // The range is aligned and inside the buffer by now, so every ReadIndex here stays
            // within it.
            for (std::uint64_t k = start / e; k < end / e; ++k)
            {
                if (ReadIndex(static_cast<std::size_t>(k)) >= vertexCount)
                {
                    defect = "index " + std::to_string(ReadIndex(static_cast<std::size_t>(k))) + " past its " +
                             std::to_string(vertexCount) + " vertices";
                    break;
                }
            }
        }
        // Advances past a defective sub-mesh too, by the end it claimed. With ranges 0-12, 12-24
        // and 24-36, a bad vertex index in the second leaves the third valid.
        expectedStart = end;
        if (!defect.empty())
        {
            reporter.Report("sub-mesh " + std::to_string(i) + " holding " + defect + "; the sub-mesh is emptied.");
            valid[i] = false;
            dropped = true;
        }
    }
    if (dropped)
    {
        std::vector<std::uint8_t> rebuilt;
        // Emptied sub-meshes keep their place in the list, so the others keep their numbers, and
        // take the current end of the buffer as their start. With three 12-byte ranges and the
        // second dropped, the starts become 0, 12 and 12.
        for (std::size_t i = 0; i < m_SubMeshes.size(); ++i)
        {
            SubMesh& range = m_SubMeshes[i];
            const std::uint32_t start = static_cast<std::uint32_t>(rebuilt.size());
            if (valid[i])
                rebuilt.insert(rebuilt.end(), m_IndexBuffer.begin() + range.firstByte,
                               m_IndexBuffer.begin() + range.firstByte + e * range.indexCount);
            else
                range = SubMesh{};
            range.firstByte = start;
        }
        m_IndexBuffer.swap(rebuilt);
    }
    // Triangle counts are worked out afresh, whatever the data stored. A list of 7 indices counts
    // 2 triangles, and an empty strip takes the same branch and gets 0.
    for (SubMesh& range : m_SubMeshes)
    {
        if (!range.isTriStrip || range.indexCount == 0)
        {
            range.triangleCount = range.indexCount / 3;
            continue;
        }
        const std::uint8_t* first = m_IndexBuffer.data() + range.firstByte;
        if (e == 2)
        {
            // The buffer holds plain bytes, so the strip is copied into an array of the index type
            // before it is counted.
            std::vector<std::uint16_t> strip(range.indexCount);
            std::memcpy(strip.data(), first, strip.size() * 2);
            range.triangleCount = static_cast<std::uint32_t>(CountStripTriangles16(strip.data(), static_cast<int>(strip.size())));
        }
        else
        {
            std::vector<std::uint32_t> strip(range.indexCount);
            std::memcpy(strip.data(), first, strip.size() * 4);
            range.triangleCount = static_cast<std::uint32_t>(CountStripTriangles32(strip.data(), static_cast<int>(strip.size())));
        }
    }

    CheckChannel(m_Normals, vertexCount, "normals", reporter);
    CheckChannel(m_Tangents, vertexCount, "tangents", reporter);
    CheckChannel(m_UV, vertexCount, "UVs", reporter);
    CheckChannel(m_UV1, vertexCount, "second UVs", reporter);
    CheckChannel(m_Colors, vertexCount, "colours", reporter);
    CheckChannel(m_Skin, vertexCount, "bone weights", reporter);

    std::string collisionDefect;
    if (m_CollisionVertexCount < 0 || static_cast<std::uint64_t>(m_CollisionVertexCount) > vertexCount)
        collisionDefect = "a collision vertex count of " + std::to_string(m_CollisionVertexCount) + " for " +
                          std::to_string(vertexCount) + " vertices";
    else
    {
        for (std::uint32_t index : m_CollisionTriangles)
        {
            // The count is known not to be negative here, so the cast keeps its value. With a
            // count of 0, any index at all is a defect.
            if (index >= static_cast<std::uint32_t>(m_CollisionVertexCount))
            {
                collisionDefect = "collision index " + std::to_string(index) + " past its " +
                                  std::to_string(m_CollisionVertexCount) + " collision vertices";
                break;
            }
        }
    }
    if (!collisionDefect.empty())
    {
        reporter.Report(collisionDefect + "; the collision data is cleared.");
        // Count and triangles go together, because the indices mean something only against that
        // count.
        m_CollisionVertexCount = 0;
        m_CollisionTriangles.clear();
    }
}
