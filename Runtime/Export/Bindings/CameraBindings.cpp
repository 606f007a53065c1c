// QuarnEngine.Camera and Skybox: properties, matrices, point conversions and rays, the current and
// on-screen cameras, and the per-layer cull distances. Instance calls resolve the camera (a
// null or destroyed one raises NullReferenceException).

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The length of the per-layer distance array in both directions: the getter reads this many floats
// from the camera's pointer and the setter accepts no other length.
constexpr std::size_t kCullDistanceCount = 32;

// Resolves self for the camera bindings and raises when it is null or destroyed. Callers chain
// straight onto the reference, so they need no null test of their own.
Camera& CameraOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Camera>(self);
}

// Drops z for the ray bindings, whose native calls take a two-dimensional point.
Vector2f XY(const Vector3f& point)
{
    return Vector2f{point.x, point.y};
}

// The managed System.Single class, needed as element class when a float array is made for scripts.
MonoClass* FloatClass()
{
    return CachedManagedClass(&ManagedClassCache::systemSingle);
}
} // namespace

namespace script_bindings
{
// Each use defines a getter and a setter. The property name is pasted into the function names, so
// it must match the generated declarations exactly, including case.
#define CAMERA_FLOAT_PROPERTY(Name, Getter, Setter)                                                                   \
    float Camera_get_##Name(MonoObject* self)                                                                         \
    {                                                                                                                 \
        return CameraOf(self).Getter();                                                                               \
    }                                                                                                                 \
    void Camera_set_##Name(MonoObject* self, float value)                                                             \
    {                                                                                                                 \
        CameraOf(self).Setter(value);                                                                                 \
    }

// This line, for example, defines Camera_get_fieldOfView and Camera_set_fieldOfView, which call
// GetFieldOfView and SetFieldOfView.
CAMERA_FLOAT_PROPERTY(fieldOfView, GetFieldOfView, SetFieldOfView)
CAMERA_FLOAT_PROPERTY(nearClipPlane, GetNearClipPlane, SetNearClipPlane)
CAMERA_FLOAT_PROPERTY(farClipPlane, GetFarClipPlane, SetFarClipPlane)
CAMERA_FLOAT_PROPERTY(orthographicSize, GetOrthographicSize, SetOrthographicSize)
CAMERA_FLOAT_PROPERTY(depth, GetDepth, SetDepth)
CAMERA_FLOAT_PROPERTY(aspect, GetAspect, SetAspect)
#undef CAMERA_FLOAT_PROPERTY

ScriptBool Camera_get_orthographic(MonoObject* self)
{
    return ToScriptBool(CameraOf(self).GetOrthographic());
}

void Camera_set_orthographic(MonoObject* self, ScriptBool value)
{
    CameraOf(self).SetOrthographic(value != 0);
}

std::int32_t Camera_get_cullingMask(MonoObject* self)
{
    // The unsigned mask crosses as a signed integer with its bits unchanged: a mask with all 32
    // bits set reads as -1 in the script.
    return static_cast<std::int32_t>(CameraOf(self).GetCullingMask());
}

void Camera_set_cullingMask(MonoObject* self, std::int32_t value)
{
    // The reverse cast restores the bits, so -1 becomes 0xFFFFFFFF and a value that was read can
    // be written back without loss.
    CameraOf(self).SetCullingMask(static_cast<std::uint32_t>(value));
}

ColorRGBAf Camera_get_backgroundColor(MonoObject* self)
{
    return CameraOf(self).GetBackgroundColor();
}

void Camera_set_backgroundColor(MonoObject* self, ColorRGBAf value)
{
    CameraOf(self).SetBackgroundColor(value);
}

// The normalized viewport rectangle; Camera_get_pixelRect gives the one in pixels.
Rectf Camera_get_rect(MonoObject* self)
{
    return CameraOf(self).GetNormalizedViewportRect();
}

void Camera_set_rect(MonoObject* self, Rectf value)
{
    CameraOf(self).SetNormalizedViewportRect(value);
}

Rectf Camera_get_pixelRect(MonoObject* self)
{
    return CameraOf(self).GetPixelRect();
}

void Camera_set_pixelRect(MonoObject* self, Rectf value)
{
    CameraOf(self).SetPixelRect(value);
}

MonoObject* Camera_get_targetTexture(MonoObject* self)
{
    return GetScriptWrapper(CameraOf(self).GetTargetTexture());
}

void Camera_set_targetTexture(MonoObject* self, MonoObject* value)
{
    // The texture is an optional argument: null or a destroyed one reaches the setter as a null
    // pointer. Only a missing camera raises.
    CameraOf(self).SetTargetTexture(ScriptWrapperToNativeOrNull<RenderTexture>(value));
}

float Camera_get_pixelWidth(MonoObject* self)
{
    // Taken from the pixel rectangle on each call, so it agrees with Camera_get_pixelRect and
    // stays a float, with no rounding here.
    return CameraOf(self).GetPixelRect().width;
}

float Camera_get_pixelHeight(MonoObject* self)
{
    return CameraOf(self).GetPixelRect().height;
}

Matrix4x4f Camera_get_cameraToWorldMatrix(MonoObject* self)
{
    return CameraOf(self).GetCameraToWorldMatrix();
}

Matrix4x4f Camera_get_worldToCameraMatrix(MonoObject* self)
{
    return CameraOf(self).GetWorldToCameraMatrix();
}

// Replaces the view matrix with the script's own; Camera_ResetWorldToCameraMatrix is the matching
// call to undo that.
void Camera_set_worldToCameraMatrix(MonoObject* self, Matrix4x4f value)
{
    CameraOf(self).SetWorldToCameraMatrix(value);
}

void Camera_ResetWorldToCameraMatrix(MonoObject* self)
{
    CameraOf(self).ResetWorldToCameraMatrix();
}

Matrix4x4f Camera_get_projectionMatrix(MonoObject* self)
{
    return CameraOf(self).GetProjectionMatrix();
}

// Forwards the script's matrix as it is, without checking that it is a usable projection.
// Camera_ResetProjectionMatrix is its counterpart.
void Camera_set_projectionMatrix(MonoObject* self, Matrix4x4f value)
{
    CameraOf(self).SetProjectionMatrix(value);
}

void Camera_ResetProjectionMatrix(MonoObject* self)
{
    CameraOf(self).ResetProjectionMatrix();
}

void Camera_ResetAspect(MonoObject* self)
{
    CameraOf(self).ResetAspect();
}

Vector3f Camera_get_velocity(MonoObject* self)
{
    return CameraOf(self).GetVelocity();
}

std::int32_t Camera_get_clearFlags(MonoObject* self)
{
    return CameraOf(self).GetClearFlags();
}

void Camera_set_clearFlags(MonoObject* self, std::int32_t value)
{
    // The flags cross as a bare integer and no range is checked here.
    CameraOf(self).SetClearFlags(value);
}

Vector3f Camera_WorldToScreenPoint(MonoObject* self, Vector3f position)
{
    return CameraOf(self).WorldToScreenPoint(position);
}

Vector3f Camera_WorldToViewportPoint(MonoObject* self, Vector3f position)
{
    return CameraOf(self).WorldToViewportPoint(position);
}

Vector3f Camera_ViewportToWorldPoint(MonoObject* self, Vector3f position)
{
    return CameraOf(self).ViewportToWorldPoint(position);
}

Vector3f Camera_ScreenToWorldPoint(MonoObject* self, Vector3f position)
{
    return CameraOf(self).ScreenToWorldPoint(position);
}

Vector3f Camera_ScreenToViewportPoint(MonoObject* self, Vector3f position)
{
    return CameraOf(self).ScreenToViewportPoint(position);
}

Vector3f Camera_ViewportToScreenPoint(MonoObject* self, Vector3f position)
{
    return CameraOf(self).ViewportToScreenPoint(position);
}

Ray Camera_ViewportPointToRay(MonoObject* self, Vector3f position)
{
    // Only x and y count: (0.5, 0.5, 10) gives the same ray as (0.5, 0.5, 0).
    return CameraOf(self).ViewportPointToRay(XY(position));
}

Ray Camera_ScreenPointToRay(MonoObject* self, Vector3f position)
{
    // As with the viewport version, the z of the script's vector is ignored.
    return CameraOf(self).ScreenPointToRay(XY(position));
}

// The camera being rendered at the moment, or null when there is no render manager, no current
// camera, or one that is not a Camera.
MonoObject* Camera_get_current()
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return nullptr;
    // The manager holds its current camera under a more general type, hence the checked cast; it
    // also turns a null pointer into null.
    auto* camera = dynamic_cast<Camera*>(manager->GetCurrentCamera());
    return camera != nullptr ? GetScriptWrapper(camera) : nullptr;
}

MonoArray* Camera_get_allCameras()
{
    RenderManager* manager = GetRenderManager();
    // Without a render manager the script still gets an array, of length zero, so a loop over the
    // result needs no null test.
    if (manager == nullptr)
        return NewScriptArrayOfWrappersFromIDs({}, Camera::kClassID);
    // The manager lists instance IDs; each is resolved while the array is filled, and one that
    // names no object leaves a null element.
    return NewScriptArrayOfWrappersFromIDs(manager->GetOnscreenCameras(), Camera::kClassID);
}

// Asks the screen manager rather than a camera, so the result does not depend on any camera's
// viewport rectangle.
float Camera_GetScreenWidth()
{
    return static_cast<float>(GetScreenManager().GetWidth());
}

float Camera_GetScreenHeight()
{
    return static_cast<float>(GetScreenManager().GetHeight());
}

MonoArray* Camera_get_layerCullDistances(MonoObject* self)
{
    // The native side gives only a pointer, so the length has to come from the constant.
    return NewScriptArrayFromData(CameraOf(self).GetLayerCullDistances(), kCullDistanceCount, FloatClass());
}

void Camera_set_layerCullDistances(MonoObject* self, MonoArray* value)
{
    // The array is checked before the camera is resolved, so a bad array is reported first even
    // when the camera is destroyed too.
    if (value == nullptr)
        RaiseNullReference();
    // SetLayerCullDistances gets a pointer without a length, so this is where the size must be
    // settled: 31 or 33 elements raise.
    if (ScriptArrayLength(value) != kCullDistanceCount)
        RaiseEngineException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    CameraOf(self).SetLayerCullDistances(ScriptArrayElements<float>(value));
}

std::int32_t Camera_get_depthTextureMode(MonoObject* self)
{
    return CameraOf(self).GetDepthTextureMode();
}

void Camera_set_depthTextureMode(MonoObject* self, std::int32_t value)
{
    CameraOf(self).SetDepthTextureMode(value);
}

// Renders on the script's request with no replacement shader and an empty tag. The flush runs
// before self is resolved, so the gathered GUI draws go out even if the camera then raises.
void Camera_Render(MonoObject* self)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    CameraOf(self).RenderFromScript(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, std::string());
}

void Camera_DoClear(MonoObject* self)
{
    CameraOf(self).Clear();
}

void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* replacementTag)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // The camera expression is evaluated before the arguments, so a missing camera raises before
    // the tag's string exists. A null or destroyed shader is passed as null, the same value
    // Camera_Render passes.
    CameraOf(self).RenderFromScript(RenderManagerCamera::kRenderFlagSetRenderTarget,
                                    ScriptWrapperToNativeOrNull<Shader>(shader), ScriptStringToStdString(replacementTag));
}

void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* replacementTag)
{
    // The camera is again resolved ahead of the string copy; keep it in the same expression or
    // earlier, since raising would skip the string's destructor.
    CameraOf(self).SetReplacementShader(ScriptWrapperToNativeOrNull<Shader>(shader),
                                        ScriptStringToStdString(replacementTag));
}

void Camera_ResetReplacementShader(MonoObject* self)
{
    CameraOf(self).ResetReplacementShader();
}

void Camera_RenderDontRestore(MonoObject* self)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // The same call as Camera_Render with one more flag, which asks that the render state not be
    // put back afterwards.
    CameraOf(self).RenderFromScript(
        RenderManagerCamera::kRenderFlagSetRenderTarget | RenderManagerCamera::kRenderFlagDontRestoreRenderState,
        nullptr, std::string());
}

// Makes the camera current; null is a valid argument here and means no camera at all.
void Camera_SetupCurrent(MonoObject* camera)
{
    if (camera != nullptr)
    {
        // A non-null twin whose camera was destroyed still raises, because only a null reference
        // takes the path below.
        CameraOf(camera).SetupCurrent();
        return;
    }
    // With no manager there is no current camera to clear, but the active render texture is still
    // reset.
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(nullptr);
    RenderTexture::SetActive(nullptr, -1, 0);
}

ScriptBool Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* cubemap, int faceMask)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    auto* texture = ScriptWrapperToNativeOrNull<RenderTexture>(cubemap);
    // A missing texture is logged and answered with false instead of raising. As this comes before
    // the camera is resolved, a call with both missing also returns false.
    if (texture == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return ToScriptBool(false);
    }
    return ToScriptBool(CameraOf(self).RenderToCubemapRT(texture, faceMask));
}

// Works like Camera_Internal_RenderToCubemapRT, but draws into a Cubemap asset instead of a render
// texture.
ScriptBool Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int faceMask)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    auto* texture = ScriptWrapperToNativeOrNull<Cubemap>(cubemap);
    if (texture == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return ToScriptBool(false);
    }
    return ToScriptBool(CameraOf(self).RenderToCubemapTexture(texture, faceMask));
}

void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    // Only self has to exist: a null or destroyed source is passed on as a null pointer.
    CameraOf(self).CopyFrom(ScriptWrapperToNativeOrNull<Camera>(other));
}

MonoObject* Skybox_get_material(MonoObject* self)
{
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<Skybox>(self).GetMaterial());
}

void Skybox_set_material(MonoObject* self, MonoObject* value)
{
    // A null or destroyed material is passed as null, while a missing skybox raises.
    ScriptWrapperToNativeOrRaise<Skybox>(self).SetMaterial(ScriptWrapperToNativeOrNull<Material>(value));
}
} // namespace script_bindings
