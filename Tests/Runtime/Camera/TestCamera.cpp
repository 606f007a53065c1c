#include "Tests/Runtime/Camera/TestCamera.h"

#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <gtest/gtest.h>

IMPLEMENT_OBJECT_CLASS(TestCamera)

namespace
{
// Runs during static initialisation, so the class's callbacks are stored before
// EnsureCameraTestClasses builds the registry.
const bool gTestCameraHooked = [] {
    RegisterClassCallbacks(TestCamera::kClassID, &TestCamera::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

std::vector<CameraEvent>& CameraEvents()
{
    static std::vector<CameraEvent> events;
    return events;
}

void EnsureCameraTestClasses()
{
    static const bool registered = [] {
        // Links the classes that store their own hooks before the registry is built.
        (void)GetRenderManager();
        (void)GetScene();
        StartObjectModelForTests(&InitializeAllClasses);
        return gTestCameraHooked;
    }();
    (void)registered;
}

TestCamera* CreateTestCamera(const char* label, float depth, bool hasTargetTexture)
{
    auto* camera = static_cast<TestCamera*>(CreateObjectOfClass(TestCamera::kClassID, 0, nullptr,
                                                                ObjectCreationMode::Registered));
    // The camera is not added to the render manager here; that is left to the caller.
    camera->label = label;
    camera->depth = depth;
    camera->hasTargetTexture = hasTargetTexture;
    return camera;
}

TestCamera::~TestCamera()
{
    // The manager may already be gone, as when a test destroys it first.
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveCamera(this);
}

void TestCamera::Cull(bool force)
{
    // Logged before the hook, which may destroy the camera and its label.
    CameraEvents().push_back(CameraEvent{label, "cull", force ? 1 : 0});
    // A copy: the hook may destroy this camera, and with it the member.
    std::function<void(TestCamera&)> hook = onCull;
    if (hook)
        hook(*this);
}

void TestCamera::Render(int flags, Shader* replacementShader, const std::string& replacementTag)
{
    // A render with a replacement shader or tag fails the running test.
    EXPECT_EQ(replacementShader, nullptr);
    EXPECT_EQ(replacementTag, "");
    CameraEvents().push_back(CameraEvent{label, "render", flags});
}
