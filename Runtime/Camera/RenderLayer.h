#pragma once
// Components that draw something for the camera of their own game object around its
// rendering, and the skybox component that names the camera's skybox material.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"

#include <string>

class Camera;
class Material;
class Shader;

// What a camera calls around its rendering.
class CameraRenderListener
{
public:
    virtual ~CameraRenderListener() = default;
    virtual void OnPreRenderLayer(Shader* replacementShader, const std::string& replacementTag) = 0;
    virtual void OnPostRenderLayer() = 0;
};

class RenderLayer : public Behaviour, public CameraRenderListener
{
    DECLARE_OBJECT_CLASS(RenderLayer, Behaviour, 67)

public:
    RenderLayer(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

    // Joins and leaves the render listeners of the camera of the same game object; without
    // a camera there the layer registers nowhere.
    void AddToManager() override;
    void RemoveFromManager() override;

    // What the camera draws over its finished picture (after its image filters) when this
    // is its game object's enabled GUI layer; other layers draw nothing then.
    virtual void RenderOverCamera(Shader*, const std::string&) {}
    static constexpr int kGUILayerClassID = 92;

protected:
    Camera* GetCamera() const;
};

class Skybox : public RenderLayer
{
    DECLARE_OBJECT_CLASS(Skybox, RenderLayer, 45)
    DECLARE_OBJECT_SERIALIZE()

public:
    Skybox(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

    // The camera asks for the skybox instead of being called around its rendering.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void OnPreRenderLayer(Shader*, const std::string&) override {}
    void OnPostRenderLayer() override {}

    Material* GetMaterial() const;
    void SetMaterial(Material* material);

private:
    PPtr<Material> m_CustomSkybox;
};

template <class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}
