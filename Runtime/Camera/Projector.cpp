/*
 * Redraws scene renderers with a projector's material on top of their normal drawing. Registration
 * puts a callback into the render manager at a queue taken from the material, and that callback
 * leads to Render. Render checks the shader, camera, layer and settings, builds the matrices and
 * planes that all receivers share, and hands them to the scene cull. The cull then calls
 * DrawProjectorReceiver for each renderer it finds, which tests it against the camera as well and
 * draws it once per pass and material slot.
 */
#include "Runtime/Camera/Projector.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Camera/ShadowCameras.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Projector)
IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
constexpr int kDefaultProjectorQueue = 2501;
// Materials of the opaque geometry queue draw their projections after it.
constexpr int kGeometryQueue = 2000;

// What every receiver of one projector draw shares.
struct ProjectorDrawParameters
{
    // Content older than "2.1a1" projects onto no draw-once renderer.
    bool legacyContent = false;
    Material* material;
    // The shader left after replacement, which can differ from the material's own; subShader and
    // passCount belong to this one.
    Shader* shader;
    int subShader;
    int passCount;
    // In world space, like the node bounds they are tested against.
    Plane cameraPlanes[kFrustumPlaneCount];
    // The camera's far-plane offset of each layer.
    float layerCullOffsets[32];
    // These three start from world space; each receiver's world matrix is multiplied in on the
    // right just before it is drawn.
    Matrix4x4f projection;
    Matrix4x4f distance;
    Matrix4x4f clip;
};

// The identity with its first row (0, 0, 1, 0): the first coordinate becomes the distance
// along the projector's axis.
Matrix4x4f AxisDistanceRow()
{
    Matrix4x4f r;
    r.SetIdentity();
    r.Get(0, 0) = 0.0f;
    r.Get(0, 2) = 1.0f;
    return r;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    return m.SetScale(Vector3f{x, y, z});
}

Matrix4x4f Translate(float x, float y, float z)
{
    Matrix4x4f m;
    return m.SetTranslate(Vector3f{x, y, z});
}

// The cull has already matched the node against the projector's frustum, so what remains is to
// test it against the camera, set its matrices and draw it.
void DrawProjectorReceiver(void* userData, SceneNode& node, const Plane*, bool isDrawOnce)
{
    // Static, so the names are looked up once and not for every receiver.
    static const FastPropertyName projectorName("_Projector");
    static const FastPropertyName distanceName("_ProjectorDistance");
    static const FastPropertyName clipName("_ProjectorClip");
    ProjectorDrawParameters& params = *static_cast<ProjectorDrawParameters*>(userData);
    BaseRenderer* renderer = node.renderer;
    // Content of the older versions never draws draw-once renderers on receivers.
    if (renderer == nullptr || (isDrawOnce && (params.legacyContent || node.visibleRecord == nullptr)))
        return;
    // The far plane is shifted on a local copy; shifting the shared planes would add up the
    // offsets from one receiver to the next.
    Plane planes[kFrustumPlaneCount];
    std::copy(std::begin(params.cameraPlanes), std::end(params.cameraPlanes), planes);
    planes[kFrustumPlaneFar].m_Distance += params.layerCullOffsets[node.layer & 31];
    if (IsAABBOutsidePlanes(node.worldBounds, planes, kFrustumPlaneCount))
        return;

    Matrix4x4f world;
    renderer->GetWorldMatrix(world);
    // The material is shared by all receivers, so its matrices are overwritten for each one, and
    // before the pass loop so that the passes are applied with this receiver's values.
    params.material->SetMatrix(projectorName.index, MultiplyShadowMatrices(params.projection, world));
    params.material->SetMatrix(distanceName.index, MultiplyShadowMatrices(params.distance, world));
    params.material->SetMatrix(clipName.index, MultiplyShadowMatrices(params.clip, world));

    GfxDevice& device = GetGfxDevice();
    // ApplyObjectMatrix changes the modelview matrix, so it is saved here and restored after the
    // last pass.
    device.PushModelviewMatrix();
    // A draw-once renderer's record is its own and never refreshed.
    VisibleRecord& record = isDrawOnce ? *node.visibleRecord : AcquireVisibleRecord(node);
    ApplyObjectMatrix(record);
    const int materialCount = renderer->GetMaterialCount();
    // Passes are the outer loop so that each is applied once per receiver: 2 passes over 3
    // material slots take 2 pass setups and up to 6 draws.
    for (int pass = 0; pass < params.passCount; ++pass)
    {
        if (!params.material->SetPassWithShader(pass, params.shader, params.subShader))
            continue;
        for (int index = 0; index < materialCount; ++index)
        {
            Material* receiverMaterial = renderer->GetMaterial(index);
            Shader* receiverShader = receiverMaterial != nullptr ? receiverMaterial->GetShader() : nullptr;
            IntShader* parsed = receiverShader != nullptr ? receiverShader->GetParsedShader() : nullptr;
            // The receiver's material is only asked whether it opts out; the drawing uses the
            // projector's pass. A slot without a material or parsed shader cannot opt out and is
            // drawn.
            if (parsed != nullptr && parsed->IgnoresProjector())
                continue;
            renderer->Render(index);
        }
    }
    // Only a record acquired above is given back; a draw-once renderer keeps its own.
    if (!isDrawOnce)
        ReleaseVisibleRecord(record);
    device.PopModelviewMatrix();
}
} // namespace

// Compares version numbers, not text; "2.1a1" itself is not legacy. Render makes the same
// comparison with the number held by the build settings.
bool IsLegacyProjectorContent(const std::string& version)
{
    return VersionStringToNumber(version) < VersionStringToNumber("2.1a1");
}

Projector::Projector(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

Projector::~Projector()
{
    // The render manager must not call a destroyed projector.
    if (m_RegisteredQueue >= 0)
        Projector::RemoveFromManager();
}

// Data stored under the two older spellings is read into the current fields.
void Projector::InitializeClass()
{
    RegisterFieldRename("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

// The values repeat the member initializers in the header, so a changed default has to be changed
// in both places.
void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
}

// The material's queue is read only here, so a later change of material or queue moves the
// callback only when this runs again.
void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return;
    // Leaving first turns a repeated call into a move to the new queue.
    manager->RemoveRenderCallback(&m_Callback);
    int queue = kDefaultProjectorQueue;
    if (Material* material = m_Material)
    {
        queue = material->GetRenderQueue();
        // A material at 2000 joins at 2501, as does a projector without a material; one at 3000
        // stays at 3000.
        if (queue == kGeometryQueue)
            queue = kDefaultProjectorQueue;
    }
    manager->AddRenderCallback(&m_Callback, queue);
    m_RegisteredQueue = queue;
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveRenderCallback(&m_Callback);
    // Cleared even when the manager is already gone, so the destructor does not try to leave
    // again.
    m_RegisteredQueue = -1;
}

// The orthographic size is half the height: size 10 with aspect 2 covers -20 to 20 by -10 to 10.
// Nothing is validated here; Render calls HasUsableProjection first.
Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        const float size = m_OrthographicSize;
        projection.SetOrtho(-size * m_AspectRatio, size * m_AspectRatio, -size, size, m_NearClipPlane,
                            m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

bool Projector::HasUsableProjection() const
{
    // All five must be finite whatever the mode, so a NaN orthographic size also stops a
    // perspective projector. The zero test at the end looks only at the value the mode uses.
    const float values[] = {m_NearClipPlane, m_FarClipPlane, m_FieldOfView, m_AspectRatio, m_OrthographicSize};
    if (!std::all_of(std::begin(values), std::end(values), [](float value) { return std::isfinite(value); }))
        return false;
    if (m_NearClipPlane == m_FarClipPlane || m_FarClipPlane == 0.0f || m_AspectRatio == 0.0f)
        return false;
    return m_Orthographic ? m_OrthographicSize != 0.0f : m_FieldOfView != 0.0f;
}

Material* Projector::GetMaterial() const
{
    return m_Material;
}

void Projector::Render(int, Shader* replacementShader, const std::string& replacementTag)
{
    Material* material = m_Material;
    if (material == nullptr)
        return;
    int subShader = 0;
    Shader* shader = ResolveReplacementShader(material->GetShader(), replacementShader, replacementTag, subShader);
    IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // subShader is filled in by the replacement lookup and indexes the subshader list below, so
    // its range is checked here.
    if (parsed == nullptr || subShader < 0 || subShader >= static_cast<int>(parsed->GetSubShaders().size()))
        return;
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? dynamic_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (camera == nullptr || transform == nullptr ||
        (camera->GetCullingMask() & (1u << (gameObject->GetLayer() & 31))) == 0)
        return;
    // Degenerate settings would hand non-finite matrices and planes to the draw.
    if (!HasUsableProjection())
        return;

    const Matrix4x4f projection = GetProjectionMatrix();
    const Matrix4x4f flip = GetFlipZMatrix();
    const Matrix4x4f view = transform->GetWorldToLocalMatrixNoScale();
    const Matrix4x4f projectorClip = MultiplyShadowMatrices(projection, MultiplyShadowMatrices(flip, view));
    // Finite settings are not enough, since the transform can still bring in non-finite values or
    // the products can overflow.
    if (!IsFiniteMatrix(projectorClip))
        return;
    Plane projectorPlanes[kFrustumPlaneCount];
    ExtractFrustumPlanes(projectorClip, projectorPlanes);

    ProjectorDrawParameters params;
    params.material = material;
    params.shader = shader;
    params.subShader = subShader;
    params.passCount =
        static_cast<int>(parsed->GetSubShaders()[static_cast<std::size_t>(subShader)]->GetPasses().size());
    ExtractFrustumPlanes(camera->GetWorldToClipMatrix(), params.cameraPlanes);
    camera->CalculateLayerCullDistances(params.layerCullOffsets);
    // Texture coordinates 0 to 1 across the frustum after the perspective divide.
    params.projection = MultiplyShadowMatrices(
        Translate(0.5f, 0.5f, 0.0f),
        MultiplyShadowMatrices(projection,
                               MultiplyShadowMatrices(flip, MultiplyShadowMatrices(Scale(0.5f, 0.5f, 1.0f), view))));
    const Matrix4x4f r = AxisDistanceRow();
    const float nearPlane = m_NearClipPlane;
    const float farPlane = m_FarClipPlane;
    // Gives depth divided by the far distance: 25 units out with a far plane of 100 gives 0.25.
    // The view is used without the flip, which only the projection needs. HasUsableProjection has
    // ruled out a far plane of 0.
    params.distance = MultiplyShadowMatrices(
        r, MultiplyShadowMatrices(Scale(1.0f / farPlane, 1.0f / farPlane, 1.0f / farPlane), view));
    // The clip ramp runs from 0 at the near plane to 1 at the far plane: with near 10 and far 110,
    // a depth of 60 gives (60 - 10) * 0.01 = 0.5. Equal planes, which would divide by zero, were
    // turned away above.
    const float depth = 1.0f / (farPlane - nearPlane);
    params.clip = MultiplyShadowMatrices(
        r, MultiplyShadowMatrices(Scale(depth, depth, depth),
                                  MultiplyShadowMatrices(Translate(-nearPlane, -nearPlane, -nearPlane), view)));

    DisableAllVertexLights();
    Scene* scene = GetScene();
    if (scene == nullptr)
        return;
    // No layer distances for this cull, because it runs against the projector's frustum; the
    // camera's offsets are applied per receiver in DrawProjectorReceiver.
    const float noDistances[32] = {};
    static const std::uint32_t kFirstDrawOnceVersion = VersionStringToNumber("2.1a1");
    const BuildSettings* settings = GetBuildSettings();
    // Without build settings the content counts as current, so draw-once renderers are included.
    params.legacyContent = settings != nullptr && settings->GetVersionNumber() < kFirstDrawOnceVersion;
    // The ignore mask is inverted into a mask of layers to include: 0 lets every layer through,
    // 256 leaves out layer 8. params lives on this stack frame, so the callbacks must finish
    // before the call returns.
    scene->CullRenderers(&DrawProjectorReceiver, &params, projectorPlanes, ~m_IgnoreLayers.m_Bits, noDistances,
                         &camera->GetDrawOnceRenderers());
}

// This and the setters below store the value unchecked and mark the object changed; unusable
// values make Render draw nothing instead of being corrected here.
void Projector::SetNearClipPlane(float value)
{
    m_NearClipPlane = value;
    SetDirty();
}

void Projector::SetFarClipPlane(float value)
{
    m_FarClipPlane = value;
    SetDirty();
}

void Projector::SetFieldOfView(float value)
{
    m_FieldOfView = value;
    SetDirty();
}

void Projector::SetAspectRatio(float value)
{
    m_AspectRatio = value;
    SetDirty();
}

// Field of view and size are both kept, so switching back restores the earlier shape.
void Projector::SetOrthographic(bool value)
{
    m_Orthographic = value;
    SetDirty();
}

void Projector::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    SetDirty();
}

// Read at each draw, so a new mask takes effect without registering again.
void Projector::SetIgnoreLayers(std::uint32_t layers)
{
    m_IgnoreLayers.m_Bits = layers;
    SetDirty();
}
