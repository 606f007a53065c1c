#pragma once
// A level with a Scene for the renderer and culling tests: game objects with a box
// renderer and a visibility recorder, cameras as world-to-clip matrices looking down -z
// of their rotation, and the log's messages.

#include "Runtime/RenderRegistry/Culler.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class GameObject;
struct Quaternionf;

class RendererSceneTest : public ::testing::Test
{
public:
    // The log's messages since the test began.
    static std::vector<std::string>& Messages();

protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object at the position with a box renderer (half size 0.5) and a
    // visibility recorder.
    TestBoxRenderer* MakeBox(const char* name, const Vector3f& position, int layer = 0);
    // A perspective camera (60 degrees, square, near 0.3, far 1000) at the position.
    static Matrix4x4f CameraMatrix(const Vector3f& position, const Quaternionf& rotation, float farPlane = 1000.0f);
    // Empties the list and culls every layer with no per-layer distances.
    static void Cull(Culler& culler, VisibleList& list, const Matrix4x4f& worldToClip, std::uint32_t mask = ~0u);

    Scene* m_Scene = nullptr;
    std::vector<std::int32_t> m_Objects;
};

// The names of the renderers' game objects, in list order.
std::vector<std::string> NamesOf(const VisibleList& list);
