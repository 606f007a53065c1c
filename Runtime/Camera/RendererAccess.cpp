/*
 * Implements the RendererComponentAccess interface on top of Renderer, so that code knowing only
 * Object can reach visibility listeners and materials. Each call that takes an Object checks its
 * class first, and a mismatch yields null, false or no effect. InstallRendererComponentAccess must
 * run before the interface can be reached through its registration.
 */
#include "Runtime/Camera/RendererAccess.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/RenderRegistry/RendererComponentAccess.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The class check makes the downcast valid; other objects give null, which the callers test for.
Renderer* AsRenderer(Object& object)
{
    return object.IsDerivedFrom(Renderer::kClassID) ? static_cast<Renderer*>(&object) : nullptr;
}

class RendererAccess final : public RendererComponentAccess
{
public:
    Object* FindRenderer(GameObject& gameObject) override
    {
        return gameObject.GetComponentByClassID(Renderer::kClassID);
    }

    RendererVisibilityListener* GetVisibilityListener(Object& renderer) override
    {
        Renderer* target = AsRenderer(renderer);
        return target != nullptr ? target->GetVisibilityListener() : nullptr;
    }

    void SetVisibilityListener(Object& renderer, RendererVisibilityListener* listener) override
    {
        if (Renderer* target = AsRenderer(renderer))
            target->SetVisibilityListener(listener);
    }

    bool IsVisible(Object& renderer) override
    {
        Renderer* target = AsRenderer(renderer);
        return target != nullptr && target->IsVisible();
    }

    bool HasMaterialSlot(Object& renderer, int materialIndex) override
    {
        Renderer* target = AsRenderer(renderer);
        return target != nullptr && materialIndex >= 0 && materialIndex < target->GetMaterialCount();
    }

    Material* GetOwnMaterial(Object& renderer, int materialIndex) override
    {
        // A slot the renderer no longer has gets nothing: a default-material copy per write
        // would be drawn by nothing and never freed.
        if (!HasMaterialSlot(renderer, materialIndex))
            return nullptr;
        // HasMaterialSlot has already checked the class, so the conversion cannot give null here.
        Renderer& target = *AsRenderer(renderer);
        Material* shared = target.GetMaterial(materialIndex);
        Material* instance = GetInstantiatedMaterial(shared, &target, false);
        // Only a newly made copy is stored. Writing back the same material would mark the renderer
        // dirty on every call.
        if (instance != nullptr && instance != shared)
            target.SetMaterial(materialIndex, PPtr<Material>(instance));
        return instance;
    }
};

// Has static lifetime because its address is handed out at installation.
RendererAccess gRendererAccess;
} // namespace

void InstallRendererComponentAccess()
{
    SetRendererComponentAccess(&gRendererAccess);
}
