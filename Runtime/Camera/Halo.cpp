/*
 * Draws glowing discs that face the camera at the positions of halo components. Each component
 * holds a handle to an entry in the halo registry and pushes its position, colour, size and layer
 * there whenever one of its setters runs or its transform changes, so drawing never has to visit
 * the components. The manager keeps such entries in a flat list and hooks a callback into the
 * render manager at the halo queue. When called, it writes the halos the current camera can see
 * into one triangle strip, already in view space, and draws them together with the built-in halo
 * material or its replacement.
 */
#include "Runtime/Camera/Halo.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/EffectVertex.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Halo)
IMPLEMENT_OBJECT_SERIALIZE(Halo)
IMPLEMENT_OBJECT_CLASS(HaloLayer)
IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)
IMPLEMENT_OBJECT_CLASS(HaloManager)

namespace
{
// The rim around the centre, as offsets in sizes with their texture coordinates, in
// strip order from the left round to the left again.
struct RimPoint
{
    float dx, dy, u, v;
};
constexpr RimPoint kRim[9] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0},   {0, -1, 0.5f, 0}, {1, -1, 1, 0},   {1, 0, 1, 0.5f},
                              {1, 1, 1, 1},     {0, 1, 0.5f, 1}, {-1, 1, 0, 1},    {-1, 0, 0, 0.5f}};

// Can be null, so every caller tests the result before using it.
HaloRegistry* CurrentHalos()
{
    return GetHaloRegistry();
}
} // namespace

// Returns false, leaving out untouched, when the halo's centre is less than one size in front of
// the camera. From one to two sizes away the colour fades in, and beyond that it is unchanged, so
// a halo does not pop as the camera nears it.
bool ComputeHaloColor(ColorRGBA32 color, float size, float viewZ, ColorRGBA32& out)
{
    // A size that is not above 0 (or not finite) would make the fade factor negative and
    // wrap the colour bytes.
    if (!(size > 0.0f) || !std::isfinite(size) || !std::isfinite(viewZ) || !(viewZ <= -size))
        return false;
    out = color;
    // With size 5 and viewZ -8 the fade is 255 × 8 / 5 - 255 = 153, and a channel of 128 becomes
    // 128 × 153 / 256 = 76. At viewZ -5 the fade is 0, and the halo is still reported as drawn,
    // but black.
    if (viewZ > -2.0f * size)
    {
        float fade = 255.0f * (-viewZ) / size - 255.0f;
        // 255 times a distance near the float range overflows; the ratio taken first stays
        // below 2 here.
        if (!std::isfinite(fade))
            fade = 255.0f * ((-viewZ) / size) - 255.0f;
        // The clamp keeps every product divided by 256 within a byte.
        const int k = std::clamp(RoundFloatToInt(fade), 0, 255);
        out.r = static_cast<std::uint8_t>(color.r * k / 256);
        out.g = static_cast<std::uint8_t>(color.g * k / 256);
        out.b = static_cast<std::uint8_t>(color.b * k / 256);
        out.a = static_cast<std::uint8_t>(color.a * k / 256);
    }
    return true;
}

Halo::Halo(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

Halo::~Halo()
{
    // RemoveFromManager zeroes the handle, so the entry is not removed twice when it ran first.
    if (m_Handle != 0)
        if (HaloRegistry* halos = CurrentHalos())
            halos->RemoveHalo(m_Handle);
}

void Halo::InitializeClass()
{
    REGISTER_MESSAGE(Halo, kTransformChanged, OnTransformChanged, int);
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32{128, 128, 128, 255};
    m_Size = 5.0f;
}

// After a load from file nothing is pushed here; AddToManager sends the loaded values when it
// registers the halo.
void Halo::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!HasAwakeMode(mode, AwakeMode::FromFile))
        UpdateHalo();
}

// Without a registry the handle stays 0, which turns later updates into no-ops. The new entry
// holds only defaults until the update that follows.
void Halo::AddToManager()
{
    HaloRegistry* halos = CurrentHalos();
    m_Handle = halos != nullptr ? halos->AddHalo() : 0;
    UpdateHalo();
}

void Halo::RemoveFromManager()
{
    if (m_Handle != 0)
        if (HaloRegistry* halos = CurrentHalos())
            halos->RemoveHalo(m_Handle);
    m_Handle = 0;
}

// May be called while the halo is not registered: the value is kept in the field and reaches the
// registry with the next AddToManager.
void Halo::SetColor(ColorRGBA32 color)
{
    m_Color = color;
    SetDirty();
    UpdateHalo();
}

void Halo::SetSize(float size)
{
    m_Size = size;
    SetDirty();
    UpdateHalo();
}

void Halo::OnTransformChanged(int)
{
    UpdateHalo();
}

// Sends the whole state each time, so callers need not say what changed. Without a game object the
// halo sits at the origin with mask 1, that of layer 0.
void Halo::UpdateHalo()
{
    HaloRegistry* halos = m_Handle != 0 ? CurrentHalos() : nullptr;
    if (halos == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    // Layer 8 gives mask 256. The & 31 keeps the shift within the 32 bits of the mask.
    const std::uint32_t layerMask = gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31) : 1u;
    halos->UpdateHalo(m_Handle, position, m_Color, m_Size, layerMask);
}

HaloManager::HaloManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode)
{
    // Objects made on the loading thread join the render manager when they awake.
    if (mode != ObjectCreationMode::Unregistered)
        JoinRenderManager();
}

HaloManager::~HaloManager()
{
    // The render manager holds a pointer to m_Callback, a member of this object, so it must be
    // taken out before the memory goes.
    if (m_InRenderManager)
        if (RenderManager* manager = GetRenderManager())
            manager->RemoveRenderCallback(&m_Callback);
}

void HaloManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    JoinRenderManager();
}

// Called from both the constructor and the awake, so it has to be repeatable. If there is no
// render manager yet, the flag stays false and the next call tries again.
void HaloManager::JoinRenderManager()
{
    if (m_InRenderManager)
        return;
    if (RenderManager* manager = GetRenderManager())
    {
        manager->AddRenderCallback(&m_Callback, kHaloQueue);
        m_InRenderManager = true;
    }
}

// Handles start at 1, leaving 0 to mean no halo. Taking the last handle plus one keeps the list
// ascending and its handles distinct: after 1, 2, 3 with 2 removed, the next is 4. Once the last
// entry is removed its number is given out again, so an owner must forget its handle on removal.
int HaloManager::AddHalo()
{
    HaloEntry entry;
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

// An unknown handle is ignored.
void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                             std::uint32_t layerMask)
{
    for (HaloEntry& entry : m_Halos)
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layerMask = layerMask;
            return;
        }
}

void HaloManager::RemoveHalo(int handle)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(),
                              [handle](const HaloEntry& entry) { return entry.handle == handle; });
    // Erasing keeps the remaining entries in order, which AddHalo needs to find the highest handle
    // at the back.
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

void HaloManager::Render(Shader* replacementShader, const std::string& replacementTag)
{
    if (m_Halos.empty() || !IsGfxDeviceCreated())
        return;
    Material* material = GetBuiltinMaterial(BuiltinMaterial::kHalo);
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? dynamic_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
    if (material == nullptr || camera == nullptr)
        return;
    int subShader = 0;
    Shader* shader = ResolveReplacementShader(material->GetShader(), replacementShader, replacementTag, subShader);
    if (shader == nullptr)
        return;

    // The limit counts entries in list order before any culling, so entries past kMaxHalos are not
    // drawn even if earlier ones are hidden. The chunk is sized for this upper bound.
    const int count = std::min(static_cast<int>(std::min<std::size_t>(m_Halos.size(), kMaxHalos)), kMaxHalos);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* memory = nullptr;
    std::uint16_t* indices = nullptr;
    if (!vbo.GetChunk(kEffectVertexChannels, count * kVerticesPerHalo, 0, kDynamicVBOTriangleStrip, &memory, &indices))
        return;
    auto* vertex = static_cast<EffectVertex*>(memory);
    const std::uint32_t cullingMask = camera->GetCullingMask();
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const HaloEntry& entry = m_Halos[static_cast<std::size_t>(i)];
        // Positions are taken to view space here, so offsets in x and y alone make the disc face
        // the camera.
        const Vector3f p = view.MultiplyPoint3(entry.position);
        const float s = entry.size;
        ColorRGBA32 color;
        if ((cullingMask & entry.layerMask) == 0 || !ComputeHaloColor(entry.color, s, p.z, color))
            continue;
        color = ToDeviceVertexColor(color);
        // The centre is lifted a third of the size towards the camera, making a shallow cone: with
        // size 3 at z -10 it lies at -9.001. One halo takes 1 + 9 × 2 + 2 = 21 vertices, which
        // kVerticesPerHalo must match. The repeated centres at both ends form triangles without
        // area that join one halo to the next in the strip.
        const EffectVertex centre{{p.x, p.y, p.z + 0.333f * s}, color, 0.5f, 0.5f};
        *vertex++ = centre;
        for (const RimPoint& rim : kRim)
        {
            *vertex++ = centre;
            *vertex++ = EffectVertex{{p.x + rim.dx * s, p.y + rim.dy * s, p.z}, color, rim.u, rim.v};
        }
        *vertex++ = centre;
        *vertex++ = centre;
        ++written;
    }
    // The chunk must be released even when every halo was culled, so this comes before the early
    // return; only the vertices really written are handed over.
    vbo.ReleaseChunk(written * kVerticesPerHalo, 0);
    if (written == 0)
        return;
    // The vertices are already in view space, so the modelview has to be identity while they draw;
    // the pop below brings back the caller's matrix even if the pass could not be set.
    device.PushModelviewMatrix();
    device.LoadIdentityModelview();
    if (material->SetPassWithShader(0, shader, subShader))
    {
        device.extraDepthOffsetFactor = 0.0f;
        device.extraDepthOffsetUnits = 0.0f;
        if (ChannelAssigns* channels = GetCurrentPassChannels())
            vbo.DrawChunk(*channels);
    }
    device.PopModelviewMatrix();
}
