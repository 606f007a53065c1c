#pragma once
// A behaviour that only test builds of the player know: when the environment asks for it,
// the first camera to cull puts one on a game object of its own, made at the next frame's
// start, that survives level loads.
// Each frame it counts the draw-once renderers alive after the scripts' "Update" (those
// queued in the frame) and at the start of the next frame, before any script runs (those
// the frame left behind, which its end must have deleted), and when the player quits it
// logs "draw-once recorder: <frames> frames, at most <n> queued, <k> left alive", naming
// every frame that left any as "draw-once recorder: <n> alive after frame <f>".

#include "Runtime/Misc/Behaviours/Behaviour.h"

#include <string>

class DrawOnceRecorder : public Behaviour
{
    DECLARE_OBJECT_CLASS(DrawOnceRecorder, Behaviour, 9505)
    DECLARE_OBJECT_SERIALIZE()

public:
    DrawOnceRecorder(BaseAllocator* allocator, ObjectCreationMode mode);
    ~DrawOnceRecorder() override;

    static void InitializeClass();

    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void CountQueued(Object* object, void* userData);
    static void CountLeft(Object* object, void* userData);
    static void OnApplicationQuit(Object* receiver, int messageID, MessageData& data);
    static void OnCameraCull(Object* receiver, int messageID, MessageData& data);
    static void MakeRecorder(Object* object, void* userData);

    int m_Frames = 0;
    int m_MostQueued = 0;
    int m_FramesLeavingAny = 0;
};

template <class TransferFunction>
void DrawOnceRecorder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// Set to any value, the test build of the player records draw-once renderers.
constexpr const char* kDrawOnceRecorderVariable = "QUARN_TEST_DRAW_ONCE_RECORDER";

// Test builds of the player call it so that the recorder's class is linked and registered.
void LinkDrawOnceRecorder();
