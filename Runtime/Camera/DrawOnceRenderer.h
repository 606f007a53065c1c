#pragma once
// Renderers for one frame: one sub-mesh of a mesh with one material at a fixed matrix,
// without a game object. Scripts and the terrain queue them on one camera (drawn by that
// camera only, deleted after it rendered) or on the scene (drawn by every camera of the
// frame, deleted at the frame's end). Culling, the render loop, shadows and projectors
// treat them like any other renderer. They come from a pool that grows and never shrinks,
// so a draw allocates nothing once the pool is large enough.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/List.h"

#include <cstddef>

class Camera;
class Material;

class DrawOnceRenderer final : public BaseRenderer, public MeshDrawOnceUser
{
public:
    // A layer outside 0 to 31 becomes 0.
    DrawOnceRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer, bool castShadows,
                     bool receiveShadows, int subMeshIndex);
    ~DrawOnceRenderer() override;

    static void* operator new(std::size_t size);
    static void operator delete(void* memory);

    // The block's values go into the material for this renderer's draws only.
    void SetPropertyBlock(const MaterialPropertyBlock& block);

    void Render(int materialIndex) override;
    void BeforeRender(int materialIndex) override;
    void AfterRender(int materialIndex) override;
    void GetWorldMatrixAndInverse(Matrix4x4f& matrix, Matrix4x4f& inverse) override;
    void GetWorldMatrix(Matrix4x4f& matrix) override { matrix = m_Matrix; }
    void GetWorldAABB(AABB& box) override;
    void GetLocalAABB(AABB& box) override;
    void UpdateVisibleRecord(VisibleRecord& record, int flags) override;
    int GetLayer() override { return m_Layer; }
    bool IsDrawOnce() const override { return true; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }

    // The mesh was destroyed: the renderer draws nothing and has the empty box.
    void ClearMesh() override;
    Mesh* GetMesh() const { return m_Mesh; }
    int GetSubMeshIndex() const { return m_SubMeshIndex; }

    // How many draw-once renderers exist; for the frame checks of tests and tools.
    static int GetLiveCount();

private:
    Matrix4x4f m_Matrix;
    Mesh* m_Mesh;
    ListNode<MeshDrawOnceUser> m_MeshLink;
    PPtr<Material> m_Material;
    int m_Layer;
    int m_SubMeshIndex;
    VisibleRecord m_Record;
    MaterialPropertyBlock m_PropertyBlock;
    // The material's own values of the block's properties while the block is applied.
    MaterialPropertyBlock m_SavedValues;
    bool m_HasPropertyBlock = false;
    bool m_BlockApplied = false;
};

// With a camera, the camera's own list; without, the scene's list for every camera.
void QueueDrawOnceRenderer(DrawOnceRenderer* renderer, Camera* camera);
// Deletes the renderers from the index on and shrinks the list to it.
void DeleteDrawOnceRenderers(DrawOnceRendererList& list, std::size_t from);
