#pragma once
// The camera component: its projection and viewport settings, its matrices, the
// conversions between world, viewport and screen coordinates, and its cull of the Scene.
// The render manager renders every enabled camera each frame; scripts render one on
// demand.

#include "Runtime/Camera/CameraRenderView.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/RenderRegistry/Culler.h"
#include "Runtime/RenderRegistry/RenderManagerCamera.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class Camera;
class CameraRenderListener;
class SafeBinaryRead;

// The projection settings of cameras stored by class version 1, under type "Viewport";
// fields the data lacks keep these defaults.
struct CameraViewportRecord
{
    float nearClip = 0.1f;
    float farClip = 1000.0f;
    float fieldOfView = 47.0f;
    float aspect = 1.0f;
    bool orthographic = false;
    float orthographicSize = 100.0f;

    static constexpr const char* GetTypeString() { return "Viewport"; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nearClip, "nearClip");
        transfer.Transfer(farClip, "farClip");
        transfer.Transfer(fieldOfView, "fov");
        transfer.Transfer(aspect, "aspect");
        transfer.Transfer(orthographic, "is ortho graphic");
        transfer.Align();
        transfer.Transfer(orthographicSize, "orthgraphic size");
    }
};
class Cubemap;
class ForwardRenderLoop;
class Material;
class RenderTexture;

// Called by Camera::Cull with the camera and its culling mask (when not 0) after
// "OnPreCull" and before the scene is culled, so that terrains queue their patches as the
// camera's draw-once renderers in time to be culled with it; installed by the script
// bindings. Null: nothing is called.
using TerrainCullHook = void (*)(Camera& camera, std::uint32_t cullingMask);
void SetTerrainCullHook(TerrainCullHook hook);
TerrainCullHook GetTerrainCullHook();

enum CameraClearFlags
{
    kClearSkybox = 1,
    kClearSolidColor = 2,
    kClearDepthOnly = 3,
    kClearNothing = 4,
};

class Camera : public Behaviour, public RenderManagerCamera
{
    DECLARE_OBJECT_CLASS(Camera, Behaviour, 20)
    DECLARE_OBJECT_SERIALIZE()

public:
    Camera(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Camera() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // RenderManagerCamera.
    bool GetEnabled() const override { return Behaviour::GetEnabled(); }
    float GetDepth() const override { return m_Depth; }
    bool HasTargetTexture() const override;
    Rectf GetPixelRect() const override;
    void Cull(bool force) override;
    // Sets up the device, runs the render layers around DrawScene.
    void Render(int flags, Shader* replacementShader, const std::string& replacementTag) override;
    void UpdateImplicitAspect() override;

    // Not valid: a degenerate or off-target rect, near not below far, a zero size or
    // field of view. Such a camera culls and renders nothing.
    bool IsValidToRender() const;

    // Settings.
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float degrees);
    float GetNearClipPlane() const { return m_NearClip; }
    void SetNearClipPlane(float nearPlane);
    float GetFarClipPlane() const { return m_FarClip; }
    void SetFarClipPlane(float farPlane);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    void SetDepth(float depth);
    int GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(int flags)
    {
        m_ClearFlags = flags;
        SetDirty();
    }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color)
    {
        m_BackGroundColor = color;
        SetDirty();
    }
    std::uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(std::uint32_t mask)
    {
        m_CullingMask.m_Bits = mask;
        SetDirty();
    }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetPixelRect(const Rectf& rect);
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    // 0 none, 1 depth, 2 depth and normals.
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    // The texture the last depth-texture pass of this render drew, null outside a render
    // or when none was drawn.
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    // Draws the visible list with the built-in depth (mode 1) or depth-and-normals (mode
    // 2) shader into a temporary texture of the camera's pixel size, and names it as a
    // global shader texture. Any other mode, a device without shader level 20 or depth
    // textures, a missing or unsupported shader draws nothing.
    void RenderDepthTexture();
    // Hands the depth texture back to the temporary-texture manager.
    void ReleaseDepthTexture();
    // Per-layer cull distances; 0 uses the far plane.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    // The far-plane offsets the culler moves each layer's far plane by.
    void CalculateLayerCullDistances(float offsets[32]) const;

    // Matrices; implicit ones follow the transform and the settings.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void ResetProjectionMatrix();
    // The implicit projection with another near plane.
    void GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& matrix) const;

    // Rectangles: on the target, on the window, and of the current render.
    Rectf GetScreenViewportRect() const;
    // The render manager's window rectangle; empty without a render manager.
    Rectf GetWindowRect() const;
    // How wide the far plane is in the world: the distance between the points at the far
    // plane below the pixel rect's left and right ends of its bottom edge.
    float GetFarPlaneWorldWidth() const;
    Rectf GetRenderRect() const;

    // Coordinate conversions; screen points are pixels from the bottom left, z the
    // distance along the view direction.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Ray ScreenPointToRay(const Vector2f& point) const;
    Ray ViewportPointToRay(const Vector2f& point) const;

    // The render layers of the game object, called around each render: before it, last
    // added first; after it, first added first.
    void AddRenderListener(CameraRenderListener* listener);
    // The first occurrence.
    void RemoveRenderListener(CameraRenderListener* listener);

    // The enabled skybox component's material when it resolves, else the level's skybox;
    // null without either.
    Material* GetSkyboxMaterial() const;

    // Draw-once renderers for this camera only: culled with it and deleted after it
    // rendered (or when it dies).
    void AddDrawOnceRenderer(BaseRenderer* renderer) { m_DrawOnceRenderers.push_back(renderer); }
    DrawOnceRendererList& GetDrawOnceRenderers() { return m_DrawOnceRenderers; }

    // The chain of image filters the camera runs over its picture.
    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    // The texture holding the camera's picture for its filters: null without filters, with
    // a target texture, or when the scene already went into the chain's first texture;
    // otherwise the screen rectangle grabbed into that texture.
    RenderTexture* GetImageFilterTarget();

    Vector3f GetPosition() const;
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const VisibleList& GetVisibleList() const { return m_VisibleList; }

    // Makes the camera current and sets up the device for drawing with it.
    void SetupRender(int flags);
    // The view the camera draws its scene with, as SetupRender last set it up, drawn with
    // the replacement shader and tag given.
    CameraRenderView GetRenderView(Shader* replacementShader, const std::string& replacementTag) const;
    // The camera's matrices, the time and the clip planes into the global shader
    // properties ("_WorldToCamera", "_Time", "_ProjectionParams" and the others).
    void SetupShaderGlobals() const;
    // Current camera, with the render target and viewport selected.
    void SetupCurrent();
    // A script's render: changed renderers join the Scene, the camera culls (forced) and
    // renders explicitly; unless flags has kRenderFlagDontRestoreRenderState the device's
    // pass, viewport, matrices, target and the current camera are put back afterwards.
    void RenderFromScript(int flags, Shader* replacementShader, const std::string& replacementTag);

    // Used by renders that pass no replacement shader of their own.
    void SetReplacementShader(Shader* shader, const std::string& replacementTag);
    void ResetReplacementShader();
    Shader* GetReplacementShader() const;
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    // Clears the render rect as asked, in the background colour.
    void ClearViewport(bool color, bool depth);
    // Sends "OnPreRender" (unless skipMessages), clears as the clear flags say (drawing the
    // skybox for the skybox flag), draws the visible list and sends "OnPostRender".
    void DrawScene(bool skipMessages, Shader* replacementShader, const std::string& replacementTag);
    // A script's clear: as the clear flags say, drawing nothing else.
    void Clear();
    // Takes the other camera's transform (local scale, world position and rotation), its
    // game object's layer and every setting but the layer cull distances. Null or this
    // camera changes nothing.
    void CopyFrom(const Camera* other);

    // Renders 90-degree square views from the camera's position into the faces of a cube
    // render texture: face i (+X, -X, +Y, -Y, +Z, -Z) when bit i of faceMask is set. False
    // (logged) for a texture that is no cube map; false without cube render targets.
    bool RenderToCubemapRT(RenderTexture* texture, int faceMask);
    // The same views read back into the faces of an ARGB32 or RGB24 cube map, which is
    // then uploaded. False (logged) for a null cube map, another format or no temporary
    // render texture; false without cube maps or render textures.
    bool RenderToCubemapTexture(Cubemap* cubemap, int faceMask);

    void OnTransformChanged(int changes);

private:
    // Data of class version 1: the projection settings in one "m_Viewport" record.
    template <class TransferFunction>
    void TransferVersion1(TransferFunction& transfer);

    // Renders each face of the mask into the active target (the cube face itself when
    // the target is a cube render texture), calling afterFace once each face is drawn;
    // the camera's target, matrices and the device's state are put back afterwards.
    template <class AfterFace>
    void RenderCubeFaces(RenderTexture* target, int faceMask, AfterFace afterFace);
    void MarkProjectionDirty();
    // The clear flags that a value of old data stands for.
    int ConvertOldClearFlags(int flags) const;
    Vector3f GetViewDirection() const;
    Rectf GetTargetRect() const;
    // Clears as the clear flags say; the skybox flag draws the sky (a skybox flag without
    // a skybox material clears in the solid colour).
    void ClearAsFlagsSay(Shader* replacementShader, const std::string& replacementTag);
    // Whether the scene goes into the image filters' first texture rather than the
    // screen: with a target texture, or a skybox or solid-colour clear on a screen that
    // is not multisampled.
    bool DrawsIntoFilterTexture() const;
    // Takes the draw-once renderers' records out of the visible list: the renderers go
    // once the camera has rendered. Walks the list only when the last cull put any in.
    void EraseDrawOnceRecords();

    // Stored settings.
    int m_ClearFlags = kClearSkybox;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_FieldOfView = 60.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 100.0f;
    float m_Depth = 0.0f;
    BitField m_CullingMask{0xFFFFFFFFu};
    PPtr<RenderTexture> m_TargetTexture;

    std::vector<CameraRenderListener*> m_RenderListeners;
    // The visible list comes before the culler: the culler's destructor empties it.
    VisibleList m_VisibleList;
    // Whether the last cull put draw-once renderers' records into the visible list.
    bool m_VisibleHasDrawOnce = false;
    Culler m_Culler;
    std::unique_ptr<ForwardRenderLoop> m_RenderLoop;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    Vector3f m_Velocity{};
    Vector3f m_LastPosition{};
    float m_LayerCullDistances[32] = {};
    float m_Aspect = 1.0f;
    mutable Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldToClip;
    mutable bool m_WorldToCameraDirty = true;
    mutable bool m_ProjectionDirty = true;
    mutable bool m_WorldToClipDirty = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitAspect = true;
    RenderTexture* m_CurrentTarget = nullptr;
    ImageFilters m_ImageFilters;
    DrawOnceRendererList m_DrawOnceRenderers;
    // The face of a cube target that SetupRender activates; -1 for other targets.
    int m_CurrentCubeFace = -1;
    int m_DepthTextureMode = 0;
    RenderTexture* m_DepthTexture = nullptr;
};

// What a render from a script puts back when it is done.
struct SavedRenderState
{
    std::int32_t material = 0;
    std::int32_t shader = 0;
    int subShader = 0;
    int pass = 0;
    int viewport[4] = {};
    std::int32_t camera = 0;
    RenderTexture* target = nullptr;
};
// Records the state and pushes both device matrices.
void SaveRenderState(SavedRenderState& state);
// The saved camera current and set up again, the saved pass applied again when its
// material and shader live, the saved target and viewport active; pops the matrices.
void RestoreRenderState(const SavedRenderState& state);

// Each of the four values rounded half away from zero.
Rectf RoundRectToInts(const Rectf& rect);

template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.StoredVersionIs(1))
        {
            TransferVersion1(transfer);
            return;
        }
    transfer.TransferWithTypeString(m_ClearFlags, "m_ClearFlags", "unsigned int", 0x800);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 0x800);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
}

template <class TransferFunction>
void Camera::TransferVersion1(TransferFunction& transfer)
{
    CameraViewportRecord viewport;
    transfer.TransferWithTypeString(m_ClearFlags, "m_ClearFlags", "unsigned int", 0x800);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 0x800);
    transfer.Transfer(viewport, "m_Viewport");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    // The stored aspect is not used: the camera keeps its own.
    m_NearClip = viewport.nearClip;
    m_FarClip = viewport.farClip;
    m_FieldOfView = viewport.fieldOfView;
    m_Orthographic = viewport.orthographic;
    m_OrthographicSize = viewport.orthographicSize;
}
