/*
 * Implements the camera: it turns viewport, lens and transform settings into matrices, culls the
 * scene and draws it, with its image filters and GUI, into a texture or the window. A frame runs
 * in two steps: Cull fills the visible list, then Render sets up the device, draws that list and
 * drops the temporary objects; RenderFromScript chains both and can save and restore the render
 * state around them. View, projection and combined matrices are cached behind dirty flags, and an
 * explicitly set matrix replaces the derived one until it is reset. The screen, viewport and ray
 * conversions all build on those cached matrices and on the rounded pixel rect.
 */
#include "Runtime/Camera/Camera.h"

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Camera)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
// Shared by every camera; while it is null, Cull skips the terrain step.
TerrainCullHook gTerrainCullHook = nullptr;

const ColorRGBAf kDefaultBackground{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f};
constexpr std::size_t kVisibleListReserve = 200;

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
float RoundHalfAwayFromZero(float value)
{
    return std::round(value);
}

// A camera without a game object sends nothing, so callers need no check of their own.
void SendToGameObject(Camera& camera, const MessageIdentifier& message)
{
    if (GameObject* gameObject = camera.GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageToComponents(message, data);
    }
}
} // namespace

void SetTerrainCullHook(TerrainCullHook hook)
{
    gTerrainCullHook = hook;
}

TerrainCullHook GetTerrainCullHook()
{
    return gTerrainCullHook;
}

// The four values are rounded one by one, so x 10.4 with width 20.4 gives 10 and 20, a right edge
// at 30. Device setup and the point conversions share this rounding, which keeps picked points in
// line with drawn pixels.
Rectf RoundRectToInts(const Rectf& rect)
{
    return Rectf{RoundHalfAwayFromZero(rect.x), RoundHalfAwayFromZero(rect.y), RoundHalfAwayFromZero(rect.width),
                 RoundHalfAwayFromZero(rect.height)};
}

Camera::Camera(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode), m_BackGroundColor(kDefaultBackground), m_RenderLoop(CreateForwardRenderLoop())
{
    m_VisibleList.reserve(kVisibleListReserve);
}

Camera::~Camera()
{
    DeleteDrawOnceRenderers(m_DrawOnceRenderers, 0);
    ReleaseDepthTexture();
    // The manager holds plain camera pointers, so this one has to leave its lists before the
    // object is gone.
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveCamera(this);
}

void Camera::InitializeClass()
{
    // This message is what makes the cached view matrix follow the game object; without it a moved
    // camera would keep drawing from its old place.
    REGISTER_MESSAGE(Camera, kTransformChanged, OnTransformChanged, int);
    // Older data names the projection switch differently.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
}

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 100.0f;
    m_Depth = 0.0f;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_TargetTexture = PPtr<RenderTexture>();
    // The fields above were written directly and not through their setters, so the cached matrices
    // have to be marked stale by hand.
    MarkProjectionDirty();
    m_WorldToCameraDirty = true;
}

void Camera::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Taking the camera out and adding it again lets the manager place it by its present depth and
    // target texture.
    if (!HasAwakeMode(mode, AwakeMode::FromFile) && IsAddedToManager())
    {
        if (RenderManager* manager = GetRenderManager())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
    m_WorldToCameraDirty = m_ProjectionDirty = m_WorldToClipDirty = true;
    UpdateImplicitAspect();
    // Clear flags of old data.
    if (m_ClearFlags < kClearSkybox || m_ClearFlags > kClearNothing)
        m_ClearFlags = ConvertOldClearFlags(m_ClearFlags);
}

// Maps clear flags outside the current range to a current mode. The skybox test comes first and
// wins over the number; otherwise 256 gives depth only, 16384 and 16640 both give solid colour, 0
// gives no clear, and an unknown value falls back to the skybox.
int Camera::ConvertOldClearFlags(int flags) const
{
    GameObject* gameObject = GetGameObject();
    Skybox* skybox = gameObject != nullptr ? gameObject->QueryComponent<Skybox>() : nullptr;
    RenderSettings* settings = GetRenderSettings();
    if (skybox != nullptr && skybox->GetEnabled() && settings != nullptr && settings->GetSkyboxMaterial() != nullptr &&
        !m_Orthographic)
        return kClearSkybox;
    switch (flags)
    {
    case 256:
        return kClearDepthOnly;
    case 16384:
    case 16640:
        return kClearSolidColor;
    case 0:
        return kClearNothing;
    default:
        return kClearSkybox;
    }
}

// The list stores the pointer without owning it or looking for duplicates: a listener added twice
// is called twice and needs two removals.
void Camera::AddRenderListener(CameraRenderListener* listener)
{
    m_RenderListeners.push_back(listener);
}

// Takes out the first match only; an unknown listener is ignored.
void Camera::RemoveRenderListener(CameraRenderListener* listener)
{
    auto found = std::find(m_RenderListeners.begin(), m_RenderListeners.end(), listener);
    if (found != m_RenderListeners.end())
        m_RenderListeners.erase(found);
}

// The camera's own enabled Skybox component wins if it has a material; otherwise the scene-wide
// material is used. The result can be null, which ClearAsFlagsSay answers with a solid colour
// clear.
Material* Camera::GetSkyboxMaterial() const
{
    GameObject* gameObject = GetGameObject();
    if (Skybox* skybox = gameObject != nullptr ? gameObject->QueryComponent<Skybox>() : nullptr)
        if (skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->AddCamera(this);
    UpdateImplicitAspect();
    // Starting from the present position keeps the first Render from reporting a jump from the
    // last place, or from the origin, as velocity.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f::zero;
}

void Camera::RemoveFromManager()
{
    m_Culler.Flush();
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveCamera(this);
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Resolve();
}

bool Camera::HasTargetTexture() const
{
    return GetTargetTexture() != nullptr;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    const PPtr<RenderTexture> target(texture);
    // Setting the same texture again returns here and spares the trip out of and back into the
    // manager's lists.
    if (target == m_TargetTexture)
        return;
    m_TargetTexture = target;
    if (IsAddedToManager())
    {
        if (RenderManager* manager = GetRenderManager())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
}

// The manager orders cameras when they are added, so a new depth takes effect by removing and
// adding the camera. That happens only for an active, enabled camera; otherwise changing the depth
// of a disabled one would register it.
void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    SetDirty();
    if (IsGameObjectActive() && GetEnabled())
    {
        if (RenderManager* manager = GetRenderManager())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
}

// The area that the normalized viewport is a fraction of: the whole target texture, or the window
// size when there is none.
Rectf Camera::GetTargetRect() const
{
    if (RenderTexture* target = GetTargetTexture())
        return Rectf{0.0f, 0.0f, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight())};
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? manager->GetWindowSize() : Rectf{};
}

// Scales the normalized rect to pixels and clamps both edges to the target, not the size. On a
// target 800 wide, x -0.25 with width 0.75 gives edges -200 and 400, clamped to 0 and 400, so the
// width is 400 and not 600. A rect fully outside ends up with size zero.
Rectf Camera::GetPixelRect() const
{
    const Rectf target = GetTargetRect();
    const float w = target.width;
    const float h = target.height;
    const Rectf& n = m_NormalizedViewPortRect;
    const float x0 = std::clamp(n.x * w, 0.0f, w);
    const float y0 = std::clamp(n.y * h, 0.0f, h);
    const float x1 = std::clamp((n.x + n.width) * w, 0.0f, w);
    const float y1 = std::clamp((n.y + n.height) * h, 0.0f, h);
    return Rectf{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rectf Camera::GetWindowRect() const
{
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? manager->GetWindowRect() : Rectf{};
}

// Measures between the two bottom corners of the view, unprojected at the far distance. An
// orthographic camera of size 5 and aspect 2 gives 20.
float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf rect = GetPixelRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f{rect.x, rect.y, m_FarClip});
    const Vector3f right = ScreenToWorldPoint(Vector3f{rect.x + rect.width, rect.y, m_FarClip});
    return Magnitude(right - left);
}

// The pixel rect starts at the target's own origin. A texture keeps that origin, while drawing to
// the screen needs the window's offset added.
Rectf Camera::GetScreenViewportRect() const
{
    Rectf rect = GetPixelRect();
    if (!HasTargetTexture())
    {
        const Rectf window = GetWindowRect();
        rect.x += window.x;
        rect.y += window.y;
    }
    return rect;
}

// Depends on m_CurrentTarget, which SetupRender chooses. When that is a filter texture rather than
// the camera's own target, the picture fills the whole texture and the viewport offset does not
// apply.
Rectf Camera::GetRenderRect() const
{
    if (m_CurrentTarget != nullptr && m_CurrentTarget != GetTargetTexture())
        return Rectf{0.0f, 0.0f, static_cast<float>(m_CurrentTarget->GetWidth()),
                     static_cast<float>(m_CurrentTarget->GetHeight())};
    return GetScreenViewportRect();
}

// The viewport's shape feeds the implicit aspect, so that is worked out again; an aspect fixed
// with SetAspect stays.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    SetDirty();
    UpdateImplicitAspect();
}

// Converts pixels to fractions of the target: a 400 pixel width on an 800 pixel target is stored
// as 0.5. Since only the fraction is kept, the pixel size follows later changes of the target
// size. A target without area gets a default rect instead of a division by zero.
void Camera::SetPixelRect(const Rectf& rect)
{
    const Rectf target = GetTargetRect();
    if (target.width > 0.0f && target.height > 0.0f)
        SetNormalizedViewportRect(Rectf{rect.x / target.width, rect.y / target.height, rect.width / target.width,
                                        rect.height / target.height});
    else
        SetNormalizedViewportRect(Rectf{});
}

// Derives the aspect from the clamped pixel rect, so 800 by 600 gives about 1.333. An explicitly
// set aspect is left alone.
void Camera::UpdateImplicitAspect()
{
    if (!m_ImplicitAspect)
        return;
    const Rectf pixels = GetPixelRect();
    // An empty rect keeps the last aspect rather than dividing by zero.
    if (pixels.height > 0.0f)
        m_Aspect = pixels.width / pixels.height;
    MarkProjectionDirty();
}

// Cull and Render both stop here on settings that would give an unusable matrix or an empty
// picture. The comparisons are written negated so that a NaN, for which each comparison is false,
// also counts as invalid.
bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    if (!(r.width > 0.00001f) || !(r.height > 0.00001f) || !(r.x <= 1.0f) || !(r.y <= 1.0f) ||
        !(r.x + r.width >= 0.0f) || !(r.y + r.height >= 0.0f))
        return false;
    if (!(m_NearClip < m_FarClip))
        return false;
    // An orthographic view divides by its size but not by the near distance, so a near plane at or
    // behind the camera is accepted here; perspective needs it strictly in front.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

// The combined matrix contains the projection, so both flags go up together.
void Camera::MarkProjectionDirty()
{
    m_ProjectionDirty = true;
    m_WorldToClipDirty = true;
}

// Like the other lens setters below, this only marks the projection stale; the matrix is rebuilt
// on its next use. While an explicit projection is set, the value is stored but has no effect on
// the matrix until ResetProjectionMatrix.
void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    SetDirty();
    MarkProjectionDirty();
}

void Camera::SetNearClipPlane(float nearPlane)
{
    m_NearClip = nearPlane;
    SetDirty();
    MarkProjectionDirty();
}

void Camera::SetFarClipPlane(float farPlane)
{
    m_FarClip = farPlane;
    SetDirty();
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    SetDirty();
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    SetDirty();
    MarkProjectionDirty();
}

// Fixes the aspect: viewport changes no longer touch it until ResetAspect.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    m_ImplicitAspect = true;
    UpdateImplicitAspect();
}

// The caller must pass 32 readable floats, one for each layer.
void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

// Gives each layer's distance relative to the far plane, with 0 meaning no limit of its own. With
// a far plane of 1000, a layer distance of 200 becomes -800 and a layer left at 0 stays 0.
void Camera::CalculateLayerCullDistances(float offsets[32]) const
{
    for (int layer = 0; layer < 32; ++layer)
        offsets[layer] = m_LayerCullDistances[layer] == 0.0f ? 0.0f : m_LayerCullDistances[layer] - m_FarClip;
}

Vector3f Camera::GetPosition() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

// Rebuilds the matrix lazily, and only while it follows the transform. The reference points into
// the cache, so its content changes with later updates; copy it to keep a value.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_WorldToCameraDirty && m_ImplicitWorldToCamera)
    {
        Matrix4x4f flip;
        // The transform's forward axis is +z, while camera space looks down -z. The flip turns a
        // point 5 units ahead from z 5 into z -5.
        flip.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        // The variant without scale keeps a scaled game object from stretching the view.
        const Matrix4x4f worldToLocal =
            transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f().SetIdentity();
        m_WorldToCamera = flip.MultiplyInPlace(worldToLocal);
        m_WorldToCameraDirty = false;
    }
    return m_WorldToCamera;
}

// The orthographic size is half the view height: size 100 with aspect 1.5 spans -150 to 150 across
// and -100 to 100 up. The near distance is a parameter, so a caller can ask for another near plane
// without changing the camera.
void Camera::GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& matrix) const
{
    if (m_Orthographic)
        matrix.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                        m_OrthographicSize, nearPlane, m_FarClip);
    else
        matrix.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty && m_ImplicitProjection)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_Projection);
        m_ProjectionDirty = false;
    }
    return m_Projection;
}

// Combines projection times view, so a world point goes through the view matrix first.
const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // The separate clip flag is needed because fetching the view or projection alone clears its
    // own flag while the product is still old. A part's dirty flag counts only while that part is
    // implicit, since an explicit matrix never clears it and would force a rebuild on each call.
    if (m_WorldToClipDirty || (m_WorldToCameraDirty && m_ImplicitWorldToCamera) ||
        (m_ProjectionDirty && m_ImplicitProjection))
    {
        Matrix4x4f clip = GetProjectionMatrix();
        m_WorldToClip = clip.MultiplyInPlace(GetWorldToCameraMatrix());
        m_WorldToClipDirty = false;
    }
    return m_WorldToClip;
}

// Inverts the view matrix actually in use, so an explicit one is respected. The result therefore
// includes the z flip and differs from the transform's own local-to-world matrix.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

// From here on the view no longer follows the transform, until ResetWorldToCameraMatrix.
// GetPosition still reads the transform, not this matrix.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
    m_WorldToClipDirty = true;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_WorldToClipDirty = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_WorldToCameraDirty = true;
    m_WorldToClipDirty = true;
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    MarkProjectionDirty();
}

// The view matrix is rebuilt on its next use, so several moves in a row cost one rebuild.
void Camera::OnTransformChanged(int)
{
    m_WorldToCameraDirty = true;
    m_WorldToClipDirty = true;
}

Vector3f Camera::GetViewDirection() const
{
    // Camera space looks down -z: the view direction is minus the third axis.
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    return Vector3f{-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2)};
}

// Gives x and y in pixels and, as z, the distance along the view direction in world units, not a
// depth buffer value. That z is what ScreenToWorldPoint expects back. A point that cannot be
// divided by its w gives zero and sets ok to false.
Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    Vector3f clip;
    const bool divided = GetWorldToClipMatrix().PerspectiveMultiplyPoint3(point, clip);
    if (ok != nullptr)
        *ok = divided;
    if (!divided)
        return Vector3f::zero;
    // Maps -1..1 to the rect: with x 100 and width 800, a clip x of 0 lands on 0.5 * 800 + 100 =
    // 500.
    const Rectf rect = RoundRectToInts(GetPixelRect());
    return Vector3f{(clip.x + 1.0f) * rect.width * 0.5f + rect.x, (clip.y + 1.0f) * rect.height * 0.5f + rect.y,
                    Dot(point - GetPosition(), GetViewDirection())};
}

// Unprojects the pixel at one fixed depth, then moves the result along the line of sight until it
// lies point.z units from the camera, measured along the view direction. On failure it returns
// zero, so callers that must tell this from a real origin need ok.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, bool* ok) const
{
    // Set first, so that each early return below reports failure.
    if (ok != nullptr)
        *ok = false;
    const Rectf rect = RoundRectToInts(GetPixelRect());
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f))
        return Vector3f::zero;
    // The depth 0.95 is just a helper inside the clip range; the steps below replace it with the
    // wanted distance.
    const Vector3f normalized{(point.x - rect.x) * 2.0f / rect.width - 1.0f,
                              (point.y - rect.y) * 2.0f / rect.height - 1.0f, 0.95f};
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    Vector3f world;
    if (!clipToWorld.PerspectiveMultiplyPoint3(normalized, world))
        return Vector3f::zero;
    const Vector3f position = GetPosition();
    const Vector3f direction = GetViewDirection();
    // The helper point's distance along the view direction. The perspective case divides by it, so
    // a value near zero is rejected.
    const float t = Dot(world - position, direction);
    if (std::fabs(t) < 1e-6f)
        return Vector3f::zero;
    if (ok != nullptr)
        *ok = true;
    // An inverse whose last row is 0, 0, 0, 1 leaves w at 1, which means parallel rays; any other
    // last row means perspective. Reading the matrix instead of m_Orthographic also covers
    // explicit projections.
    const bool perspective = clipToWorld.Get(3, 0) != 0.0f || clipToWorld.Get(3, 1) != 0.0f ||
                             clipToWorld.Get(3, 2) != 0.0f || clipToWorld.Get(3, 3) != 1.0f;
    // Rays meet at the camera, so the offset is scaled: with t 20 and a wanted depth of 10, the
    // point moves halfway towards the camera.
    if (perspective)
        return position + (world - position) * (point.z / t);
    // Rays are parallel, so the point slides along the view direction: with t 20 and a wanted
    // depth of 5, it moves back by 15.
    return world - direction * (t - point.z);
}

// Undoes ViewportToScreenPoint through the same rounded rect: with x 100 and width 800, pixel 500
// becomes 0.5. The depth in z passes unchanged.
Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = RoundRectToInts(GetPixelRect());
    return Vector3f{(point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z};
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = RoundRectToInts(GetPixelRect());
    return Vector3f{point.x * rect.width + rect.x, point.y * rect.height + rect.y, point.z};
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

// Unprojects the pixel at the near distance and one unit further, and takes the line between them,
// which serves perspective and orthographic views alike. The ray starts on the near plane, not at
// the camera.
Ray Camera::ScreenPointToRay(const Vector2f& point) const
{
    bool nearOk = false;
    bool farOk = false;
    const Vector3f nearPoint = ScreenToWorldPoint(Vector3f{point.x, point.y, m_NearClip}, &nearOk);
    const Vector3f farPoint = ScreenToWorldPoint(Vector3f{point.x, point.y, m_NearClip + 1.0f}, &farOk);
    // With no usable point, the ray starts at the camera and runs along world +z, whatever way the
    // camera faces.
    if (!nearOk || !farOk)
        return Ray{GetPosition(), Vector3f{0.0f, 0.0f, 1.0f}};
    const Vector3f difference = farPoint - nearPoint;
    return Ray{nearPoint, difference / Magnitude(difference)};
}

Ray Camera::ViewportPointToRay(const Vector2f& point) const
{
    // The depth of 0 is only a filler: ScreenPointToRay uses x and y and picks its own depths.
    const Vector3f screen = ViewportToScreenPoint(Vector3f{point.x, point.y, 0.0f});
    return ScreenPointToRay(Vector2f{screen.x, screen.y});
}

// Fills m_VisibleList for the following Render. With force, an inactive or disabled camera is
// culled too, as RenderFromScript needs; without it, such a camera ends up with an empty list.
void Camera::Cull(bool force)
{
    if (!IsValidToRender())
        return;
    // Raised only after the validity check, and lowered at the end with no return in between, so
    // the count stays balanced.
    IncrementRenderingCount();
    if (RenderManager* manager = GetRenderManager())
    {
        // A copy: a callback may leave the manager while called.
        const RenderManager::RenderCallbacks callbacks = manager->GetRenderCallbacks();
        for (const auto& entry : callbacks)
            entry.second->PreCullObject();
    }
    // Sent before the matrices are read for culling, so a handler that moves the camera or changes
    // its lens still affects this cull.
    SendToGameObject(*this, kPreCull);
    if (m_CullingMask.m_Bits != 0 && gTerrainCullHook != nullptr)
        gTerrainCullHook(*this, m_CullingMask.m_Bits);
    // Cleared even when nothing is culled below, so no records of an earlier frame remain.
    m_VisibleList.clear();
    m_VisibleHasDrawOnce = false;
    if ((IsGameObjectActive() && GetEnabled()) || force)
    {
        float offsets[32];
        CalculateLayerCullDistances(offsets);
        // The result tells whether draw-once renderers came into the list, which lets
        // EraseDrawOnceRecords skip its search otherwise.
        m_VisibleHasDrawOnce =
            m_Culler.Cull(GetWorldToClipMatrix(), m_CullingMask.m_Bits, offsets, &m_DrawOnceRenderers, m_VisibleList);
    }
    DecrementRenderingCount();
}

// Decides whether SetupRender may send the picture straight into the first filter texture. Without
// a target texture, only the two modes that fill the colour qualify: depth-only and no clear build
// on what the screen already shows, which a separate texture would lack.
bool Camera::DrawsIntoFilterTexture() const
{
    if (GetTargetTexture() != nullptr)
        return true;
    if (m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor)
        return false;
    // A multisampled screen keeps its anti-aliasing: the camera draws there and the
    // filters grab its picture.
    QualitySettings* quality = GetQualitySettings();
    const bool multisampled =
        quality != nullptr && quality->GetCurrent().antiAliasing > 1 && gGraphicsCaps.hasMultisample;
    return !multisampled;
}

// Drops only the records of draw-once renderers and keeps the rest. It must run while those
// renderers still exist, because the test calls into them.
void Camera::EraseDrawOnceRecords()
{
    if (!m_VisibleHasDrawOnce)
        return;
    m_VisibleHasDrawOnce = false;
    m_VisibleList.erase(std::remove_if(m_VisibleList.begin(), m_VisibleList.end(),
                                       [](const VisibleRecord* record) {
                                           return record->sceneNode != nullptr &&
                                                  record->sceneNode->renderer != nullptr &&
                                                  record->sceneNode->renderer->IsDrawOnce();
                                       }),
                        m_VisibleList.end());
}

// Fills the first filter texture by grabbing the camera's area of the screen, for the case where
// the camera drew there directly. It returns null when there are no filters, no step texture, or
// when the picture was already drawn into the texture.
RenderTexture* Camera::GetImageFilterTarget()
{
    // A camera with a target texture draws into the filter texture itself (DrawsIntoFilterTexture).
    if (m_ImageFilters.GetFilters().empty() || DrawsIntoFilterTexture())
        return nullptr;
    RenderTexture* texture = m_ImageFilters.GetStepTarget(0, nullptr);
    if (texture == nullptr)
        return nullptr;
    const Rectf rect = RoundRectToInts(GetScreenViewportRect());
    texture->GrabPixels(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                        static_cast<int>(rect.height));
    if (GetGfxDevice().rendererType == kGfxRendererD3D9)
        texture->SetUpsideDown(true);
    return texture;
}

// Chooses the target and loads matrices and shader globals. Binding the target and preparing the
// filters depend on the flags; with flags 0 the device keeps its target and viewport, which
// RestoreRenderState relies on.
void Camera::SetupRender(int flags)
{
    RenderTexture* target = GetTargetTexture();
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
        m_ImageFilters.Prepare(target);
    // Cleared first, because GetRenderRect and GetRenderView read it and must not see the target
    // of an earlier render.
    m_CurrentTarget = nullptr;
    if (DrawsIntoFilterTexture())
    {
        m_CurrentTarget = m_ImageFilters.GetStepTarget(0, target);
        if (m_CurrentTarget != nullptr)
            m_CurrentTarget->SetUpsideDown(false);
    }
    RenderManager* manager = GetRenderManager();
    const Rectf viewport = RoundRectToInts(GetScreenViewportRect());
    const int viewportInts[4] = {static_cast<int>(viewport.x), static_cast<int>(viewport.y),
                                 static_cast<int>(viewport.width), static_cast<int>(viewport.height)};
    if (manager != nullptr)
        manager->SetCurrentViewport(viewportInts);
    GfxDevice& device = GetGfxDevice();
    if ((flags & kRenderFlagSetRenderTarget) != 0)
    {
        const bool cube = m_CurrentTarget != nullptr && m_CurrentTarget->GetIsCubemap();
        // The face matters only for a cube map target; -1 stands for no face.
        RenderTexture::SetActive(m_CurrentTarget, cube ? m_CurrentCubeFace : -1, 0);
        const Rectf renderRect = RoundRectToInts(GetRenderRect());
        int rect[4] = {static_cast<int>(renderRect.x), static_cast<int>(renderRect.y),
                       static_cast<int>(renderRect.width), static_cast<int>(renderRect.height)};
        if (m_CurrentTarget == nullptr)
            std::copy(viewportInts, viewportInts + 4, rect);
        FlipRectForDevice(device, rect);
        device.SetViewport(rect[0], rect[1], rect[2], rect[3]);
    }
    // Loaded after the target is bound; SetupShaderGlobals, last of all, asks the device whether
    // its projection is inverted.
    device.SetProjectionMatrix(GetProjectionMatrix());
    device.SetModelviewMatrix(GetWorldToCameraMatrix());
    SetupShaderGlobals();
}

// Gathers a snapshot for the render loop. It needs SetupRender to have run, since the viewport and
// render target come from m_CurrentTarget.
CameraRenderView Camera::GetRenderView(Shader* replacementShader, const std::string& replacementTag) const
{
    CameraRenderView view;
    view.position = GetPosition();
    view.worldToCamera = GetWorldToCameraMatrix();
    view.projection = GetProjectionMatrix();
    view.orthographic = m_Orthographic;
    // Camera space looks down its -z.
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // The difference of two transformed points cancels the translation and leaves the pure
    // direction.
    view.forward =
        NormalizeSafe(cameraToWorld.MultiplyPoint3(Vector3f{0.0f, 0.0f, -1.0f}) - cameraToWorld.MultiplyPoint3(Vector3f::zero));
    view.nearClip = m_NearClip;
    view.farClip = m_FarClip;
    view.cullingMask = m_CullingMask.m_Bits;
    CalculateLayerCullDistances(view.layerCullOffsets);
    const Rectf rect = RoundRectToInts(GetRenderRect());
    view.viewport[0] = static_cast<int>(rect.x);
    view.viewport[1] = static_cast<int>(rect.y);
    view.viewport[2] = static_cast<int>(rect.width);
    view.viewport[3] = static_cast<int>(rect.height);
    view.renderTarget = m_CurrentTarget;
    view.clearFlags = m_ClearFlags;
    view.backgroundColor = m_BackGroundColor;
    view.camera = const_cast<Camera*>(this);
    view.replacementShader = replacementShader;
    view.replacementTag = replacementTag;
    return view;
}

void Camera::SetupShaderGlobals() const
{
    PropertySheet* globals = GetGlobalPropertySheet(0);
    if (globals == nullptr)
        return;
    static const FastPropertyName worldToCamera("_WorldToCamera");
    static const FastPropertyName cameraToWorld("_CameraToWorld");
    static const FastPropertyName reflection("_Reflection");
    static const FastPropertyName timeName("_Time");
    static const FastPropertyName sinTime("_SinTime");
    static const FastPropertyName cosTime("_CosTime");
    static const FastPropertyName piTime("_PiTime");
    static const FastPropertyName projectionParams("_ProjectionParams");
    static const FastPropertyName zBufferParams("_ZBufferParams");

    // Rotations only: the translations are cleared, and camera space looks down -y of
    // the camera-to-world frame.
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    Matrix4x4f toCamera;
    Matrix4x4f toWorld;
    toCamera.SetIdentity();
    toWorld.SetIdentity();
    // Without a transform both matrices stay identity.
    if (transform != nullptr)
    {
        toCamera = transform->GetWorldToLocalMatrixNoScale();
        toWorld = transform->GetLocalToWorldMatrixNoScale();
    }
    for (int row = 0; row < 3; ++row)
        toCamera.Get(row, 3) = toWorld.Get(row, 3) = 0.0f;
    // Cube reflections without programs: the texture-coordinate generation gives the
    // reflected view in eye space, which looks down -z (the world-to-camera matrix flips
    // z); turning it back into the world takes the camera's rotation after undoing that
    // flip, so the cube map shows the face the skybox and the programs show for the same
    // direction. The y flip of _CameraToWorld would show the opposite y and z faces.
    Matrix4x4f reflect = toWorld;
    reflect.ScaleInPlace(Vector3f{1.0f, 1.0f, -1.0f});
    toWorld.ScaleInPlace(Vector3f{1.0f, -1.0f, 1.0f});
    globals->SetMatrix(worldToCamera.index, toCamera);
    globals->SetMatrix(cameraToWorld.index, toWorld);
    globals->SetMatrix(reflection.index, reflect);

    const TimeManager* timeManager = GetTimeManager();
    const float t = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime()) : 0.0f;
    constexpr float pi = 3.14159265358979f;
    // Scaled copies of the time in seconds: at t = 10 this is 0.5, 10, 20, 30.
    globals->SetVector(timeName.index, Vector4f{t / 20.0f, t, 2.0f * t, 3.0f * t});
    globals->SetVector(sinTime.index,
                       Vector4f{std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)});
    globals->SetVector(cosTime.index,
                       Vector4f{std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)});
    // Each value wraps at pi: at t = 4 the first is about 0.858.
    globals->SetVector(piTime.index, Vector4f{std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi),
                                              std::fmod(4.0f * t, pi)});

    const bool inverted = IsGfxDeviceCreated() && GetGfxDevice().GetInvertProjectionMatrix();
    const float nearPlane = m_NearClip;
    const float farPlane = m_FarClip;
    globals->SetVector(projectionParams.index,
                       Vector4f{inverted ? -1.0f : 1.0f, nearPlane, farPlane, 1.0f / farPlane});
    // With these terms 1 / (x * d + y) turns a depth d of 0..1 into a fraction of the far
    // distance, and the z and w terms give the distance itself. For near 0.3 and far 1000 the
    // ratio is about 3333.3: d = 0 gives 0.0003 or 0.3 units, d = 1 gives 1 or 1000 units.
    const float ratio = farPlane / nearPlane;
    globals->SetVector(zBufferParams.index,
                       Vector4f{1.0f - ratio, ratio, (1.0f - ratio) / farPlane, ratio / farPlane});
}

// Clears only the camera's own rect, so pictures of other cameras beside it on the same target
// remain.
void Camera::ClearViewport(bool color, bool depth)
{
    if (!color && !depth)
        return;
    GfxDevice& device = GetGfxDevice();
    const Rectf renderRect = RoundRectToInts(GetRenderRect());
    int rect[4] = {static_cast<int>(renderRect.x), static_cast<int>(renderRect.y),
                   static_cast<int>(renderRect.width), static_cast<int>(renderRect.height)};
    FlipRectForDevice(device, rect);
    device.SetScissorRect(rect[0], rect[1], rect[2], rect[3]);
    device.SetScissorEnabled(true);
    device.Clear(color, depth, m_BackGroundColor, 1.0f);
    // Left on, the scissor would also cut later drawing to this rect.
    device.SetScissorEnabled(false);
}

// Makes the camera current and binds its state without culling or drawing; the image filters are
// not prepared.
void Camera::SetupCurrent()
{
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(this);
    SetupRender(kRenderFlagSetRenderTarget | kRenderFlagExplicit);
}

// Draws the camera at once, even if it is disabled: Cull is forced and the explicit flag does the
// same for the later steps of Render. Unless the flags say otherwise, the former render state is
// put back afterwards.
void Camera::RenderFromScript(int flags, Shader* replacementShader, const std::string& replacementTag)
{
    // Pending renderer changes are applied first, so that the cull below sees them.
    UpdateChangedRenderers();
    const bool restore = (flags & kRenderFlagDontRestoreRenderState) == 0;
    SavedRenderState saved;
    if (restore)
        SaveRenderState(saved);
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(this);
    UpdateImplicitAspect();
    Cull(true);
    Render(flags | kRenderFlagExplicit, replacementShader, replacementTag);
    if (restore)
        RestoreRenderState(saved);
}

// Used by Render only when its caller passes no replacement shader.
void Camera::SetReplacementShader(Shader* shader, const std::string& replacementTag)
{
    m_ReplacementShader = PPtr<Shader>(shader);
    m_ReplacementTag = replacementTag;
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = PPtr<Shader>();
    m_ReplacementTag.clear();
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader;
}

// Must be paired with RestoreRenderState, because it pushes the device matrices that the other
// pops.
void SaveRenderState(SavedRenderState& state)
{
    const LastSetPass& pass = GetLastSetPass();
    // Objects are kept by instance ID rather than by pointer, so one destroyed in the meantime can
    // be looked up again and found missing.
    state.material = pass.material != nullptr ? pass.material->GetInstanceID() : 0;
    state.shader = pass.shader != nullptr ? pass.shader->GetInstanceID() : 0;
    state.subShader = pass.subShader;
    state.pass = pass.pass;
    GfxDevice& device = GetGfxDevice();
    device.GetViewport(state.viewport);
    RenderManager* manager = GetRenderManager();
    const auto* camera = manager != nullptr ? dynamic_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
    state.camera = camera != nullptr ? camera->GetInstanceID() : 0;
    state.target = RenderTexture::GetActive();
    device.PushMatrices();
}

void RestoreRenderState(const SavedRenderState& state)
{
    auto* camera = dynamic_cast<Camera*>(DereferencePPtr(state.camera));
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(camera);
    // Brings back that camera's shader globals and current viewport; the flags of 0 leave the
    // target to the call further down.
    if (camera != nullptr)
        camera->SetupRender(0);
    auto* material = dynamic_cast<Material*>(DereferencePPtr(state.material));
    auto* shader = dynamic_cast<Shader*>(DereferencePPtr(state.shader));
    // If either object is gone, the pass is not restored.
    if (material != nullptr && shader != nullptr)
        material->SetPassWithShader(state.pass, shader, state.subShader);
    RenderTexture::SetActive(state.target, -1, 0);
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    // Comes after SetupRender, so the matrices pushed at save time replace the ones it loaded.
    device.PopMatrices();
}

// Expects Cull and SetupRender to have run. The pre-render message goes out before the clear and
// before the view snapshot, so a changed background colour still counts in this picture.
void Camera::DrawScene(bool skipMessages, Shader* replacementShader, const std::string& replacementTag)
{
    if (!skipMessages)
        SendToGameObject(*this, kPreRender);
    ClearAsFlagsSay(replacementShader, replacementTag);
    RunRenderLoop(*m_RenderLoop, m_VisibleList, GetRenderView(replacementShader, replacementTag));
    // The loop may leave this state on after a mirrored object; later drawing starts with it off.
    GetGfxDevice().SetOddNegativeScale(false);
    if (!skipMessages)
        SendToGameObject(*this, kPostRender);
}

void Camera::Clear()
{
    ClearAsFlagsSay(nullptr, std::string());
}

void Camera::ClearAsFlagsSay(Shader* replacementShader, const std::string& replacementTag)
{
    Material* skybox = m_ClearFlags == kClearSkybox ? GetSkyboxMaterial() : nullptr;
    // Skybox mode without a material falls back to the background colour, so the screen is still
    // cleared.
    const int clearMode = m_ClearFlags == kClearSkybox && skybox == nullptr ? kClearSolidColor : m_ClearFlags;
    switch (clearMode)
    {
    case kClearSkybox:
        // Devices with few texture units draw the sky as the clear itself.
        if (gGraphicsCaps.hasFragmentProgramsOrThreeUnits)
        {
            // Only depth is cleared, because the sky drawn next covers the colour.
            ClearViewport(false, true);
            DrawSkybox(*this, skybox, false, replacementShader, replacementTag);
        }
        else
        {
            DrawSkybox(*this, skybox, true, replacementShader, replacementTag);
        }
        break;
    case kClearSolidColor:
        ClearViewport(true, true);
        break;
    case kClearDepthOnly:
        ClearViewport(false, true);
        break;
    default:
        break;
    }
}

// Takes over the transform, layer and camera settings; render listeners and image filters stay
// this camera's own. A null source or the camera itself changes nothing.
void Camera::CopyFrom(const Camera* other)
{
    if (other == nullptr || other == this)
        return;
    GameObject* source = other->GetGameObject();
    GameObject* target = GetGameObject();
    Transform* from = source != nullptr ? source->QueryComponent<Transform>() : nullptr;
    Transform* to = target != nullptr ? target->QueryComponent<Transform>() : nullptr;
    // Done before the matrices are copied, so that dirty flags raised by moving the transform are
    // overwritten by the source's flags below.
    if (from != nullptr && to != nullptr)
    {
        to->SetLocalScale(from->GetLocalScale());
        to->SetPosition(from->GetPosition());
        to->SetRotation(from->GetRotation());
    }
    if (source != nullptr && target != nullptr)
        target->SetLayer(source->GetLayer());
    m_ClearFlags = other->m_ClearFlags;
    m_BackGroundColor = other->m_BackGroundColor;
    m_NormalizedViewPortRect = other->m_NormalizedViewPortRect;
    m_CullingMask = other->m_CullingMask;
    m_Velocity = other->m_Velocity;
    m_LastPosition = other->m_LastPosition;
    m_OrthographicSize = other->m_OrthographicSize;
    m_Orthographic = other->m_Orthographic;
    m_FieldOfView = other->m_FieldOfView;
    m_NearClip = other->m_NearClip;
    m_FarClip = other->m_FarClip;
    m_Aspect = other->m_Aspect;
    m_ImplicitAspect = other->m_ImplicitAspect;
    // Matrices travel together with their dirty and implicit flags, because a cached matrix means
    // something only with the flags that say whether it is current.
    m_WorldToCamera = other->m_WorldToCamera;
    m_Projection = other->m_Projection;
    m_WorldToClip = other->m_WorldToClip;
    m_WorldToCameraDirty = other->m_WorldToCameraDirty;
    m_ProjectionDirty = other->m_ProjectionDirty;
    m_WorldToClipDirty = other->m_WorldToClipDirty;
    m_ImplicitWorldToCamera = other->m_ImplicitWorldToCamera;
    m_ImplicitProjection = other->m_ImplicitProjection;
    // Depth and target texture decide the camera's place in the render manager's lists.
    SetDepth(other->m_Depth);
    SetTargetTexture(other->GetTargetTexture());
    m_CurrentTarget = other->m_CurrentTarget;
    m_ReplacementShader = other->m_ReplacementShader;
    m_ReplacementTag = other->m_ReplacementTag;
    m_DepthTextureMode = other->m_DepthTextureMode;
    SetDirty();
}

// Draws the list that Cull left behind: depth texture, setup, listeners, scene, filters, then GUI,
// and cleans up at the end. An invalid camera draws nothing and sends no messages.
void Camera::Render(int flags, Shader* replacementShader, const std::string& replacementTag)
{
    if (!IsValidToRender())
        return;
    IncrementRenderingCount();
    const Vector3f position = GetPosition();
    // Movement since the last Render over the current frame time: 2 units at 50 frames a second
    // gives a velocity of 100. Without a time manager the old velocity stays.
    if (TimeManager* time = GetTimeManager())
        m_Velocity = (position - m_LastPosition) * time->GetInvDeltaTime();
    m_LastPosition = position;
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(this);
    // Runs before SetupRender, which then binds the target and matrices for the main picture.
    RenderDepthTexture();

    // Messages go out unless the caller asked for a replacement; a render without one
    // takes the camera's own replacement.
    const bool skipMessages = replacementShader != nullptr;
    // Kept apart because replacementShader may be swapped for the camera's own below, while
    // messages, filters and GUI depend on what the caller passed.
    Shader* const passedShader = replacementShader;
    const std::string* tag = &replacementTag;
    if (replacementShader == nullptr)
    {
        replacementShader = GetReplacementShader();
        tag = &m_ReplacementTag;
    }
    SetupRender(passedShader == nullptr ? flags | kRenderFlagPrepareImageFilters : flags);
    // A copy: a listener may leave the list while called.
    const std::vector<CameraRenderListener*> listeners = m_RenderListeners;
    // Before the scene the listeners run last to first, afterwards first to last.
    for (auto listener = listeners.rbegin(); listener != listeners.rend(); ++listener)
        (*listener)->OnPreRenderLayer(replacementShader, *tag);
    DrawScene(skipMessages, replacementShader, *tag);
    if ((flags & kRenderFlagExplicit) != 0 || GetEnabled())
    {
        for (CameraRenderListener* listener : listeners)
            listener->OnPostRenderLayer();
        // The filters run from the picture into the real target, without a replacement.
        if (passedShader == nullptr)
        {
            // Called for its effect, not its result: it copies the screen into the first filter
            // texture when the camera drew there directly. It has to come before Run, which reads
            // that picture.
            GetImageFilterTarget();
            m_ImageFilters.Run(GetTargetTexture());
        }
    }
    // Outside the conditions above, so the temporary textures are given back even when the filters
    // did not run.
    m_ImageFilters.ReleaseTemporaries();
    // m_CurrentTarget may still point at a filter texture just released; from here on it names the
    // real target again.
    m_CurrentTarget = GetTargetTexture();
    // The GUI goes over the finished picture, with the caller's replacement only: a
    // camera's own replacement shader does not draw its GUI.
    if ((flags & kRenderFlagExplicit) != 0 || GetEnabled())
        if (GameObject* gameObject = GetGameObject())
            if (auto* layer = static_cast<RenderLayer*>(gameObject->GetComponentByClassID(RenderLayer::kGUILayerClassID));
                layer != nullptr && layer->GetEnabled())
                layer->RenderOverCamera(passedShader, replacementTag);
    // Matches the increment at the start; no path between them returns.
    DecrementRenderingCount();
    // The visible list holds the records of the renderers deleted here: it is left empty.
    EraseDrawOnceRecords();
    // Has to follow the erase, whose test still calls IsDrawOnce on these renderers.
    DeleteDrawOnceRenderers(m_DrawOnceRenderers, 0);
    ReleaseDepthTexture();
}
