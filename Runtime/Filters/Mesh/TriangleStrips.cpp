/*
 * Counts and expands triangle strips, and builds a single strip from a triangle list. Stripify
 * first has StripAdjacency sort all edges and link the faces that share one, then lets
 * StripBuilder walk those links. The builder repeatedly takes an unused face, keeps the longest of
 * three candidate strips through it and marks the faces covered, until none is left; the strips
 * are then joined by degenerate triangles. Winding depends on whether a triangle's position is
 * even or odd, so each step that reverses, trims or joins strips has to preserve or repair that
 * parity.
 */
#include "Runtime/Filters/Mesh/TriangleStrips.h"

#include "Runtime/Filters/Mesh/RadixSorter.h"

#include <algorithm>
#include <new>

namespace
{
template <class Index>
int CountStripTriangles(const Index* strip, int count)
{
    // Writing the bound as k + 2 < count keeps counts below 3, negative ones included, out of the
    // loop.
    int triangles = 0;
    for (int k = 0; k + 2 < count; ++k)
    {
        const Index a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (a != b && a != c && b != c)
            ++triangles;
    }
    return triangles;
}

template <class Index>
void AppendStripTriangles(const Index* strip, int count, std::vector<std::uint32_t>& triangles)
{
    if (count < 3)
        return;
    // An upper bound: count indices give at most count - 2 triangles of three indices each.
    triangles.reserve(triangles.size() + 3 * static_cast<std::size_t>(count));
    for (int k = 0; k + 2 < count; ++k)
    {
        std::uint32_t a = strip[k], b = strip[k + 1];
        const std::uint32_t c = strip[k + 2];
        if (a == b || a == c || b == c)
            continue;
        // The parity comes from the position in the strip, so skipped degenerate triangles still
        // count. Strip 0 1 2 3 gives (0, 1, 2) at k = 0 and (2, 1, 3) at k = 1.
        if (k & 1)
            std::swap(a, b);
        triangles.push_back(a);
        triangles.push_back(b);
        triangles.push_back(c);
    }
}

// Selects the face index of a link; the two bits above it hold an edge number from 0 to 2. As 3
// never occurs there, no real link can equal kNoNeighbour.
constexpr std::uint32_t kFaceMask = 0x3FFFFFFFu;
} // namespace

int CountStripTriangles16(const std::uint16_t* strip, int count) { return CountStripTriangles(strip, count); }
int CountStripTriangles32(const std::uint32_t* strip, int count) { return CountStripTriangles(strip, count); }

void StripToTriangles(const std::uint16_t* strip, int count, std::vector<std::uint32_t>& triangles)
{
    AppendStripTriangles(strip, count, triangles);
}

void StripToTriangles(const std::uint32_t* strip, int count, std::vector<std::uint32_t>& triangles)
{
    AppendStripTriangles(strip, count, triangles);
}

int StripAdjacency::FindEdge(const Face& face, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t* v = face.vertices;
    // Direction is ignored, because two neighbours with matching winding run along their shared
    // edge in opposite directions.
    auto joins = [&](std::uint32_t x, std::uint32_t y) { return (x == a && y == b) || (x == b && y == a); };
    if (joins(v[0], v[1]))
        return 0;
    if (joins(v[0], v[2]))
        return 1;
    if (joins(v[1], v[2]))
        return 2;
    return -1;
}

bool StripAdjacency::LinkFaces(std::uint32_t faceA, std::uint32_t faceB, std::uint32_t p, std::uint32_t q)
{
    // Both edge numbers are found before anything is written, so a failure leaves both faces
    // unchanged.
    const int edgeA = FindEdge(faces[faceA], p, q);
    const int edgeB = FindEdge(faces[faceB], p, q);
    if (edgeA < 0 || edgeB < 0)
        return false;
    // Each side stores the other's face and edge number, so a link can be followed either way. If
    // edge 2 of face 7 meets edge 0 of face 4, face 7 stores 4 and face 4 stores 7 with 2 in the
    // top bits.
    faces[faceA].links[edgeA] = faceB | (static_cast<std::uint32_t>(edgeB) << 30);
    faces[faceB].links[edgeB] = faceA | (static_cast<std::uint32_t>(edgeA) << 30);
    return true;
}

bool StripAdjacency::Init(const std::uint16_t* indices16, const std::uint32_t* indices32, std::uint32_t faceCount)
{
    // Face indices live in the low 30 bits of a link.
    if (faceCount > kFaceMask)
        return false;
    std::vector<std::uint32_t> smaller, larger, owner;
    try
    {
        faces.assign(faceCount, Face{});
        // The face limit checked above also keeps this product within 32 bits.
        smaller.resize(faceCount * 3u);
        larger.resize(faceCount * 3u);
        owner.resize(faceCount * 3u);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    for (std::uint32_t f = 0; f < faceCount; ++f)
    {
        Face& face = faces[f];
        for (int i = 0; i < 3; ++i)
        {
            face.vertices[i] = indices16 != nullptr ? indices16[f * 3 + i] : indices32[f * 3 + i];
            face.links[i] = kNoNeighbour;
        }
        static constexpr int kEdgeEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int e = 0; e < 3; ++e)
        {
            const std::uint32_t a = face.vertices[kEdgeEnds[e][0]];
            const std::uint32_t b = face.vertices[kEdgeEnds[e][1]];
            // Ordering the two ends gives an edge the same key from whichever face it is seen: 9-4
            // and 4-9 both become (4, 9).
            smaller[f * 3 + e] = std::min(a, b);
            larger[f * 3 + e] = std::max(a, b);
            owner[f * 3 + e] = f;
        }
    }

    const std::uint32_t edgeCount = faceCount * 3;
    RadixSorter sorter;
    // Sorts from the least to the most significant key, relying on the sorter to keep the earlier
    // order among equal keys. Edges end up ordered by larger end, then smaller end, then face,
    // which puts equal edges next to each other for the grouping below.
    if (!sorter.Sort(owner.data(), edgeCount, true) || !sorter.Sort(smaller.data(), edgeCount, true) ||
        !sorter.Sort(larger.data(), edgeCount, true))
        return false;
    const std::uint32_t* order = sorter.GetOrder();

    // Faces seen on the current edge; a third one fails the build.
    std::uint32_t group[2] = {0, 0};
    int groupSize = 0;
    std::uint32_t groupSmaller = 0, groupLarger = 0;
    // Only a pair of faces needs linking; a group of one is an open edge and keeps kNoNeighbour,
    // and size 0 occurs only before the first edge.
    auto closeGroup = [&]() { return groupSize != 2 || LinkFaces(group[0], group[1], groupSmaller, groupLarger); };
    for (std::uint32_t i = 0; i < edgeCount; ++i)
    {
        const std::uint32_t edge = order[i];
        if (groupSize > 0 && smaller[edge] == groupSmaller && larger[edge] == groupLarger)
        {
            if (groupSize == 2)
                return false;
            group[groupSize++] = owner[edge];
            continue;
        }
        if (!closeGroup())
            return false;
        groupSmaller = smaller[edge];
        groupLarger = larger[edge];
        group[0] = owner[edge];
        groupSize = 1;
    }
    // The loop closes a group when the next one begins, so the last group is still pending here.
    return closeGroup();
}

std::uint32_t StripBuilder::TrackStrip(std::uint32_t face, std::uint32_t a, std::uint32_t b, std::uint32_t* vertices,
                                       std::uint32_t* faces, std::vector<std::uint8_t>& used) const
{
    // The result is always the number of faces walked plus 2. The start face is not tested against
    // used, which lets ComputeBestStrip walk it a second time.
    std::uint32_t written = 0;
    vertices[written++] = a;
    vertices[written++] = b;
    std::uint32_t faceCount = 0;
    for (;;)
    {
        const StripAdjacency::Face& current = m_Adjacency.faces[face];
        const std::uint32_t* v = current.vertices;
        // The third vertex; a degenerate face repeats one of a and b.
        std::uint32_t c = v[0];
        for (int i = 0; i < 3; ++i)
        {
            if (v[i] != a && v[i] != b)
            {
                c = v[i];
                break;
            }
        }
        vertices[written++] = c;
        faces[faceCount++] = face;
        used[face] = 1;
        // The strip's last two vertices form the edge the next face must share. The walk ends at
        // an open edge or a used face, and since it marks each face it enters, it cannot circle
        // forever.
        const int edge = StripAdjacency::FindEdge(current, b, c);
        if (edge < 0)
            break;
        const std::uint32_t link = current.links[edge];
        if (link == StripAdjacency::kNoNeighbour || used[link & kFaceMask])
            break;
        face = link & kFaceMask;
        a = b;
        b = c;
    }
    return written;
}

std::uint32_t StripBuilder::ComputeBestStrip(std::uint32_t face)
{
    const std::uint32_t faceCount = static_cast<std::uint32_t>(m_Adjacency.faces.size());
    const std::uint32_t* v = m_Adjacency.faces[face].vertices;
    // The three edges of the face, each taken in its winding direction, so every candidate begins
    // with the face's own winding.
    const std::uint32_t starts[3][2] = {{v[0], v[1]}, {v[2], v[0]}, {v[1], v[2]}};

    std::vector<std::uint32_t> bestVertices, bestFaces;
    std::uint32_t bestLength = 0, bestForward = 0;
    // Sized for a strip through every face, which needs faceCount + 2 vertices, with some room to
    // spare.
    std::vector<std::uint32_t> vertices(faceCount + 5), faces(faceCount + 2);
    std::vector<std::uint8_t> used;
    for (int j = 0; j < 3; ++j)
    {
        // Each candidate starts from the committed marks, so candidates do not hinder one another,
        // while its two walks share this copy and cannot cover the same face twice, the start face
        // excepted.
        used = m_Used;
        std::fill(vertices.begin(), vertices.end(), StripAdjacency::kNoNeighbour);
        std::fill(faces.begin(), faces.end(), StripAdjacency::kNoNeighbour);
        const std::uint32_t forward = TrackStrip(face, starts[j][0], starts[j][1], vertices.data(), faces.data(), used);
        // Turning the first walk round puts the start face last, so the second walk can extend the
        // strip at that end. A walk a b c d becomes d c b a, and the second starts over c b a at
        // index forward - 3 = 1.
        std::reverse(vertices.begin(), vertices.begin() + forward);
        std::reverse(faces.begin(), faces.begin() + (forward - 2));
        // Walks the start face once more, then the faces beyond its other side.
        const std::uint32_t backward = TrackStrip(face, vertices[forward - 3], vertices[forward - 2],
                                                  vertices.data() + forward - 3, faces.data() + forward - 3, used);
        // The two walks overlap in the start face's three vertices: 5 forward and 4 backward give
        // 6 vertices, which cover 3 + 2 - 1 = 4 faces.
        const std::uint32_t length = backward + forward - 3;
        // On equal lengths the earlier candidate is kept.
        if (length > bestLength)
        {
            bestLength = length;
            bestForward = forward;
            bestVertices.assign(vertices.begin(), vertices.begin() + length);
            bestFaces.assign(faces.begin(), faces.begin() + (length - 2));
        }
    }

    for (std::uint32_t f : bestFaces)
        m_Used[f] = 1;
    // Taken before the winding repair, which may add a vertex but no face.
    const std::uint32_t coveredFaces = bestLength - 2;

    // The start face sits at strip position forward - 3 in reversed order, which keeps its
    // winding only at an odd position.
    if (bestForward & 1)
    {
        // With forward at 3 the start face is first. Exchanging the middle vertices turns c b a x
        // into c a b x, which flips both triangles and still covers the same two faces.
        if (bestLength <= 4)
            std::swap(bestVertices[1], bestVertices[2]);
        else
        {
            // Reversal moves the start face to position length - forward, where it needs an even
            // position. With forward 5 and length 6 that is 1, so repeating the first vertex
            // shifts it to 2.
            std::reverse(bestVertices.begin(), bestVertices.end());
            if ((bestLength - bestForward) & 1)
                bestVertices.insert(bestVertices.begin(), bestVertices.front());
        }
    }
    m_Indices.insert(m_Indices.end(), bestVertices.begin(), bestVertices.end());
    m_Lengths.push_back(static_cast<std::uint32_t>(bestVertices.size()));
    return coveredFaces;
}

void StripBuilder::ConnectAllStrips()
{
    if (m_Lengths.empty())
        return;
    std::vector<std::uint32_t> joined;
    // Joining adds at most three vertices per strip.
    joined.reserve(m_Indices.size() + 3 * m_Lengths.size());
    const std::uint32_t* strip = m_Indices.data();
    joined.insert(joined.end(), strip, strip + m_Lengths[0]);
    const std::uint32_t* previous = strip;
    std::uint32_t previousLength = m_Lengths[0];
    strip += m_Lengths[0];
    for (std::size_t i = 1; i < m_Lengths.size(); ++i)
    {
        std::uint32_t length = m_Lengths[i];
        const std::uint32_t* current = strip;
        // Repeating the last vertex of one strip and the first of the next makes every triangle
        // across the gap degenerate.
        joined.push_back(previous[previousLength - 1]);
        joined.push_back(current[0]);
        // Each strip must begin at an even position to keep its winding. Joining 0 1 2 and 3 4 5
        // gives 0 1 2 2 3, an odd size, so another 3 is added and the second strip starts at 6. A
        // strip that opens with a doubled vertex drops one copy instead, which leaves its
        // remaining triangles on their old parity.
        if (joined.size() & 1)
        {
            if (length > 1 && current[0] == current[1])
            {
                ++current;
                --length;
            }
            else
                joined.push_back(current[0]);
        }
        joined.insert(joined.end(), current, current + length);
        previous = strip;
        previousLength = m_Lengths[i];
        strip += m_Lengths[i];
    }
    m_Indices.swap(joined);
    // From here on the builder reports a single strip holding all the indices.
    m_Lengths.assign(1, static_cast<std::uint32_t>(m_Indices.size()));
}

bool StripBuilder::Compute()
{
    try
    {
        const std::uint32_t faceCount = static_cast<std::uint32_t>(m_Adjacency.faces.size());
        m_Used.assign(faceCount, 0);
        m_Lengths.clear();
        m_Indices.clear();
        // The number of linked edges per face, 0 to 3, decides the order in which faces are tried
        // as strip starts.
        std::vector<std::uint32_t> degrees(faceCount);
        for (std::uint32_t f = 0; f < faceCount; ++f)
        {
            const StripAdjacency::Face& face = m_Adjacency.faces[f];
            degrees[f] = 0;
            for (std::uint32_t link : face.links)
                degrees[f] += link != StripAdjacency::kNoNeighbour ? 1u : 0u;
        }
        RadixSorter sorter;
        if (!sorter.Sort(degrees.data(), faceCount, false))
            return false;
        const std::uint32_t* order = sorter.GetOrder();

        std::uint32_t position = 0, total = 0;
        while (total < faceCount)
        {
            // The position only moves forward, since a used face never becomes free again during
            // the build.
            while (position < faceCount && m_Used[order[position]])
                ++position;
            if (position == faceCount)
                break;
            total += ComputeBestStrip(order[position]);
        }
        ConnectAllStrips();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool Stripify(const std::uint32_t* indices, int indexCount, std::vector<std::uint32_t>& strip)
{
    const std::uint32_t faceCount = indexCount > 0 ? static_cast<std::uint32_t>(indexCount) / 3u : 0u;
    StripAdjacency adjacency;
    if (!adjacency.Init(nullptr, indices, faceCount))
        return false;
    // The builder keeps a reference to the adjacency, which therefore has to outlive it.
    StripBuilder builder(adjacency);
    if (!builder.Compute())
        return false;
    try
    {
        strip = builder.GetIndices();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}
