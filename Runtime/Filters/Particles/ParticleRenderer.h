#pragma once
// Draws the particles of the emitter on its game object as one batch of textured quads per
// pass, built on the processor in the current camera's view space in one of six layouts,
// shaped and turned over their life by optional curves, with a texture sheet whose cell
// follows the remaining energy. It keeps the Scene told of its bounds while the emitter
// changes them.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <vector>

class ParticleEmitter;

enum ParticleDrawMode
{
    kParticleCameraFacing = 0,
    kParticleStretchedForward = 1,
    kParticleSortedCameraFacing = 2,
    kParticleStretchedTrailing = 3,
    kParticleFlatXZ = 4,
    kParticleUprightCameraFacing = 5,
};

// The texture sheet: cells across and down, and how often it plays over a full life.
struct UVAnimation
{
    std::int32_t xTile = 1;
    std::int32_t yTile = 1;
    float cycles = 1.0f;

    static const char* GetTypeString() { return "UVAnimation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile", 0x800);
        transfer.Transfer(yTile, "y Tile", 0x800);
        transfer.Transfer(cycles, "cycles", 0x800);
    }
};

class ParticleRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer, 26)
    DECLARE_OBJECT_SERIALIZE()

public:
    // A texture sheet of more cells than this builds no table.
    static constexpr std::int64_t kMaxUVFrames = 65536;

    ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Activate(int mode) override;
    void UpdateSceneRegistration() override;

    void Render(int materialIndex) override;
    void GetWorldAABB(AABB& box) override;
    void GetLocalAABB(AABB& box) override;

    // The emitter changed its particles: registration and bounds are looked at again at
    // the next UpdateChangedRenderers.
    void MarkParticlesChanged() { SetChangedListMembership(true); }
    void BuildUVFrames();
    void SetUVFrames(const Rectf* frames, int count);
    int GetUVFrameCount() const { return static_cast<int>(m_UVFrames.size()); }
    const Rectf* GetUVFrames() const { return m_UVFrames.data(); }

    const AnimationCurve& GetWidthCurve() const { return m_WidthCurve; }
    const AnimationCurve& GetHeightCurve() const { return m_HeightCurve; }
    const AnimationCurve& GetRotationCurve() const { return m_RotationCurve; }
    void SetWidthCurve(const AnimationCurve& curve);
    void SetHeightCurve(const AnimationCurve& curve);
    void SetRotationCurve(const AnimationCurve& curve);

    std::int32_t m_StretchParticles = kParticleCameraFacing;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    UVAnimation m_UVAnimation;
    float m_CameraVelocityScale = 0.0f;

private:
    ParticleEmitter* GetEmitter() const;
    // The emitter's bounds with tails and half the largest size, in simulation space.
    MinMaxAABB GetSimulationBounds(const ParticleEmitter& emitter) const;
    // Orders the emitter's particles back to front along the view matrix's z row, stable.
    void SortBackToFront(ParticleEmitter& emitter, const Matrix4x4f& view);

    // An empty table means the whole texture.
    std::vector<Rectf> m_UVFrames;
    AnimationCurve m_HeightCurve;
    AnimationCurve m_WidthCurve;
    AnimationCurve m_RotationCurve;

    // Scratch of the sort, grown and kept so a steady system allocates nothing per frame.
    struct DepthIndex
    {
        float depth;
        std::uint32_t index;
    };
    std::vector<DepthIndex> m_SortKeys;
    std::vector<DepthIndex> m_SortScratch;
    ParticlePositions m_SortedPositions;
    ParticleArray m_SortedParticles;
};

template <class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", 0x800);
    transfer.Transfer(m_LengthScale, "m_LengthScale", 0x800);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_HeightCurve, "m_HeightCurve", 1);
    transfer.Transfer(m_WidthCurve, "m_WidthCurve", 1);
    transfer.Transfer(m_RotationCurve, "m_RotationCurve", 1);
    // Older data held only the count of cells across.
    if (!transfer.StoredVersionMatches())
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
}
