#pragma once
// The global manager that knows every camera taking part in rendering and the render
// callbacks. Each frame the player loop renders the cameras with a target texture, then
// the cameras that draw to the screen, each list in ascending depth. Changes to the
// camera lists that arrive while a list is being rendered wait until it is finished.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/RenderRegistry/RenderCallback.h"
#include "Runtime/RenderRegistry/RenderManagerCamera.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <map>
#include <vector>

class RenderManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, 30)

public:
    // Cameras by instance ID, in render order.
    typedef std::vector<std::int32_t> CameraList;
    // Equal queues keep their insertion order.
    typedef std::multimap<int, RenderCallback*> RenderCallbacks;

    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderManager() override;

    // Joins the off-screen list when the camera has a target texture, else the on-screen
    // list, after every camera of equal or lower depth. While rendering, the add waits.
    void AddCamera(RenderManagerCamera* camera);
    // Leaves both lists (while rendering, when the current list is finished). A current
    // camera that leaves is replaced by the first on-screen camera.
    void RemoveCamera(RenderManagerCamera* camera);
    // The removes that waited, in order, then the adds that waited, in order.
    void ApplyPendingCameraChanges();

    void RenderOffscreenCameras();
    void RenderOnscreenCameras();

    void AddRenderCallback(RenderCallback* callback, int queue);
    // Every entry of the callback.
    void RemoveRenderCallback(RenderCallback* callback);
    const RenderCallbacks& GetRenderCallbacks() const { return m_RenderCallbacks; }

    // Set by the screen manager on resolution changes; on-screen cameras refit their aspect.
    void SetWindowRect(const Rectf& rect);
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    // (0, 0, window width, window height).
    Rectf GetWindowSize() const;

    // The camera being rendered or set up; read and written by cameras, render-state
    // save and restore, GUI drawing and scripts.
    RenderManagerCamera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(RenderManagerCamera* camera) { m_CurrentCamera = camera; }

    // The current camera's viewport in window pixels (x, y, width, height).
    const int* GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const int viewport[4]);

    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsRendering() const { return m_Rendering; }

private:
    void RenderCameras(const CameraList& cameras);
    void InsertCamera(std::int32_t cameraID, RenderManagerCamera* camera);
    // When the camera is the current one, the first other on-screen camera (or none)
    // becomes current.
    void ReplaceLeavingCurrentCamera(std::int32_t cameraID, RenderManagerCamera* camera);

    RenderManagerCamera* m_CurrentCamera = nullptr;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_PendingAdds;
    CameraList m_PendingRemoves;
    bool m_Rendering = false;
    Rectf m_WindowRect{0.0f, 0.0f, 128.0f, 128.0f};
    int m_CurrentViewport[4] = {0, 0, 128, 128};
    RenderCallbacks m_RenderCallbacks;
};

// The manager of its slot; null while there is none.
RenderManager* GetRenderManager();

// The camera that an entry of a camera list names, or null when the ID no longer
// resolves to a camera.
RenderManagerCamera* ResolveRenderManagerCamera(std::int32_t instanceID);
