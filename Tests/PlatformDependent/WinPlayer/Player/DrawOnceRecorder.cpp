/*
 * Samples the number of live draw-once renderers at two points of a frame and prints the totals
 * when the player quits. With the environment variable set, the first camera cull schedules the
 * recorder's creation. Once the recorder is added to its manager, two delayed callbacks do the
 * sampling, each scheduling itself again to keep going. Their results gather in the recorder's
 * fields, which the quit handler reads.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/DrawOnceRecorder.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_OBJECT_CLASS(DrawOnceRecorder)
IMPLEMENT_OBJECT_SERIALIZE(DrawOnceRecorder)

namespace
{
// The class callbacks are registered as a side effect of initialising this constant.
const bool gDrawOnceRecorderHooked = [] {
    RegisterClassCallbacks(DrawOnceRecorder::kClassID, &DrawOnceRecorder::RegisterClass,
                           &DrawOnceRecorder::InitializeClass, nullptr);
    return true;
}();

// Whether the recorder of this run was made.
bool gRecorderMade = false;

// After the scripts' "Update" (and again after "LateUpdate"), and at a frame's start.
constexpr int kAfterUpdateModes = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;
constexpr int kFrameStartModes = DelayedCallManager::kRunStartupFrame | DelayedCallManager::kWaitForNextFrame;

void Schedule(DelayedCallManager::Callback* callback, Object& object, int modes)
{
    // Without a manager nothing is scheduled, so a counter that was renewing itself stops there.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Schedule(callback, object.GetInstanceID(), 0.0f, nullptr, 0.0f, nullptr, modes);
}
} // namespace

// A linker may drop an object file of a static library that nothing refers to, and its
// registration with it.
void LinkDrawOnceRecorder()
{
    (void)gDrawOnceRecorderHooked;
}

DrawOnceRecorder::DrawOnceRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

DrawOnceRecorder::~DrawOnceRecorder() = default;

void DrawOnceRecorder::InitializeClass()
{
    RegisterMessageCallback(kClassID, kApplicationQuit, &DrawOnceRecorder::OnApplicationQuit, nullptr);
    // Every game draws through a camera: the first cull of one makes the recorder.
    if (std::getenv(kDrawOnceRecorderVariable) != nullptr)
        RegisterMessageCallback(Camera::kClassID, kPreCull, &DrawOnceRecorder::OnCameraCull, nullptr);
}

void DrawOnceRecorder::OnCameraCull(Object* receiver, int, MessageData&)
{
    if (gRecorderMade)
        return;
    // Set before the creation runs, so further culls in the meantime schedule no second recorder.
    gRecorderMade = true;
    // Made at the next frame's start, not while a camera renders.
    Schedule(&MakeRecorder, *receiver, kFrameStartModes);
}

void DrawOnceRecorder::MakeRecorder(Object*, void*)
{
    GameObject& gameObject = CreateGameObject("Draw-Once Recorder", "Transform", "DrawOnceRecorder", nullptr);
    DontDestroyOnLoad(&gameObject);
}

void DrawOnceRecorder::AddToManager()
{
    Behaviour::AddToManager();
    Schedule(&CountQueued, *this, kAfterUpdateModes);
    Schedule(&CountLeft, *this, kFrameStartModes);
}

void DrawOnceRecorder::RemoveFromManager()
{
    // Each counter keeps a call pending for itself, so both must be cancelled or they would go on
    // after removal.
    if (DelayedCallManager* calls = GetDelayedCallManager())
    {
        calls->CancelScheduled(GetInstanceID(), &CountQueued);
        calls->CancelScheduled(GetInstanceID(), &CountLeft);
    }
    Behaviour::RemoveFromManager();
}

void DrawOnceRecorder::CountQueued(Object* object, void*)
{
    auto& recorder = static_cast<DrawOnceRecorder&>(*object);
    // Keeping the maximum makes repeated samples in a frame harmless: counts of 4, 6 and 5 leave
    // 6.
    recorder.m_MostQueued = std::max(recorder.m_MostQueued, DrawOnceRenderer::GetLiveCount());
    Schedule(&CountQueued, recorder, kAfterUpdateModes);
}

void DrawOnceRecorder::CountLeft(Object* object, void*)
{
    auto& recorder = static_cast<DrawOnceRecorder&>(*object);
    const int alive = DrawOnceRenderer::GetLiveCount();
    if (alive != 0)
    {
        // Counts frames, not renderers: two frames that leave 3 each add 2, not 6.
        ++recorder.m_FramesLeavingAny;
        PrintConsole("draw-once recorder: %d alive after frame %d\n", alive, recorder.m_Frames);
    }
    // Raised after the message above, so the first sample reports frame 0.
    ++recorder.m_Frames;
    Schedule(&CountLeft, recorder, kFrameStartModes);
}

void DrawOnceRecorder::OnApplicationQuit(Object* receiver, int, MessageData&)
{
    const auto& recorder = static_cast<DrawOnceRecorder&>(*receiver);
    PrintConsole("draw-once recorder: %d frames, at most %d queued, %d left alive\n", recorder.m_Frames,
                 recorder.m_MostQueued, recorder.m_FramesLeavingAny);
}
