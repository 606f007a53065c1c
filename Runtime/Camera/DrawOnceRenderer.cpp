/*
 * Carries one mesh draw through a frame as a renderer that owns its visible record. The
 * constructor fills the record and scene node from the matrix and mesh, and QueueDrawOnceRenderer
 * hands the object to a camera or scene list. While drawing, BeforeRender puts the property block
 * into the material, Render issues the sub-mesh, and AfterRender puts the old values back.
 * DeleteDrawOnceRenderers ends the objects' lives, returning their memory to the shared pool.
 */
#include "Runtime/Camera/DrawOnceRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/MeshPassDrawing.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <new>

namespace
{
// The transform-type bits of the record: the matrix is taken as given.
constexpr std::uint16_t kDrawOnceTransformType = 1;
constexpr std::size_t kPoolBlockRenderers = 64;
// World bounds take any scale the matrix holds (the non-uniform scale class).
constexpr int kAnyScale = 4;

int gLiveCount = 0;

MemoryPool& Pool()
{
    static MemoryPool pool(true, "DrawOnceRenderer", sizeof(DrawOnceRenderer),
                           sizeof(DrawOnceRenderer) * kPoolBlockRenderers);
    return pool;
}
} // namespace

void* DrawOnceRenderer::operator new(std::size_t size)
{
    // The pool's element size is sizeof(DrawOnceRenderer), which holds for each allocation here
    // because the class is final. Blocks hold 64 renderers.
    void* memory = Pool().AllocateChecked(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void DrawOnceRenderer::operator delete(void* memory)
{
    if (memory != nullptr)
        Pool().Deallocate(memory);
}

DrawOnceRenderer::DrawOnceRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer,
                                   bool castShadows, bool receiveShadows, int subMeshIndex)
    : m_Matrix(matrix), m_Mesh(mesh), m_MeshLink(this), m_Material(material),
      m_Layer(layer < 0 || layer > 31 ? 0 : layer), m_SubMeshIndex(subMeshIndex)
{
    ++gLiveCount;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    // The mesh pointer is raw, so the renderer joins the mesh's user list; ClearMesh can then
    // reach it before the pointer dangles.
    if (m_Mesh != nullptr)
        m_Mesh->GetDrawOnceUsers().PushBack(m_MeshLink);
    m_Record.worldMatrix = m_Matrix;
    m_Record.transformType = kDrawOnceTransformType;
    m_Record.sceneNode = &m_SceneNode;
    // The bounds calls read m_Mesh and m_Matrix, which the initialiser list has already set.
    GetLocalAABB(m_Record.bounds);
    m_SceneNode.layer = m_Layer;
    m_SceneNode.visibleRecord = &m_Record;
    GetWorldAABB(m_SceneNode.worldBounds);
}

DrawOnceRenderer::~DrawOnceRenderer()
{
    m_MeshLink.RemoveFromList();
    // The record is the renderer's own: the cullers' lists held it only for the frame.
    m_SceneNode.visibleRecord = nullptr;
    --gLiveCount;
}

int DrawOnceRenderer::GetLiveCount()
{
    return gLiveCount;
}

void DrawOnceRenderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    m_PropertyBlock = block;
    m_HasPropertyBlock = true;
}

void DrawOnceRenderer::Render(int)
{
    if (m_Mesh != nullptr)
        DrawMeshWithCurrentPass(*m_Mesh, m_SubMeshIndex);
}

void DrawOnceRenderer::BeforeRender(int)
{
    // A second call before AfterRender must stop here, or it would save the block's own values as
    // the material's originals.
    if (!m_HasPropertyBlock || m_BlockApplied)
        return;
    Material* material = m_Material;
    if (material == nullptr)
        return;
    // Capturing has to come before Apply, which overwrites the values that AfterRender needs.
    m_SavedValues.CaptureValuesOf(m_PropertyBlock, *material);
    m_PropertyBlock.Apply(*material);
    m_BlockApplied = true;
}

void DrawOnceRenderer::AfterRender(int)
{
    if (!m_BlockApplied)
        return;
    // The flag is cleared even when the material no longer resolves, so the next BeforeRender
    // starts afresh.
    m_BlockApplied = false;
    if (Material* material = m_Material)
        m_SavedValues.Apply(*material);
}

void DrawOnceRenderer::GetWorldMatrixAndInverse(Matrix4x4f& matrix, Matrix4x4f& inverse)
{
    matrix = m_Matrix;
    // The whole inverse, translation included: shaders take the camera's position in
    // object space and the world-to-object matrix from it.
    InvertMatrix4x4Full(m_Matrix, inverse);
}

void DrawOnceRenderer::GetWorldAABB(AABB& box)
{
    AABB local;
    GetLocalAABB(local);
    box = TransformAABB(local, m_Matrix, kAnyScale);
}

void DrawOnceRenderer::GetLocalAABB(AABB& box)
{
    box = m_Mesh != nullptr ? m_Mesh->m_LocalAABB : AABB{Vector3f::zero, Vector3f::zero};
}

void DrawOnceRenderer::UpdateVisibleRecord(VisibleRecord& record, int flags)
{
    record.willRenderObject = 0;
    // The matrix is fixed at construction, so the local bounds are the one thing refreshed, and
    // only on request.
    if ((flags & VisibleRecord::kBoundsDirty) != 0)
        GetLocalAABB(record.bounds);
}

void DrawOnceRenderer::ClearMesh()
{
    m_MeshLink.RemoveFromList();
    // The pointer must be null before the boxes are recomputed, since GetLocalAABB reads the mesh
    // through it.
    m_Mesh = nullptr;
    GetLocalAABB(m_Record.bounds);
    GetWorldAABB(m_SceneNode.worldBounds);
}

void QueueDrawOnceRenderer(DrawOnceRenderer* renderer, Camera* camera)
{
    // The caller gives up ownership in every case: a list takes the renderer, or it is deleted
    // here when there is neither camera nor scene.
    if (renderer == nullptr)
        return;
    if (camera != nullptr)
    {
        camera->AddDrawOnceRenderer(renderer);
        return;
    }
    if (Scene* scene = GetScene())
        scene->AddDrawOnceRenderer(renderer);
    else
        delete renderer;
}

void DeleteDrawOnceRenderers(DrawOnceRendererList& list, std::size_t from)
{
    if (from >= list.size())
        return;
    for (std::size_t i = from; i < list.size(); ++i)
        delete list[i];
    // The slots from the index on hold deleted pointers until this drops them.
    list.resize(from);
}
