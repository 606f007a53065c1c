/*
 * Connects the animation library to renderers through two hook objects, one writing animated
 * values into materials and one following visibility. A material write goes through
 * GetBoundMaterial, which finds the renderer's slot and swaps in the renderer's own copy before
 * the value is set. Both hooks check an object's class before treating it as a renderer, and
 * InstallRendererAnimationHooks registers them.
 */
#include "Runtime/Camera/RendererAnimationHooks.h"

#include "Runtime/Animation/AnimationCulling.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Accepts null as well as objects of other classes, so a binding without a renderer ends up as
// null here.
Renderer* AsRenderer(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(Renderer::kClassID) ? static_cast<Renderer*>(object) : nullptr;
}

class RendererMaterialWriter : public AnimatedMaterialWriter
{
public:
    bool HasMaterialSlot(Object& renderer, int materialIndex) override
    {
        Renderer* target = AsRenderer(&renderer);
        return target != nullptr && materialIndex >= 0 && materialIndex < target->GetMaterialCount();
    }

    void Write(const BoundMaterial& bound, std::uint32_t typeWord, float value) override
    {
        Material* material = GetBoundMaterial(bound);
        if (material == nullptr)
            return;
        // One word packs the property, the component and the binding type; each is unpacked by its
        // own helper. The float and rotation cases have no use for the component.
        const int property = MaterialPropertyOf(typeWord);
        const int component = MaterialComponentOf(typeWord);
        switch (BindingTypeOf(typeWord))
        {
        case kBindMaterialFloat:
            material->SetFloat(property, value);
            break;
        case kBindMaterialColor:
            material->SetColorIndexed(property, component, value);
            break;
        case kBindMaterialTextureRotation:
            material->SetTextureRotation(property, value);
            break;
        case kBindMaterialScaleOffset:
            material->SetTextureScaleOffsetComponent(property, component, value);
            break;
        // An unknown binding type sets no value.
        default:
            break;
        }
    }
};

class RendererCullingHook : public AnimationCullingHook
{
public:
    Object* FindRenderer(GameObject& gameObject) override
    {
        return gameObject.GetComponentByClassID(Renderer::kClassID);
    }
    Animation* GetListener(Object& renderer) override
    {
        Renderer* target = AsRenderer(&renderer);
        return target != nullptr ? target->GetVisibilityListener() : nullptr;
    }
    void SetListener(Object& renderer, Animation* listener) override
    {
        if (Renderer* target = AsRenderer(&renderer))
            target->SetVisibilityListener(listener);
    }
    bool IsVisible(Object& renderer) override
    {
        Renderer* target = AsRenderer(&renderer);
        return target != nullptr && target->IsVisible();
    }
};

// Both hooks live as long as the program, since installation passes on their addresses.
RendererMaterialWriter gMaterialWriter;
RendererCullingHook gCullingHook;
} // namespace

Material* GetBoundMaterial(const BoundMaterial& bound)
{
    Renderer* renderer = AsRenderer(bound.renderer);
    // A slot the renderer no longer has gets nothing: a default-material copy per write
    // would be drawn by nothing and never freed.
    if (renderer == nullptr || bound.materialIndex < 0 || bound.materialIndex >= renderer->GetMaterialCount())
        return nullptr;
    Material* shared = renderer->GetMaterial(bound.materialIndex);
    Material* instance = GetInstantiatedMaterial(shared, renderer, false);
    // Stored only when a copy was made, so later writes find that instance in the slot and
    // SetMaterial does not mark the renderer dirty each time.
    if (instance != nullptr && instance != shared)
        renderer->SetMaterial(bound.materialIndex, PPtr<Material>(instance));
    return instance;
}

void InstallRendererAnimationHooks()
{
    SetAnimatedMaterialWriter(&gMaterialWriter);
    SetAnimationCullingHook(&gCullingHook);
}
