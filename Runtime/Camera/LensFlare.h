#pragma once
// The lens-flare component, which registers its flare at its own position (or in its
// forward direction) with the flare manager while it is enabled on an active game
// object, and the flare layer, which makes the camera of its game object show flares.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Serialize/MathTransfer.h"

class LensFlare : public Behaviour
{
    DECLARE_OBJECT_CLASS(LensFlare, Behaviour, 123)
    DECLARE_OBJECT_SERIALIZE()

public:
    LensFlare(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LensFlare() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Null when the stored reference is no flare.
    Flare* GetFlare() const;
    void SetFlare(Flare* flare);
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    bool GetDirectional() const { return m_Directional; }
    void SetDirectional(bool directional);

    // The manager's handle of this flare; 0 while unregistered.
    int GetHandle() const { return m_Handle; }

private:
    void UpdateFlare();
    void OnTransformChanged(int);

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    float m_Brightness = 1.0f;
    bool m_Directional = false;
    int m_Handle = 0;
};

template <class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_Directional, "m_Directional");
}

class FlareLayer : public RenderLayer
{
    DECLARE_OBJECT_CLASS(FlareLayer, RenderLayer, 124)
    DECLARE_OBJECT_SERIALIZE()

public:
    FlareLayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

    // Gives the camera its flare visibility list and joins its render listeners.
    void AddToManager() override;
    void RemoveFromManager() override;
    void OnPreRenderLayer(Shader*, const std::string&) override {}
    // Fades and draws the flares over the camera's picture.
    void OnPostRenderLayer() override;
};

template <class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
