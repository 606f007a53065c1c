/*
 * Keeps cameras in two depth-sorted lists of instance IDs, one for cameras with a target texture
 * and one for the rest, and renders a list by culling and then drawing each enabled camera. IDs
 * are resolved again at each use, so a list entry may outlive its camera. While a list renders,
 * adds and removes go to pending lists, which are applied once the loop ends. Render callbacks sit
 * in a separate map keyed by queue.
 */
#include "Runtime/RenderRegistry/RenderManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <algorithm>
#include <string>

IMPLEMENT_OBJECT_CLASS(RenderManager)

namespace
{

// A camera is an engine object as well; the lists hold its instance ID.
std::int32_t CameraInstanceID(const RenderManagerCamera* camera)
{
    // The camera interface does not derive from Object, so this is a cross-cast at run time. A
    // null camera, or one that is no Object, gives 0, which callers treat as no camera.
    const Object* object = dynamic_cast<const Object*>(camera);
    return object != nullptr ? object->GetInstanceID() : 0;
}

void Erase(RenderManager::CameraList& list, std::int32_t cameraID)
{
    list.erase(std::remove(list.begin(), list.end(), cameraID), list.end());
}
} // namespace

RenderManagerCamera* ResolveRenderManagerCamera(std::int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return dynamic_cast<RenderManagerCamera*>(DereferencePPtr(instanceID));
}

RenderManager* GetRenderManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kRenderManager);
    if (manager == nullptr || !manager->IsDerivedFrom(RenderManager::kClassID))
        return nullptr;
    return static_cast<RenderManager*>(manager);
}

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

RenderManager::~RenderManager() = default;

void RenderManager::AddCamera(RenderManagerCamera* camera)
{
    const std::int32_t cameraID = CameraInstanceID(camera);
    if (cameraID == 0)
        return;
    // A waiting add leaves any pending remove in place. Removes are applied first, so a camera
    // that is removed and then added again ends up listed at its new depth.
    if (m_Rendering)
    {
        m_PendingAdds.push_back(cameraID);
        return;
    }
    // Erasing the ID everywhere first keeps it listed once, and lets a repeated add move a camera
    // whose depth or target has changed.
    Erase(m_PendingAdds, cameraID);
    Erase(m_PendingRemoves, cameraID);
    Erase(m_OnscreenCameras, cameraID);
    Erase(m_OffscreenCameras, cameraID);
    InsertCamera(cameraID, camera);
}

void RenderManager::InsertCamera(std::int32_t cameraID, RenderManagerCamera* camera)
{
    CameraList& list = camera->HasTargetTexture() ? m_OffscreenCameras : m_OnscreenCameras;
    const float depth = camera->GetDepth();
    // After every camera of equal depth, so that equal depths render in the order added.
    auto position = std::find_if(list.begin(), list.end(), [depth](std::int32_t id) {
        // IDs that no longer resolve are stepped over. With depths 0, 1, 2 listed, a new camera of
        // depth 1 stops at the 2 and goes in just before it, giving 0, 1, 1, 2.
        RenderManagerCamera* other = ResolveRenderManagerCamera(id);
        return other != nullptr && other->GetDepth() > depth;
    });
    list.insert(position, cameraID);
}

void RenderManager::RemoveCamera(RenderManagerCamera* camera)
{
    const std::int32_t cameraID = CameraInstanceID(camera);
    if (cameraID == 0)
        return;
    // Dropping a waiting add makes the later call win: a camera added and then removed during
    // rendering stays out.
    Erase(m_PendingAdds, cameraID);
    Erase(m_PendingRemoves, cameraID);
    if (m_Rendering)
        m_PendingRemoves.push_back(cameraID);
    else
    {
        Erase(m_OnscreenCameras, cameraID);
        Erase(m_OffscreenCameras, cameraID);
    }
    ReplaceLeavingCurrentCamera(cameraID, camera);
}

void RenderManager::ReplaceLeavingCurrentCamera(std::int32_t cameraID, RenderManagerCamera* camera)
{
    if (camera == nullptr || m_CurrentCamera != camera)
        return;
    // While rendering the leaving camera is still listed, and it may be on its way to
    // destruction: it never becomes current again.
    m_CurrentCamera = nullptr;
    for (std::int32_t id : m_OnscreenCameras)
    {
        if (id == cameraID)
            continue;
        m_CurrentCamera = ResolveRenderManagerCamera(id);
        break;
    }
}

void RenderManager::ApplyPendingCameraChanges()
{
    // Swapped out first: the adds below edit the pending lists, and a camera that left
    // and rejoined while rendering (a depth change) must keep its add.
    CameraList removes;
    CameraList adds;
    removes.swap(m_PendingRemoves);
    adds.swap(m_PendingAdds);
    for (std::int32_t cameraID : removes)
    {
        Erase(m_OnscreenCameras, cameraID);
        Erase(m_OffscreenCameras, cameraID);
        ReplaceLeavingCurrentCamera(cameraID, ResolveRenderManagerCamera(cameraID));
    }
    // AddCamera must find m_Rendering false here, otherwise it would only queue the camera again.
    // A camera destroyed while its add waited resolves to null and is skipped.
    for (std::int32_t cameraID : adds)
    {
        if (RenderManagerCamera* camera = ResolveRenderManagerCamera(cameraID))
            AddCamera(camera);
    }
}

void RenderManager::RenderOffscreenCameras()
{
    RenderCameras(m_OffscreenCameras);
}

void RenderManager::RenderOnscreenCameras()
{
    RenderCameras(m_OnscreenCameras);
}

void RenderManager::RenderCameras(const CameraList& cameras)
{
    m_Rendering = true;
    // The list does not change while rendering: every change waits in the pending lists.
    for (std::size_t i = 0; i < cameras.size(); ++i)
    {
        // The ID is copied and resolved twice because Cull can run code that destroys the camera,
        // after which the first pointer must not be used.
        const std::int32_t cameraID = cameras[i];
        m_CurrentCamera = ResolveRenderManagerCamera(cameraID);
        if (m_CurrentCamera == nullptr || !m_CurrentCamera->GetEnabled())
            continue;
        m_CurrentCamera->Cull(false);
        // A pre-cull hook may have disabled the camera, or destroyed it.
        RenderManagerCamera* camera = ResolveRenderManagerCamera(cameraID);
        if (camera != nullptr && camera->GetEnabled())
            camera->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, std::string());
    }
    // Cleared before the pending changes are applied, since AddCamera consults it.
    m_Rendering = false;
    ApplyPendingCameraChanges();
}

void RenderManager::AddRenderCallback(RenderCallback* callback, int queue)
{
    m_RenderCallbacks.insert(std::make_pair(queue, callback));
}

void RenderManager::RemoveRenderCallback(RenderCallback* callback)
{
    // The map is keyed by queue, so finding a callback means walking all entries. Erasing from a
    // multimap invalidates only the erased iterator, and erase returns the next one to continue
    // from.
    for (auto it = m_RenderCallbacks.begin(); it != m_RenderCallbacks.end();)
    {
        if (it->second == callback)
            it = m_RenderCallbacks.erase(it);
        else
            ++it;
    }
}

void RenderManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    for (std::int32_t cameraID : m_OnscreenCameras)
    {
        if (RenderManagerCamera* camera = ResolveRenderManagerCamera(cameraID))
            camera->UpdateImplicitAspect();
    }
}

Rectf RenderManager::GetWindowSize() const
{
    return Rectf{0.0f, 0.0f, m_WindowRect.width, m_WindowRect.height};
}

void RenderManager::SetCurrentViewport(const int viewport[4])
{
    std::copy(viewport, viewport + 4, m_CurrentViewport);
}
