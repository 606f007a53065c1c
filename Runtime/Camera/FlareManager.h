#pragma once
// The process-wide list of lens flares registered by lights and lens-flare components,
// with one visibility value per flare for every camera that shows flares. A camera's
// flare layer fades the values in and out after the camera has rendered (a flare is seen
// when its point is on the screen and no collider lies between it and the camera) and
// draws the visible flares additively over the picture.

#include "Runtime/Camera/HaloFlareRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Camera;
class Shader;

struct FlareEntry
{
    // A world position, or a world direction for directional flares.
    Vector3f position{0.0f, 0.0f, 0.0f};
    std::int32_t flareInstanceID = 0;
    std::uint32_t layerMask = ~0u;
    float brightness = 0.0f;
    ColorRGBAf color{};
    int handle = 0;
    bool directional = false;
};

class FlareManager : public FlareRegistry
{
public:
    FlareManager() = default;
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    int AddFlare() override;
    void UpdateFlare(int handle, std::int32_t flareInstanceID, const Vector3f& position, bool directional,
                     float brightness, std::uint32_t layerMask, const ColorRGBAf& color) override;
    void RemoveFlare(int handle) override;

    // Gives the camera a fresh list of invisible values, replacing any it had.
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);

    // Moves the current camera's values towards what it sees this frame.
    void UpdateVisibility();
    // Updates the current camera's values and draws its visible flares.
    void RenderFlares(Shader* replacementShader, const std::string& replacementTag);

    const std::vector<FlareEntry>& GetFlares() const { return m_Flares; }
    // The camera's visibility values in flare order; null without a list.
    const std::vector<float>* GetVisibility(const Camera& camera) const;

private:
    std::vector<FlareEntry> m_Flares;
    // By the camera's instance ID, so that a list outliving its camera is never taken
    // for another camera's.
    std::map<std::int32_t, std::vector<float>> m_Visibility;
};

// The flare manager of the run; made on the first call and kept.
FlareManager& GetFlareManager();
