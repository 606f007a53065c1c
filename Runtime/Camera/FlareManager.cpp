/*
 * Keeps the scene's flares and, for each registered camera, a visibility value per flare that
 * fades between 0 and 1. Sources add an entry, update it by handle and remove it, while cameras
 * register under their instance ID. RenderFlares advances the current camera's fades through
 * UpdateVisibility, then draws the flares that are not fully dark, scaling brightness by
 * visibility. Each camera's vector runs parallel to m_Flares, so an index means the same flare in
 * both and every insertion or removal must touch both.
 */
#include "Runtime/Camera/FlareManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Geometry/SceneRayTest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Flares are occluded by colliders on every layer except the ignore-raycast layer 1.
constexpr std::uint32_t kOcclusionLayerMask = ~2u;
constexpr float kDirectionalRayLength = 10000.0f;

Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? dynamic_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
}

bool InsideViewport(const Vector3f& point)
{
    // The comparisons are strict, so a point exactly on the viewport's edge counts as outside;
    // depth is not looked at here.
    return point.x > 0.0f && point.x < 1.0f && point.y > 0.0f && point.y < 1.0f;
}

bool Occluded(const Vector3f& origin, const Vector3f& direction, float length)
{
    // A flare at a non-finite place is not tested: the query would only report the bad
    // parameter every frame.
    if (!std::isfinite(origin.x + origin.y + origin.z + direction.x + direction.y + direction.z + length))
        return false;
    // The direction is passed on unchanged and the length separately, so callers choose how far
    // along the ray a collider counts.
    return IsSceneRayBlocked(Ray{origin, direction}, length, kOcclusionLayerMask);
}

Vector3f RotateByMatrix(const Matrix4x4f& m, const Vector3f& v)
{
    // Leaves out the translation in elements 12 to 14: a directional flare has a direction to
    // turn, not a place to move.
    return {m.m_Data[0] * v.x + m.m_Data[4] * v.y + m.m_Data[8] * v.z,
            m.m_Data[1] * v.x + m.m_Data[5] * v.y + m.m_Data[9] * v.z,
            m.m_Data[2] * v.x + m.m_Data[6] * v.y + m.m_Data[10] * v.z};
}
} // namespace

FlareManager& GetFlareManager()
{
    static FlareManager manager;
    return manager;
}

int FlareManager::AddFlare()
{
    FlareEntry entry;
    // Entries stay in rising handle order, so the last one plus 1 is unique among those present.
    // Removing the last entry frees its number: after 1, 2, 3, removing 3 makes the next handle 3
    // again, so a handle must not be used after its removal.
    entry.handle = m_Flares.empty() ? 1 : m_Flares.back().handle + 1;
    m_Flares.push_back(entry);
    // The new flare starts dark for every camera and fades in from there.
    for (auto& cameraValues : m_Visibility)
        cameraValues.second.push_back(0.0f);
    return entry.handle;
}

void FlareManager::UpdateFlare(int handle, std::int32_t flareInstanceID, const Vector3f& position, bool directional,
                               float brightness, std::uint32_t layerMask, const ColorRGBAf& color)
{
    // A handle that matches no entry changes nothing. The visibility values are left alone, so
    // moving a flare does not restart its fade.
    for (FlareEntry& entry : m_Flares)
        if (entry.handle == handle)
        {
            entry.flareInstanceID = flareInstanceID;
            entry.position = position;
            entry.directional = directional;
            entry.brightness = brightness;
            entry.layerMask = layerMask;
            entry.color = color;
            return;
        }
}

void FlareManager::RemoveFlare(int handle)
{
    for (std::size_t i = 0; i < m_Flares.size(); ++i)
        if (m_Flares[i].handle == handle)
        {
            m_Flares.erase(m_Flares.begin() + static_cast<std::ptrdiff_t>(i));
            // Erasing the same index keeps the pairs aligned; otherwise each later flare would
            // take over its neighbour's fade.
            for (auto& cameraValues : m_Visibility)
                if (std::vector<float>& values = cameraValues.second; i < values.size())
                    values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void FlareManager::AddCamera(const Camera& camera)
{
    // Registering a camera again also resets its values, so all its flares fade in anew.
    m_Visibility[camera.GetInstanceID()].assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    m_Visibility.erase(camera.GetInstanceID());
}

const std::vector<float>* FlareManager::GetVisibility(const Camera& camera) const
{
    auto found = m_Visibility.find(camera.GetInstanceID());
    // The pointer refers into the map: removing the camera invalidates it, and adding a flare
    // changes the vector behind it.
    return found != m_Visibility.end() ? &found->second : nullptr;
}

void FlareManager::UpdateVisibility()
{
    Camera* camera = CurrentCamera();
    auto found = camera != nullptr ? m_Visibility.find(camera->GetInstanceID()) : m_Visibility.end();
    if (found == m_Visibility.end())
        return;
    std::vector<float>& values = found->second;
    TimeManager* time = GetTimeManager();
    // A full fade in takes a third of a second and a fade out two thirds: a 0.02 second step adds
    // 0.06 or takes away 0.03. Without a time manager the step is 0 and values hold.
    const float fadeIn = (time != nullptr ? time->GetDeltaTime() : 0.0f) * 3.0f;
    const float fadeOut = fadeIn * 0.5f;
    const Vector3f cameraPosition = camera->GetPosition();
    const float farPlane = camera->GetFarClipPlane();
    const std::size_t count = std::min(values.size(), m_Flares.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        // A mask with no bit other than bit 1 is passed over, and its value stays where it was.
        if ((entry.layerMask & ~2u) == 0)
            continue;
        bool seen = false;
        if (entry.directional)
        {
            const Vector3f viewport = camera->WorldToViewportPoint(cameraPosition + entry.position);
            seen = InsideViewport(viewport) &&
                   !Occluded(cameraPosition, -entry.position, kDirectionalRayLength);
        }
        else
        {
            const Vector3f viewport = camera->WorldToViewportPoint(entry.position);
            const Vector3f toFlare = entry.position - cameraPosition;
            const float distance = Magnitude(toFlare);
            // At distance 0 there is no direction to divide out, so the occlusion test is skipped
            // and nothing blocks the flare. The ray ends at the flare, so colliders behind it do
            // not count.
            seen = viewport.z < farPlane && InsideViewport(viewport) &&
                   !(distance > 0.0f && Occluded(cameraPosition, toFlare / distance, distance));
        }
        float& v = values[i];
        const float target = seen ? 1.0f : 0.0f;
        if (target > v)
            v = std::min(v + fadeIn, 1.0f);
        else if (target < v)
            v = std::max(v - fadeOut, 0.0f);
    }
}

void FlareManager::RenderFlares(Shader* replacementShader, const std::string& replacementTag)
{
    Material* material = GetBuiltinMaterial(BuiltinMaterial::kFlare);
    Camera* camera = CurrentCamera();
    if (material == nullptr || camera == nullptr || !IsGfxDeviceCreated())
        return;
    int subShader = 0;
    // May swap in the replacement's shader and choose its subshader; a null result means the
    // flares are not drawn, and their fades do not advance either.
    Shader* shader = ResolveReplacementShader(material->GetShader(), replacementShader, replacementTag, subShader);
    if (shader == nullptr)
        return;
    // With the near plane at 0.3 a directional flare of unit length is placed 0.6 from the camera,
    // since it has no distance of its own.
    const float d = 2.0f * camera->GetNearClipPlane();
    // Each call moves this camera's fades on by one time step, so drawing the flares twice in a
    // frame would double their speed.
    UpdateVisibility();
    auto found = m_Visibility.find(camera->GetInstanceID());
    if (found == m_Visibility.end())
        return;
    const std::vector<float>& values = found->second;

    GfxDevice& device = GetGfxDevice();
    // Flare::Render writes view-space vertices, so the modelview must be the identity while
    // drawing. From here on the loop leaves by break, not return, so that the matching pop still
    // runs.
    device.PushModelviewMatrix();
    device.LoadIdentityModelview();
    device.extraDepthOffsetFactor = 0.0f;
    device.extraDepthOffsetUnits = 0.0f;
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    static const FastPropertyName flareTexture("_FlareTexture");
    bool passSet = false;
    Texture* boundTexture = nullptr;
    const std::size_t count = std::min(values.size(), m_Flares.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        if (values[i] == 0.0f)
            continue;
        const FlareEntry& entry = m_Flares[i];
        // The flare is looked up by ID on every draw and no pointer is kept; an ID that does not
        // resolve to a Flare is skipped.
        auto* flare = dynamic_cast<Flare*>(DereferencePPtr(entry.flareInstanceID));
        if (flare == nullptr)
            continue;
        // A direction is turned into view space and scaled to a nearby point, while a placed flare
        // takes the full view transform.
        const Vector3f position = entry.directional ? RotateByMatrix(view, entry.position * -d)
                                                    : view.MultiplyPoint3(entry.position);
        Texture* texture = flare->GetTexture();
        if (!passSet)
        {
            // The texture has to be in the material before the pass is set. Later flares share
            // that pass and bind a differing texture straight to unit 0, avoiding another pass
            // setup.
            material->SetTexture(flareTexture.index, texture);
            if (!material->SetPassWithShader(0, shader, subShader))
                break;
            passSet = true;
            boundTexture = texture;
        }
        else if (texture != boundTexture)
        {
            if (texture != nullptr)
                device.SetTexture(0, texture->GetTextureID(), texture->GetDimension(), false);
            boundTexture = texture;
        }
        // Visibility scales the brightness: 0.8 at half fade draws as 0.4.
        flare->Render(position, entry.brightness * values[i], entry.color);
    }
    device.PopModelviewMatrix();
}
