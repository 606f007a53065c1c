/*
 * Lets a test steer the player through serialized fields and read the result from its log. A
 * static initializer registers the class, and InitializeClass routes two messages to static
 * handlers. Update counts and logs frames and hands over to RunAction at the chosen count, while
 * OnApplicationQuit can take a quit back by clearing the flag that kRequestQuit sets.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestProbe.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>

IMPLEMENT_OBJECT_CLASS(PlayerTestProbe)
IMPLEMENT_OBJECT_SERIALIZE(PlayerTestProbe)

namespace
{
// The lambda runs during static initialization; the bool exists only to give it something to
// initialize.
const bool gPlayerTestProbeHooked = [] {
    RegisterClassCallbacks(PlayerTestProbe::kClassID, &PlayerTestProbe::RegisterClass,
                           &PlayerTestProbe::InitializeClass, nullptr);
    return true;
}();
} // namespace

// Calling this refers to this object file, so a linker taking it from a static library keeps it
// and its initializer.
void LinkPlayerTestProbe()
{
    (void)gPlayerTestProbeHooked;
}

PlayerTestProbe::PlayerTestProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

PlayerTestProbe::~PlayerTestProbe() = default;

void PlayerTestProbe::InitializeClass()
{
    RegisterMessageCallback(kClassID, kLevelWasLoaded, &PlayerTestProbe::OnLevelWasLoaded, "int");
    RegisterMessageCallback(kClassID, kApplicationQuit, &PlayerTestProbe::OnApplicationQuit, nullptr);
}

void PlayerTestProbe::Update()
{
    // Counted first, so the first update is frame 1 and an action frame of 0 never matches.
    ++m_FrameCount;
    if (!m_Label.empty())
        PrintConsole("probe %s frame %d level %d\n", m_Label.c_str(), m_FrameCount, GetLoadedLevelIndex());
    // Done before the action, so a probe that loads a level in frame 1 is already marked to
    // survive it.
    if (m_FrameCount == 1 && m_KeepOnLoad)
        DontDestroyOnLoad(GetGameObject());
    if (m_FrameCount == m_ActionFrame)
        RunAction();
}

void PlayerTestProbe::RunAction()
{
    switch (m_Action)
    {
    case kLoadLevelByIndex:
        LoadLevelByIndex(m_LevelIndex, false);
        break;
    case kLoadLevelByName:
        LoadLevelByName(m_LevelName, false);
        break;
    case kLoadLevelAsyncByName:
        // Nothing here follows the load, so the returned reference is given back at once.
        if (AsyncOperation* operation = LoadLevelAsyncByName(m_LevelName, false))
            operation->Release();
        break;
    case kLoadLevelAdditiveByName:
        LoadLevelByName(m_LevelName, true);
        break;
    case kRequestQuit:
        if (InputManager* input = GetInputManager())
            input->m_QuitRequested = true;
        break;
    case kCrash:
    {
        // Not null, so that the undefined-behaviour checks let the store through to the fault.
        volatile std::uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
        break;
    }
    // m_Action is a plain int from the data, so kNoAction and unknown numbers both end here.
    default:
        break;
    }
}

void PlayerTestProbe::OnLevelWasLoaded(Object* receiver, int, MessageData& data)
{
    PlayerTestProbe& probe = static_cast<PlayerTestProbe&>(*receiver);
    PrintConsole("probe %s OnLevelWasLoaded %d\n", probe.m_Label.c_str(), static_cast<int>(data.data));
}

void PlayerTestProbe::OnApplicationQuit(Object* receiver, int, MessageData&)
{
    PlayerTestProbe& probe = static_cast<PlayerTestProbe&>(*receiver);
    PrintConsole("probe %s OnApplicationQuit\n", probe.m_Label.c_str());
    // With a count of 2, the first two quit messages are cancelled and the third goes through.
    if (probe.m_CancelQuits > 0)
    {
        --probe.m_CancelQuits;
        if (InputManager* input = GetInputManager())
            input->m_QuitRequested = false;
        PrintConsole("probe %s cancelled the quit\n", probe.m_Label.c_str());
    }
}
