#pragma once
// Terrain renderer tests: prefabs, a render manager over an 800 x 600 window, and cameras
// placed by position and yaw whose draws are dropped at the end.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/Runtime/Terrain/PrefabFixture.h"

#include <vector>

class RendererCameraTest : public PrefabTest
{
protected:
    void SetUp() override
    {
        PrefabTest::SetUp();
        m_Manager = MakeTestRenderManager(800.0f, 600.0f);
    }

    // After the test's own objects: the prefabs go, then the render manager.
    void TearDown() override
    {
        PrefabTest::TearDown();
        DestroyTestRenderManager(m_Manager);
    }

    // Drops the draws the cameras were given; first in a test's tear-down, while the
    // renderer that made them still stands.
    void DropCameraDraws()
    {
        for (Camera* camera : m_Cameras)
            DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
    }

    // A camera at the position looking along the yaw (degrees about +y; 0 looks along +z,
    // 90 along +x), with a 90 degree field of view from 0.3 to the far plane.
    Camera* MakeRendererCamera(const Vector3f& position, float yaw, float farPlane)
    {
        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        Camera* camera = gameObject.QueryComponent<Camera>();
        camera->SetFieldOfView(90.0f);
        camera->SetNearClipPlane(0.3f);
        camera->SetFarClipPlane(farPlane);
        m_Cameras.push_back(camera);
        Place(camera, position, yaw);
        return camera;
    }

    static void Place(Camera* camera, const Vector3f& position, float yaw)
    {
        Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
        transform->SetPosition(position);
        transform->SetRotation(AxisAngleToQuaternion(Vector3f{0, 1, 0}, yaw * kPI / 180.0f));
        // The test's game objects are not active, so the camera hears of no move by itself.
        camera->ResetWorldToCameraMatrix();
    }

    RenderManager* m_Manager = nullptr;
    std::vector<Camera*> m_Cameras;
};
