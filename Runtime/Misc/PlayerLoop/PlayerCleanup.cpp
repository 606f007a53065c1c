/*
 * Ends the player in two stages: an announcement that scripts can veto, then a teardown ordered by
 * what each step still uses. The input manager's m_QuitRequested carries the answer: it is set
 * before the message goes out and read back afterwards. A veto stops the second stage unless it is
 * forced. The persistent manager goes last, since CleanupEngine still detaches the managers from
 * their files through it.
 */
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupPhases.h"

bool NotifyApplicationQuit()
{
    if (GetManagerFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;
    InputManager* input = GetInputManager();
    if (input != nullptr)
        input->m_QuitRequested = true;
    BaseVideoTexture::StopAllVideoTextures();
    MessageData data;
    SendMessageToAllGameObjects(kApplicationQuit, data);
    // Read again: a script may have destroyed the manager meanwhile.
    input = GetInputManager();
    // With no input manager left there is no flag to have been cleared, so the quit stands.
    const bool quitting = input == nullptr || input->m_QuitRequested;
    if (quitting)
    {
        if (NetworkManager* network = GetNetworkManager())
            network->ShutdownOnQuit();
        ScreenManager& screen = GetScreenManager();
        screen.ShowCursor(true);
        screen.SetMouseInside(false);
        screen.ShowCursor(screen.IsCursorRequestedVisible());
        screen.LockCursor(false);
        screen.SetWindowFocused(false);
        screen.LockCursor(false);
    }
    // The master-server client forgets its registration and settings even when a script
    // cancelled the quit.
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->ShutdownOnQuit();
    return quitting;
}

bool PlayerCleanup(bool cleanupEngine, bool force)
{
    MarkStartupPhase("cleanup");
    SetPlayerPausedFlag(true);
    // The call stands first in the condition, so scripts get the message even when force is set;
    // force just overrides their veto.
    if (!NotifyApplicationQuit() && !force)
    {
        SetPlayerPausedFlag(false);
        return false;
    }
    // The loading thread has to be stopped before CleanupEngine destroys the live objects it could
    // otherwise still be adding to.
    GetPreloadManager().Stop();
    // Running downloads end now, whatever their servers do, so no worker outlives the player.
    ShutdownDownloads();
    SavePlayerPrefs();
    PrintConsole("Cleanup player\n");
    if (cleanupEngine)
    {
        CleanupEngine();
        StopManagedRuntime();
    }
    ShutdownDirectInput();
    PersistentManager* persistentManager = GetPersistentManager();
    // The global pointer is cleared before the delete, so code that asks for the manager during
    // its destruction does not get a half-destroyed object.
    SetPersistentManager(nullptr);
    delete persistentManager;
    return true;
}
