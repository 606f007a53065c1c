/*
 * Registers the particle classes with the engine and ties mesh filters to mesh emitters. Each
 * class hands over its ID and its RegisterClass function and leaves the other two callbacks null.
 * The hook set last forwards a filter's mesh to the emitter on the same game object, if there is
 * one.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"

ENGINE_LIBRARY_CLASSES(Particles)
{
    RegisterClassCallbacks(ParticleEmitter::kClassID, &ParticleEmitter::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(EllipsoidParticleEmitter::kClassID, &EllipsoidParticleEmitter::RegisterClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(MeshParticleEmitter::kClassID, &MeshParticleEmitter::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ParticleAnimator::kClassID, &ParticleAnimator::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ParticleRenderer::kClassID, &ParticleRenderer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(WorldParticleCollider::kClassID, &WorldParticleCollider::RegisterClass, nullptr, nullptr);
    // A mesh emitter emits from the mesh of the mesh filter beside it.
    SetMeshFilterMeshHook([](GameObject& gameObject, PPtr<Mesh> mesh, bool onlyWhenDifferent) {
        MeshParticleEmitter* emitter = gameObject.QueryComponent<MeshParticleEmitter>();
        // With onlyWhenDifferent set, an emitter already holding the same instance ID is left
        // alone; without it, SetMesh runs even for the same mesh.
        if (emitter != nullptr && (!onlyWhenDifferent || emitter->GetMesh().GetInstanceID() != mesh.GetInstanceID()))
            emitter->SetMesh(mesh);
    });
}
