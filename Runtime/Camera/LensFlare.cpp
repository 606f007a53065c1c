/*
 * Keeps one flare in the flare manager in step with its component, and connects a camera to that
 * manager so that flares are drawn over its picture. AddToManager takes a handle and
 * RemoveFromManager gives it back; in between, the setters, transform messages and AwakeAfterLoad
 * all go through UpdateFlare, which sends the whole state again. A handle of 0 means unregistered,
 * and UpdateFlare then does nothing.
 */
#include "Runtime/Camera/LensFlare.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(LensFlare)
IMPLEMENT_OBJECT_SERIALIZE(LensFlare)
IMPLEMENT_OBJECT_CLASS(FlareLayer)
IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

LensFlare::LensFlare(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

LensFlare::~LensFlare()
{
    // The manager must not keep the flare of a component that is gone.
    if (m_Handle != 0)
        GetFlareManager().RemoveFlare(m_Handle);
}

void LensFlare::InitializeClass()
{
    REGISTER_MESSAGE(LensFlare, kTransformChanged, OnTransformChanged, int);
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Brightness = 1.0f;
    m_Color = ColorRGBAf{1.0f, 1.0f, 1.0f, 0.0f};
    m_Directional = false;
}

void LensFlare::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A component coming from a file gets its first update from AddToManager, once it has a
    // handle; other awakes refresh the flare already registered.
    if (!HasAwakeMode(mode, AwakeMode::FromFile))
        UpdateFlare();
}

void LensFlare::AddToManager()
{
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != 0)
        GetFlareManager().RemoveFlare(m_Handle);
    m_Handle = 0;
}

void LensFlare::OnTransformChanged(int)
{
    UpdateFlare();
}

void LensFlare::UpdateFlare()
{
    if (m_Handle == 0)
        return;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // A directional flare sends its world forward axis in place of a point; without a transform
    // the zero vector is sent.
    Vector3f position = Vector3f::zero;
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f{0.0f, 0.0f, 1.0f}) : transform->GetPosition();
    // The mask keeps the shift within 0 to 31; layer 3 gives 8.
    const std::uint32_t layerMask = gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31) : 1u;
    GetFlareManager().UpdateFlare(m_Handle, GetFlare() != nullptr ? m_Flare.GetInstanceID() : 0, position,
                                  m_Directional, m_Brightness, layerMask, m_Color);
}

Flare* LensFlare::GetFlare() const
{
    return dynamic_cast<Flare*>(DereferencePPtr(m_Flare.GetInstanceID()));
}

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare = PPtr<Flare>(flare);
    SetDirty();
    UpdateFlare();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    SetDirty();
    UpdateFlare();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    SetDirty();
    UpdateFlare();
}

void LensFlare::SetDirectional(bool directional)
{
    m_Directional = directional;
    SetDirty();
    UpdateFlare();
}

void FlareLayer::AddToManager()
{
    // The manager learns of the camera before the layer joins the render listeners, so that
    // OnPostRenderLayer finds it there.
    if (Camera* camera = GetCamera())
        GetFlareManager().AddCamera(*camera);
    RenderLayer::AddToManager();
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = GetCamera())
        GetFlareManager().RemoveCamera(*camera);
    RenderLayer::RemoveFromManager();
}

void FlareLayer::OnPostRenderLayer()
{
    if (Camera* camera = GetCamera())
        GetFlareManager().RenderFlares(camera->GetReplacementShader(), camera->GetReplacementTag());
}
