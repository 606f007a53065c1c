#pragma once
// The component that names the mesh a game object shows. It hands its mesh to the game
// object's mesh renderer and, through a hook, to the particle library's mesh emitter
// whenever one of them changes.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>

class GameObject;
class Mesh;

class MeshFilter : public Component
{
    DECLARE_OBJECT_CLASS(MeshFilter, Component, 33)
    DECLARE_OBJECT_SERIALIZE()

public:
    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Stores the reference, hands it to the game object's mesh renderer and mesh particle
    // emitter, marks the filter dirty.
    void SetSharedMesh(std::int32_t meshID);
    void SetMesh(Mesh* mesh);
    // This filter's own copy of its mesh, made on first request; it becomes the shared mesh.
    Mesh* GetInstantiatedMesh();
    // Gives the game object's mesh renderer and mesh particle emitter this filter's mesh
    // when they hold another.
    void AssignMeshToRenderers();

    // Message handler: a component added later picks up the mesh.
    void OnDidAddComponent(Component* component);

private:
    PPtr<Mesh> m_Mesh;
};

// Hands the filter's mesh to another library's component on the game object that draws
// from it (the particle library's mesh emitter, which installs the hook at start-up):
// always, or only where that component holds another mesh.
typedef void (*MeshFilterMeshHook)(GameObject& gameObject, PPtr<Mesh> mesh, bool onlyWhenDifferent);
void SetMeshFilterMeshHook(MeshFilterMeshHook hook);

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 0x802);
}
