#pragma once
// The start-up configuration dialog: shown before the game window opens when the player
// settings ask for it (always, or only while Shift, Ctrl or Alt is held); otherwise the
// player settings' default mode and quality are stored for the start to apply.

#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorModel.h"

#include <string>
#include <vector>

// What the dialog's window needs to show and store.
struct ScreenSelectorDialogData
{
    std::string title;
    // The banner picture's file; it may be missing or unreadable.
    std::string bannerPath;
    std::vector<ScreenSelectorResolution> resolutions;
    ScreenSelectorChoice choice;
    ScreenSelectorDefaults defaults;
};

enum ScreenSelectorResult
{
    kScreenSelectorNotCreated = 0,
    kScreenSelectorPlay = 1,
    kScreenSelectorQuit = 2,
};

// A toolkit's dialog: runs modally and answers with the command that ended it.
typedef ScreenSelectorResult (*ScreenSelectorRunner)(ScreenSelectorDialogData& data);
// Whether Shift, Ctrl or Alt is held at this moment.
typedef bool (*ModifierKeysQuery)();
// Registered by the toolkit's dialog; without them the dialog cannot be made.
void SetScreenSelectorToolkit(ScreenSelectorRunner runner, ModifierKeysQuery modifiers);

// Whether the dialog shows for the "displayResolutionDialog" setting: 1 always, 2 only
// with a modifier key held, anything else never.
bool ShouldShowScreenSelector(int displayResolutionDialog, bool modifierHeld);

// False when the user chose Quit; true otherwise, also when no dialog could be made.
// Without a display (canShow false) it is never shown.
bool ShowScreenSelectorDialog(bool canShow);
