#pragma once
// An emitter whose particles start on a mesh: at its vertices in turn, at random vertices,
// or at random points of sub-mesh 0's triangles, moving along the surface normal.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"

#include <cstdint>

class Mesh;

class MeshParticleEmitter : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, 87)
    DECLARE_OBJECT_SERIALIZE()

public:
    MeshParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode) : ParticleEmitter(allocator, mode) {}

    void Reset() override;

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    // Stores the mesh and marks the emitter dirty.
    void SetMesh(PPtr<Mesh> mesh);

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;

protected:
    void EmitParticles(ParticlePositions& positions, ParticleArray& particles, const Vector3f& baseVelocity,
                       const Matrix3x3f& rotation, std::size_t firstIndex) override;

private:
    // The next vertex of a systematic emitter.
    std::int32_t m_VertexCursor = 0;
    PPtr<Mesh> m_Mesh;
};

template <class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
