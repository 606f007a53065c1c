#pragma once
// What the render manager asks of a camera. Camera implements it; the render manager
// keeps its cameras by instance ID and reaches this interface through the object that
// the ID resolves to, so a camera must also be an engine Object.

#include "Runtime/Math/Rect.h"

#include <string>

class Shader;

class RenderManagerCamera
{
public:
    // Bits of the flags given to Render.
    enum RenderFlags
    {
        // Asked for explicitly: listeners, filters and the GUI layer run even while disabled.
        kRenderFlagExplicit = 1,
        kRenderFlagSetRenderTarget = 2,
        kRenderFlagPrepareImageFilters = 4,
        kRenderFlagDontRestoreRenderState = 8,
    };

    virtual ~RenderManagerCamera() = default;

    // The behaviour's enabled flag.
    virtual bool GetEnabled() const = 0;
    // Drawing order among cameras, lower first.
    virtual float GetDepth() const = 0;
    // Whether the camera's target texture resolves: such cameras draw off-screen.
    virtual bool HasTargetTexture() const = 0;
    // The camera's rectangle in pixels of its target; temporary render textures of a
    // relative size are measured against the current camera's.
    virtual Rectf GetPixelRect() const = 0;

    virtual void Cull(bool force) = 0;
    virtual void Render(int flags, Shader* replacementShader, const std::string& replacementTag) = 0;
    // Recomputes the aspect from the pixel rectangle while the aspect is implicit.
    virtual void UpdateImplicitAspect() = 0;
};
