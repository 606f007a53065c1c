#include "Runtime/Misc/PlayerLoop/PlayerLoop.h"

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/CaptureScreenshot/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/WebStream/WebStream.h"
#include "Runtime/Utilities/BlockAllocator.h"

namespace
{
void RunDelayedCalls(int modeMask)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(modeMask);
}

template <class Manager>
void TickBehaviours(Manager* manager)
{
    if (manager != nullptr)
        manager->Update();
}

bool IsDeviceValid()
{
    return IsGfxDeviceCreated() && GetGfxDevice().IsValidState();
}
} // namespace

bool PlayerLoop()
{
    if (const InputManager* input = GetInputManager())
        GetScreenManager().UpdateMousePositionInWindow(input->m_MousePosition.x, input->m_MousePosition.y);
    if (IsGfxDeviceCreated())
        GetGfxDevice().BeginFrame();

    const bool playing = IsWorldPlaying();
    TimeManager* time = GetTimeManager();
    if (time != nullptr)
        time->Update();

    // Downloaded web-data streams mark the entries their decoding threads finished.
    WebStream::UpdateAll();
    GetPreloadManager().StepMainThreadLoading();
    if (playing)
        GetLevelLoadRequest().Process();

    if (RenderBufferManager* renderBuffers = GetRenderBufferManager())
        renderBuffers->GarbageCollect();
    GetTextMeshCache().EvictUnused();

    if (playing)
    {
        if (InputManager* input = GetInputManager())
            input->UpdateAxes();
    }
    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);

    // The fixed-step clock advances whether or not the world plays; the work of a step
    // only runs while it does.
    bool firstFixedStep = true;
    while (time != nullptr && time->AdvanceFixedStep())
    {
        if (!playing)
            continue;
        PhysicsManager* physics = GetPhysicsManager();
        // Interpolated bodies go back to their true poses before scripts read them.
        if (firstFixedStep && physics != nullptr)
            physics->SyncAwakeBodyTransforms();
        firstFixedStep = false;
        if (AudioManager* audio = GetAudioManager())
            audio->FixedUpdate();
        TickBehaviours(GetFixedBehaviourManager());
        TickBehaviours(GetAnimationManager());
        if (physics != nullptr)
            physics->FixedUpdate();
        RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
    }
    if (playing)
    {
        if (PhysicsManager* physics = GetPhysicsManager())
            physics->Update();
    }

    if (GUIManager* gui = GetGUIManager())
        gui->ProcessQueuedEvents();
    // Mouse-over and click messages to the scripts of the collider under the mouse. A game
    // that loaded no assemblies has no script to send them to, nor the class that sends them.
    if (const MonoManager* mono = GetMonoManager(); mono != nullptr && mono->HasLoadedScriptImages())
        CallStaticScriptMethod("SendMouseEvents", "DoSendMouseEvents", nullptr);

    TickBehaviours(GetBehaviourManager());
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    // Animations pose after the scripts' "Update" and before their "LateUpdate"; the
    // character controllers follow them.
    if (playing)
    {
        TickBehaviours(GetAnimationManager());
        UpdateCharacterControllers();
        // Packets of the frame and the views' state, after the objects moved.
        if (NetworkManager* network = GetNetworkManager())
            network->PollNetwork();
        if (MasterServerInterface* master = GetMasterServerInterface())
            master->PollNetwork();
    }
    TickBehaviours(GetLateBehaviourManager());
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    if (AudioManager* audio = GetAudioManager())
        audio->Update();
    UpdateAllParticleSystems();
    UpdateChangedRenderers();
    // Batch mode skins on the null device too: bounds and vertices follow the bones there.
    if (IsDeviceValid())
        SkinnedMeshRenderer::SkinAllRenderers();
    TickBehaviours(GetUpdateManager());

    if (IsDeviceValid())
        BaseVideoTexture::UpdateAllVideoTextures();
    if (IsDeviceValid())
    {
        if (RenderManager* renderManager = GetRenderManager())
        {
            renderManager->RenderOffscreenCameras();
            renderManager->RenderOnscreenCameras();
        }
        // The scripts' "OnGUI" draws over what the cameras rendered.
        if (GUIManager* gui = GetGUIManager())
            gui->Repaint();
        RunDelayedCalls(DelayedCallManager::kEndOfFrame);
        if (Scene* scene = GetScene())
            scene->ClearDrawOnceRenderers();
    }

    CaptureScreenshot();

    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        device.EndFrame();
        device.PresentFrame();
    }

    GetScreenManager().ApplyPendingResolution();

    if (InputManager* input = GetInputManager())
        input->NextFrame();

    // Records that script finalizers released on their own thread during the frame.
    RunQueuedMainThreadReleases();

    // A killed player loses at most the preference changes of the frame it was in.
    SavePlayerPrefs();

    if (gFrameBlockAllocator.GetBlockCount() >= 1)
        gFrameBlockAllocator.Reset();
    return true;
}
