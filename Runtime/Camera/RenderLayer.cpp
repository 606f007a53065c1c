/*
 * Connects layers to the camera on their own game object, looked up afresh on each call and not
 * stored. Skybox stays out of that registration and only holds a material reference.
 */
#include "Runtime/Camera/RenderLayer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(RenderLayer)
IMPLEMENT_OBJECT_CLASS(Skybox)
IMPLEMENT_OBJECT_SERIALIZE(Skybox)

Camera* RenderLayer::GetCamera() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}

void RenderLayer::AddToManager()
{
    if (Camera* camera = GetCamera())
        camera->AddRenderListener(this);
}

void RenderLayer::RemoveFromManager()
{
    // A camera that is already gone from the game object leaves nothing to leave.
    if (Camera* camera = GetCamera())
        camera->RemoveRenderListener(this);
}

Material* Skybox::GetMaterial() const
{
    // Resolved on each call, since only the reference is kept.
    return m_CustomSkybox.Resolve();
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = PPtr<Material>(material);
    SetDirty();
}
