/*
 * Holds the pause flag and the target frame rate as plain globals, and carries a pause change to
 * audio, time, cursor and scripts. The flag can also be set alone, which skips those effects and
 * the message.
 */
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/ScreenManager.h"

namespace
{
bool gPlayerPaused = false;
int gTargetFrameRate = -1;
} // namespace

bool IsPlayerPaused()
{
    return gPlayerPaused;
}

void SetPlayerPause(bool pause)
{
    // Repeating the current state must not send scripts a second message.
    if (gPlayerPaused == pause)
        return;
    if (AudioManager* audio = GetAudioManager())
        audio->SetPause(pause);
    if (TimeManager* time = GetTimeManager())
        time->SetPause(pause);
    if (pause)
    {
        // Only pausing gives the cursor back; resuming does not lock it again here.
        ScreenManager& screen = GetScreenManager();
        screen.SetMouseInside(false);
        screen.ShowCursor(screen.IsCursorRequestedVisible());
        screen.SetWindowFocused(false);
        screen.LockCursor(false);
    }
    else
    {
        ClearDirectInputState();
    }
    // Stored before the message goes out, so a script handler that asks for the pause state sees
    // the new one.
    gPlayerPaused = pause;
    MessageData data = MessageData::Of(pause, "bool");
    SendMessageToAllGameObjects(kApplicationPause, data);
}

void SetPlayerPausedFlag(bool paused)
{
    gPlayerPaused = paused;
}

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int rate)
{
    gTargetFrameRate = rate;
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetRunInBackground();
}
