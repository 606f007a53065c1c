#pragma once
// A stand-in camera for the render manager's tests: an engine object that records its
// culls and renders in one shared log and can run a hook from its cull, as a script's
// "OnPreCull" would. Like a camera, it leaves the render manager when destroyed.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/RenderRegistry/RenderManagerCamera.h"

#include <functional>
#include <string>
#include <vector>

struct CameraEvent
{
    std::string camera;
    std::string what;
    // The force flag of a cull, the flags of a render.
    int argument;
    bool operator==(const CameraEvent&) const = default;
};

class TestCamera : public EditorExtension, public RenderManagerCamera
{
    DECLARE_OBJECT_CLASS(TestCamera, EditorExtension, 220)

public:
    TestCamera(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
    ~TestCamera() override;

    bool GetEnabled() const override { return enabled; }
    float GetDepth() const override { return depth; }
    bool HasTargetTexture() const override { return hasTargetTexture; }
    Rectf GetPixelRect() const override { return pixelRect; }
    void Cull(bool force) override;
    void Render(int flags, Shader* replacementShader, const std::string& replacementTag) override;
    void UpdateImplicitAspect() override { ++aspectUpdates; }

    std::string label;
    bool enabled = true;
    float depth = 0.0f;
    bool hasTargetTexture = false;
    Rectf pixelRect{0.0f, 0.0f, 640.0f, 480.0f};
    int aspectUpdates = 0;
    std::function<void(TestCamera&)> onCull;
};

std::vector<CameraEvent>& CameraEvents();
// Registers the classes once per process.
void EnsureCameraTestClasses();
TestCamera* CreateTestCamera(const char* label, float depth, bool hasTargetTexture = false);
