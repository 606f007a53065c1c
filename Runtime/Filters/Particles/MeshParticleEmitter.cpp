/*
 * Starts particles on the surface of a mesh, either at its vertices or at random points inside its
 * triangles. EmitParticles has ReadSurface describe sub-mesh 0 as a MeshSurface, chooses one
 * source of points for the whole call, and moves each point and normal out of mesh space.
 * Particles that get no valid point are dropped by compacting the arrays, which end up shorter
 * than they came in. Systematic emission also keeps m_VertexCursor between calls, so it continues
 * where the last one stopped.
 */
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Particles/ParticleRandom.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

namespace
{
// A strip redraws a degenerate pick; past this many draws it takes its first proper
// triangle, so no index pattern can keep it drawing.
constexpr int kMaxStripRedraws = 1 << 16;

// The surface an emission reads: sub-mesh 0's 16-bit indices checked against the
// vertices.
struct MeshSurface
{
    // These pointers refer to the mesh's own arrays, so a surface must not outlive the mesh or a
    // change to its data.
    const std::vector<Vector3f>* vertices = nullptr;
    // Null when the mesh does not have exactly one normal per vertex.
    const std::vector<Vector3f>* normals = nullptr;
    const std::uint8_t* indexBytes = nullptr;
    // Limited to the indices the buffer really holds, which may be fewer than the sub-mesh claims.
    int indexCount = 0;
    bool strip = false;
    int listTriangles = 0;
    // The first index k of a strip whose triangle (k − 2, k − 1, k) is proper; 0 when none.
    int firstProperStripIndex = 0;

    int Index(int i) const
    {
        std::uint16_t value;
        // Copying bytes avoids an unaligned read, as the sub-mesh may start at an odd byte offset.
        std::memcpy(&value, indexBytes + 2 * static_cast<std::size_t>(i), 2);
        return value;
    }
    // Only the upper end is tested: values from Index are unsigned 16-bit numbers and cannot be
    // negative.
    bool HasVertex(int index) const { return index < static_cast<int>(vertices->size()); }
    bool StripTriangleDegenerate(int k) const
    {
        // Needs 2 <= k < indexCount. Strips repeat an index to join separate runs, and such
        // triangles have no area to emit from.
        const int a = Index(k - 2), b = Index(k - 1), c = Index(k);
        return a == b || b == c || a == c;
    }
};

// A zero vector stays zero.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f::zero;
}

struct SurfacePoint
{
    Vector3f position;
    Vector3f normal;
    bool valid = false;
};

SurfacePoint AtVertex(const MeshSurface& surface, int vertex)
{
    SurfacePoint point;
    if (vertex < 0 || !surface.HasVertex(vertex))
        return point;
    point.position = (*surface.vertices)[static_cast<std::size_t>(vertex)];
    if (surface.normals != nullptr)
        point.normal = (*surface.normals)[static_cast<std::size_t>(vertex)];
    point.valid = true;
    return point;
}

SurfacePoint OnTriangle(const MeshSurface& surface, LcgRandom& random, int i0, int i1, int i2)
{
    // Two draws; a point past the diagonal is folded back into the triangle.
    float u = random.Unit();
    float v = random.Unit();
    // For example, u = 0.75 and v = 0.5 fold to 0.25 and 0.5, which leaves w = 0.25. Without the
    // fold w would be -0.25 and the point would lie outside the triangle.
    if (u + v > 1.0f)
    {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    const float w = 1.0f - u - v;
    SurfacePoint point;
    // Checked after the draws, so a bad index uses up as many random numbers as a good one.
    if (!surface.HasVertex(i0) || !surface.HasVertex(i1) || !surface.HasVertex(i2))
        return point;
    const std::vector<Vector3f>& vertices = *surface.vertices;
    point.position = vertices[i0] * u + vertices[i1] * v + vertices[i2] * w;
    if (surface.normals != nullptr)
    {
        const std::vector<Vector3f>& normals = *surface.normals;
        point.normal = normals[i0] * u + normals[i1] * v + normals[i2] * w;
    }
    point.valid = true;
    return point;
}

SurfacePoint OnListTriangle(const MeshSurface& surface, LcgRandom& random)
{
    // Needs at least one triangle, which the caller ensures. Triangle 2 reads indices 6, 7 and 8.
    const int triangle = RandomIntRange(random, 0, surface.listTriangles);
    return OnTriangle(surface, random, surface.Index(3 * triangle), surface.Index(3 * triangle + 1),
                      surface.Index(3 * triangle + 2));
}

SurfacePoint OnStripTriangle(const MeshSurface& surface, LcgRandom& random)
{
    // The caller ensures at least three indices and one proper triangle; with two indices the
    // remainder below would divide by zero.
    const int count = surface.indexCount;
    int k = RandomIntRange(random, 2, count);
    for (int redraws = 0; surface.StripTriangleDegenerate(k); ++redraws)
    {
        if (redraws == kMaxStripRedraws)
        {
            k = surface.firstProperStripIndex;
            break;
        }
        k = 2 + random.Step() % (count - 2);
        // Walks on from the redrawn index to the next proper triangle. If it reaches the last
        // index and that is degenerate too, the outer loop draws again.
        while (surface.StripTriangleDegenerate(k) && k + 1 < count)
            ++k;
    }
    // The strip's alternating winding can be ignored, because the normal is blended from vertex
    // normals and not taken from the order of the corners.
    return OnTriangle(surface, random, surface.Index(k - 2), surface.Index(k - 1), surface.Index(k));
}

// False, with nothing to emit from, when the mesh offers no point.
bool ReadSurface(const Mesh& mesh, MeshSurface& surface)
{
    if (mesh.GetSubMeshCount() < 1)
        return false;
    const SubMesh& subMesh = mesh.m_SubMeshes[0];
    // Tested before the index format, so an empty sub-mesh logs no error.
    if (subMesh.indexCount == 0)
        return false;
    if (!mesh.m_Use16BitIndices)
    {
        ErrorString("Mesh particle emitter requires 16 bit index buffers. Please use a mesh with fewer vertices.");
        return false;
    }
    // An offset beyond the buffer must be refused here, or the unsigned subtraction below would
    // wrap to a huge count.
    if (mesh.m_Vertices.empty() || subMesh.firstByte > mesh.m_IndexBuffer.size())
        return false;
    surface.vertices = &mesh.m_Vertices;
    if (mesh.m_Normals.size() == mesh.m_Vertices.size())
        surface.normals = &mesh.m_Normals;
    surface.indexBytes = mesh.m_IndexBuffer.data() + subMesh.firstByte;
    // With 100 bytes and an offset of 40, 30 indices are available. A sub-mesh claiming 36 is cut
    // to 30, and its list to at most 10 triangles.
    const std::size_t available = (mesh.m_IndexBuffer.size() - subMesh.firstByte) / 2;
    surface.indexCount = static_cast<int>(std::min<std::size_t>(subMesh.indexCount, available));
    surface.strip = subMesh.isTriStrip != 0;
    surface.listTriangles = static_cast<int>(std::min<std::uint32_t>(subMesh.triangleCount,
                                                                     static_cast<std::uint32_t>(surface.indexCount / 3)));
    return true;
}

// Only strips picked by interpolation read the first proper triangle, so the index scan
// is left to them.
void FindFirstProperStripTriangle(MeshSurface& surface)
{
    for (int k = 2; k < surface.indexCount; ++k)
        if (!surface.StripTriangleDegenerate(k))
        {
            surface.firstProperStripIndex = k;
            return;
        }
}
} // namespace

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

void MeshParticleEmitter::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    SetDirty();
}

void MeshParticleEmitter::EmitParticles(ParticlePositions& positions, ParticleArray& particles,
                                        const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                                        std::size_t firstIndex)
{
    // The write position, which trails the loop index once a particle is dropped. With no usable
    // mesh it stays at firstIndex, and every new entry is removed at the end.
    std::size_t kept = firstIndex;
    const Mesh* mesh = m_Mesh.Resolve();
    MeshSurface surface;
    if (mesh != nullptr && ReadSurface(*mesh, surface))
    {
        const int vertexCount = static_cast<int>(surface.vertices->size());
        Matrix3x3f scale;
        scale.SetIdentity();
        if (GameObject* gameObject = GetGameObject())
            if (Transform* transform = gameObject->QueryComponent<Transform>())
                scale = transform->GetWorldScale();
        // Normals need the inverse transpose of rotation times scale to stay perpendicular to a
        // stretched surface: a scale of 2 along x halves a normal's x part. The length is restored
        // per particle below.
        Matrix3x3f normalMatrix = rotation;
        normalMatrix.MultiplyInPlace(scale);
        normalMatrix.InvertTranspose();

        enum class Source
        {
            Systematic,
            Strip,
            List,
            RandomVertex,
        };
        Source source = Source::RandomVertex;
        // Systematic emission takes precedence over triangle interpolation when both are set.
        if (m_Systematic)
            source = Source::Systematic;
        else if (m_InterpolateTriangles)
            source = surface.strip ? Source::Strip : Source::List;
        if (source == Source::Strip)
            FindFirstProperStripTriangle(surface);
        // No triangle to pick: nothing is set up.
        const bool noTriangle = (source == Source::Strip && (surface.indexCount < 3 || surface.firstProperStripIndex == 0)) ||
                                (source == Source::List && surface.listTriangles == 0);

        LcgRandom& random = GetParticleRandom(ParticleRandomStream::Mesh);
        const float deltaTime = GetSetupDeltaTime();
        for (std::size_t i = firstIndex; i < particles.size() && !noTriangle; ++i)
        {
            Particle particle;
            SurfacePoint point;
            if (source == Source::Systematic)
            {
                // The cursor outlives the call, and the mesh may have fewer vertices than last
                // time.
                if (m_VertexCursor < 0 || m_VertexCursor >= vertexCount)
                    m_VertexCursor = 0;
                StartParticleEnergy(random, particle, deltaTime);
                point = AtVertex(surface, m_VertexCursor);
                m_VertexCursor = m_VertexCursor + 1 >= vertexCount ? 0 : m_VertexCursor + 1;
            }
            else if (source == Source::RandomVertex)
            {
                // Here the vertex is drawn before the energy, while triangle picks come after it.
                // Swapping them would change the particles a given random state produces.
                const int vertex = RandomIntRange(random, 0, vertexCount);
                StartParticleEnergy(random, particle, deltaTime);
                point = AtVertex(surface, vertex);
            }
            else
            {
                StartParticleEnergy(random, particle, deltaTime);
                point = source == Source::Strip ? OnStripTriangle(surface, random) : OnListTriangle(surface, random);
            }

            Vector3f position = StartParticlePosition(random, baseVelocity, deltaTime);
            // The mesh point is scaled, then rotated, and added to the start position.
            position += rotation.MultiplyVector3(scale.MultiplyVector3(point.position));
            const Vector3f normal =
                surface.normals != nullptr ? NormalizeOrZero(normalMatrix.MultiplyVector3(point.normal)) : Vector3f::zero;
            // The speed is drawn even when the normal is zero, so meshes without normals use the
            // same number of draws here.
            particle.velocity = normal * RandomFloatRange(random, m_MinNormalVelocity, m_MaxNormalVelocity) + baseVelocity;
            const Vector3f jitter = RandomInsideUnitSphere(random);
            particle.velocity += rotation.MultiplyVector3(
                Scale(jitter, m_RndVelocity));
            FinishParticle(random, particle);
            // An index past the vertices gives no point: the entry is dropped.
            if (!point.valid)
                continue;
            // Since kept is at most i, this closes the gaps left by dropped particles without
            // touching entries before firstIndex.
            positions[kept] = position;
            particles[kept] = particle;
            m_FrameInfo.bounds.Encapsulate(position);
            ++kept;
        }
    }
    // Entries Emit added that got no particle are removed again.
    positions.resize(kept);
    // Both arrays must end at the same length, since an index names one particle in both.
    particles.resize(kept);
}
