#pragma once
// Triangle strips: counting a strip's triangles, expanding a strip into a triangle list,
// and building one strip over a whole triangle list (Stripify) from a face adjacency, a
// greedy strip search and strip joining.
//
// Triangle k of a strip s is (s[k], s[k+1], s[k+2]), with the first two exchanged for odd
// k so that every triangle keeps its winding; a triangle with two equal indices is
// degenerate and draws nothing, which is how separate strips are joined.

#include <cstdint>
#include <vector>

// Non-degenerate triangles among the count - 2 triangles of the strip; 0 below 3 indices.
int CountStripTriangles16(const std::uint16_t* strip, int count);
int CountStripTriangles32(const std::uint32_t* strip, int count);

// Appends the strip's non-degenerate triangles, each in its drawn winding.
void StripToTriangles(const std::uint16_t* strip, int count, std::vector<std::uint32_t>& triangles);
void StripToTriangles(const std::uint32_t* strip, int count, std::vector<std::uint32_t>& triangles);

// One strip over all triangles of the list (a remainder of fewer than three indices is
// ignored). On success the output holds the strip; false, leaving the output alone, when an
// edge is shared by three or more triangles or memory runs out.
bool Stripify(const std::uint32_t* indices, int indexCount, std::vector<std::uint32_t>& strip);

// Faces of a triangle list with, per edge, the face across it. Edge 0 joins the first and
// second vertex, edge 1 the first and third, edge 2 the second and third.
class StripAdjacency
{
public:
    static constexpr std::uint32_t kNoNeighbour = 0xFFFFFFFFu;

    struct Face
    {
        std::uint32_t vertices[3];
        // The neighbour's face index in the low 30 bits and, in the top two, the number of
        // the shared edge inside the neighbour; kNoNeighbour for an open edge.
        std::uint32_t links[3];
    };

    // Takes the 16-bit list when given, else the 32-bit one. False when an edge has three
    // or more faces or memory runs out.
    bool Init(const std::uint16_t* indices16, const std::uint32_t* indices32, std::uint32_t faceCount);

    // The number of the edge {a, b} inside the face, or -1 when the face lacks it.
    static int FindEdge(const Face& face, std::uint32_t a, std::uint32_t b);

    std::vector<Face> faces;

private:
    bool LinkFaces(std::uint32_t faceA, std::uint32_t faceB, std::uint32_t p, std::uint32_t q);
};

// The greedy strip search over an adjacency.
class StripBuilder
{
public:
    explicit StripBuilder(const StripAdjacency& adjacency) : m_Adjacency(adjacency) {}

    // Builds the strips and joins them into one. False when memory runs out.
    bool Compute();

    int GetStripCount() const { return static_cast<int>(m_Lengths.size()); }
    const std::vector<std::uint32_t>& GetLengths() const { return m_Lengths; }
    const std::vector<std::uint32_t>& GetIndices() const { return m_Indices; }

    // Appends the longest of three candidate strips through the face to the strip lists,
    // marks its faces used and returns their number.
    std::uint32_t ComputeBestStrip(std::uint32_t face);
    // Follows neighbours from the face, entering it over the edge (a, b); writes the
    // vertices and faces and returns the number of vertices.
    std::uint32_t TrackStrip(std::uint32_t face, std::uint32_t a, std::uint32_t b, std::uint32_t* vertices,
                             std::uint32_t* faces, std::vector<std::uint8_t>& used) const;
    // Joins all strips into one by degenerate triangles, keeping each strip's parity.
    void ConnectAllStrips();

private:
    const StripAdjacency& m_Adjacency;
    std::vector<std::uint8_t> m_Used;
    std::vector<std::uint32_t> m_Lengths;
    std::vector<std::uint32_t> m_Indices;
};
