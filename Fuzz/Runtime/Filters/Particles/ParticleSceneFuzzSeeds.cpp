// Writes the particle scene fuzzer's seed inputs with the engine's own transfer: a burst of
// sparks over the floor with an autodestructing animator and a bouncing collider, a glow
// on a mesh in each of the mesh emitter's modes, one system per renderer layout with a
// texture sheet and curves, a local-space system, and a line and a trail.
// Run by hand: ParticleSceneFuzzSeeds <corpus folder>.

#include "Fuzz/Runtime/Filters/Particles/ParticleSceneFuzzTarget.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"
#include "Runtime/Filters/Misc/LineRenderers/TrailRenderer.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Both sides must use the same value: the fuzz target passes 0x2 when it reads a component back,
// so a field written here but skipped there would shift every field after it. Meshes are written
// with 0 instead.
constexpr int kSkipGameObject = 0x2;

// Writes the component's fields and adds them to the input as one record. A position is needed for
// emitters, lines and trails, because the target takes three floats off the front of those records
// before reading fields. Parts that join an emitter's object pass none.
template <class T>
void Append(std::vector<std::uint8_t>& input, std::uint8_t kind, T& component, const Vector3f* position = nullptr)
{
    AppendSceneFuzzRecord(input, kind, position, WriteSceneFuzzFields(component, kSkipGameObject));
}

// A one-shot ellipsoid burst over the floor that falls, bounces, reports and autodestructs.
std::vector<std::uint8_t> Sparks()
{
    std::vector<std::uint8_t> input;
    // The emitter's record comes first because the target attaches animators, colliders and
    // renderers to the last emitter read.
    auto* emitter = MakeSceneFuzzObject<EllipsoidParticleEmitter>();
    emitter->m_OneShot = true;
    emitter->m_MinEmission = 20.0f;
    emitter->m_MaxEmission = 30.0f;
    // The longest energy, 0.5 seconds, is shorter than the target's run of 30 frames at 50 per
    // second, which is 0.6 seconds, so the burst can die out and autodestruct while frames still
    // run.
    emitter->m_MinEnergy = 0.3f;
    emitter->m_MaxEnergy = 0.5f;
    emitter->m_RndVelocity = Vector3f{2.0f, 2.0f, 2.0f};
    emitter->m_LocalVelocity = Vector3f{0.0f, 3.0f, 0.0f};
    const Vector3f at{0.0f, 1.0f, 0.0f};
    Append(input, kParticleFuzzEllipsoidEmitter, *emitter, &at);
    auto* animator = MakeSceneFuzzObject<ParticleAnimator>();
    animator->m_Force = Vector3f{0.0f, -30.0f, 0.0f};
    animator->m_Damping = 0.9f;
    animator->m_SizeGrow = 0.5f;
    animator->SetAutodestruct(true);
    Append(input, kParticleFuzzAnimator, *animator);
    auto* collider = MakeSceneFuzzObject<WorldParticleCollider>();
    collider->m_BounceFactor = 0.5f;
    collider->m_CollisionEnergyLoss = 0.05f;
    collider->m_MinKillVelocity = 0.1f;
    collider->m_SendCollisionMessage = true;
    Append(input, kParticleFuzzCollider, *collider);
    auto* renderer = MakeSceneFuzzObject<ParticleRenderer>();
    Append(input, kParticleFuzzRenderer, *renderer);
    return input;
}

// A mesh emitter in each of its modes, the first with a mesh of its own record.
std::vector<std::uint8_t> Glow()
{
    std::vector<std::uint8_t> input;
    // The mesh is a flat 2 by 2 square at y = 0 with its normals pointing up.
    auto* mesh = MakeSceneFuzzObject<Mesh>();
    const Vector3f corners[4] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const Vector3f up[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh->SetVertices(corners, 4);
    mesh->SetNormals(up, 4);
    // As a strip, four indices give two triangles: 0, 1, 3 and then 1, 3, 2. The last argument
    // marks them as a strip; as a plain list, four indices would not divide into whole triangles.
    const std::uint16_t strip[] = {0, 1, 3, 2};
    mesh->SetTriangles16(strip, 4, 0, true);
    // The two low bits of the mode switch the two flags: 0 sets neither, 1 only systematic, 2 only
    // interpolated, 3 both.
    for (int mode = 0; mode < 4; ++mode)
    {
        auto* emitter = MakeSceneFuzzObject<MeshParticleEmitter>();
        emitter->m_Systematic = (mode & 1) != 0;
        emitter->m_InterpolateTriangles = (mode & 2) != 0;
        emitter->m_MinNormalVelocity = 0.5f;
        emitter->m_MaxNormalVelocity = 1.0f;
        // Mode 2 alone runs in local space, so the seed covers both spaces.
        emitter->m_UseWorldSpace = mode != 2;
        // Spaces the four emitters two units apart, at x = -3, -1, 1 and 3.
        const Vector3f at{static_cast<float>(mode) * 2.0f - 3.0f, 1.0f, 0.0f};
        Append(input, kParticleFuzzMeshEmitter, *emitter, &at);
        // The mesh record must follow its emitter, since the target hands a mesh to the last mesh
        // emitter's filter. The emitters of modes 1 to 3 get no record and fall back to the
        // target's octahedron.
        if (mode == 0)
            AppendSceneFuzzRecord(input, kParticleFuzzMesh, nullptr, WriteSceneFuzzFields(*mesh, 0));
        auto* renderer = MakeSceneFuzzObject<ParticleRenderer>();
        renderer->m_StretchParticles = kParticleSortedCameraFacing;
        Append(input, kParticleFuzzRenderer, *renderer);
    }
    return input;
}

// One system per layout, with a texture sheet, curves and a camera velocity share.
std::vector<std::uint8_t> Layouts()
{
    std::vector<std::uint8_t> input;
    // One curve, rising from 1 at time 0 to 3 at time 1, serves for width, height and rotation
    // below.
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    curve.AddKey(AnimationCurve::Keyframe(1.0f, 3.0f));
    // Stepping by one relies on the layout values being consecutive. Each layout costs three
    // records and the target reads at most 24, so up to eight layouts fit in one input.
    for (int layout = kParticleCameraFacing; layout <= kParticleUprightCameraFacing; ++layout)
    {
        auto* emitter = MakeSceneFuzzObject<EllipsoidParticleEmitter>();
        emitter->m_RndVelocity = Vector3f{1.0f, 1.0f, 1.0f};
        emitter->m_MinEmitterRange = 0.5f;
        emitter->m_TangentVelocity = Vector3f{0.5f, 0.0f, 0.0f};
        const Vector3f at{static_cast<float>(layout) - 2.5f, 2.0f, 1.0f};
        Append(input, kParticleFuzzEllipsoidEmitter, *emitter, &at);
        auto* animator = MakeSceneFuzzObject<ParticleAnimator>();
        animator->m_WorldRotationAxis = Vector3f{0.0f, 1.0f, 0.0f};
        animator->m_RndForce = Vector3f{1.0f, 1.0f, 1.0f};
        Append(input, kParticleFuzzAnimator, *animator);
        auto* renderer = MakeSceneFuzzObject<ParticleRenderer>();
        renderer->m_StretchParticles = layout;
        renderer->m_VelocityScale = 0.2f;
        renderer->m_CameraVelocityScale = 0.5f;
        // A sheet of 4 by 2 tiles has 8 images.
        renderer->m_UVAnimation.xTile = 4;
        renderer->m_UVAnimation.yTile = 2;
        renderer->m_UVAnimation.cycles = 2.0f;
        renderer->SetWidthCurve(curve);
        renderer->SetHeightCurve(curve);
        renderer->SetRotationCurve(curve);
        Append(input, kParticleFuzzRenderer, *renderer);
    }
    return input;
}

// A local-space system that collides, a three-point line and a trail.
std::vector<std::uint8_t> LineAndTrail()
{
    std::vector<std::uint8_t> input;
    auto* emitter = MakeSceneFuzzObject<EllipsoidParticleEmitter>();
    // In local space the particles' positions are relative to the emitter's object, so the
    // collider has to deal with an object that is not at the origin.
    emitter->m_UseWorldSpace = false;
    emitter->m_WorldVelocity = Vector3f{0.0f, -5.0f, 0.0f};
    const Vector3f at{1.0f, 0.5f, 0.0f};
    Append(input, kParticleFuzzEllipsoidEmitter, *emitter, &at);
    auto* collider = MakeSceneFuzzObject<WorldParticleCollider>();
    Append(input, kParticleFuzzCollider, *collider);
    auto* line = MakeSceneFuzzObject<LineRenderer>();
    // The count comes first so that points 1 and 2 exist when they are set. Point 0 is left alone
    // here; the target moves it every frame.
    line->SetVertexCount(3);
    line->SetPosition(1, Vector3f{1.0f, 1.0f, 0.0f});
    line->SetPosition(2, Vector3f{2.0f, 0.0f, 1.0f});
    line->SetWidth(0.5f, 0.0f);
    // Line and trail records must carry a position even when it is the origin, or the target would
    // take their first 12 field bytes for one.
    const Vector3f origin{0.0f, 0.0f, 0.0f};
    Append(input, kParticleFuzzLine, *line, &origin);
    auto* trail = MakeSceneFuzzObject<TrailRenderer>();
    trail->m_Time = 0.3f;
    trail->SetAutodestruct(true);
    Append(input, kParticleFuzzTrail, *trail, &origin);
    return input;
}
} // namespace

// Returns 2 when the arguments give no folder, 1 when a seed cannot be saved and 0 when all four
// are written. The first failed save stops the later ones, which are then not even built.
int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 2;
    // The engine has to be running before any seed function is called, as each of them creates
    // engine objects.
    StartSceneFuzzEngine(&RegisterBulletPhysicsKit);
    return SaveSceneFuzzSeed(folder + "/sparks", Sparks()) && SaveSceneFuzzSeed(folder + "/glow", Glow()) && SaveSceneFuzzSeed(folder + "/layouts", Layouts()) &&
                   SaveSceneFuzzSeed(folder + "/line-and-trail", LineAndTrail())
               ? 0
               : 1;
}
