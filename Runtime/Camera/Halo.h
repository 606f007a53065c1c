#pragma once
// Halos: soft glowing discs around points. Halo components and lights that draw halos
// register them with the level's halo manager, which draws all of them in one batch when
// a camera's render queues reach the transparent queue.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/HaloFlareRegistry.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/RenderRegistry/RenderCallback.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <cstdint>
#include <string>
#include <vector>

class Halo : public Behaviour
{
    DECLARE_OBJECT_CLASS(Halo, Behaviour, 122)
    DECLARE_OBJECT_SERIALIZE()

public:
    Halo(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Halo() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The setters refresh the registered halo.
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    // The level manager's handle of this halo; 0 while unregistered.
    int GetHandle() const { return m_Handle; }

private:
    void UpdateHalo();
    void OnTransformChanged(int);

    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    int m_Handle = 0;
};

template <class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
}

// Halos are drawn for every camera: the layer only marks a camera as showing them.
class HaloLayer : public RenderLayer
{
    DECLARE_OBJECT_CLASS(HaloLayer, RenderLayer, 125)
    DECLARE_OBJECT_SERIALIZE()

public:
    HaloLayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

    void OnPreRenderLayer(Shader*, const std::string&) override {}
    void OnPostRenderLayer() override {}
};

template <class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

struct HaloEntry
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    ColorRGBA32 color{0, 0, 0, 255};
    float size = 1.0f;
    int handle = 0;
    std::uint32_t layerMask = 1;
};

class HaloManager : public LevelGameManager, public HaloRegistry
{
    DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, 127)

public:
    HaloManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~HaloManager() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    int AddHalo() override;
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                    std::uint32_t layerMask) override;
    void RemoveHalo(int handle) override;

    // Draws the halos for the current camera: at most kMaxHalos, as one strip.
    void Render(Shader* replacementShader, const std::string& replacementTag);

    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

    // The render queue the halos are drawn at.
    static constexpr int kHaloQueue = 3000;
    // kMaxHalos × kVerticesPerHalo stays below the 16-bit vertex range.
    static constexpr int kMaxHalos = 3120;
    static constexpr int kVerticesPerHalo = 21;

private:
    class Callback : public RenderCallback
    {
    public:
        explicit Callback(HaloManager& owner) : m_Owner(owner) {}
        void RenderObject(int, Shader* replacementShader, const std::string& replacementTag) override
        {
            m_Owner.Render(replacementShader, replacementTag);
        }
        void PreCullObject() override {}

    private:
        HaloManager& m_Owner;
    };

    void JoinRenderManager();

    std::vector<HaloEntry> m_Halos;
    Callback m_Callback{*this};
    bool m_InRenderManager = false;
};

// The halo colour for a disc of size s at view depth z (negative in front of the camera):
// the full colour from two sizes away, fading to nothing at one size; false when the halo
// is not drawn at all.
bool ComputeHaloColor(ColorRGBA32 color, float size, float viewZ, ColorRGBA32& out);
