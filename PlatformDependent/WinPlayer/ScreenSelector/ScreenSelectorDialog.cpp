/*
 * Decides at start-up whether the configuration dialog appears, and gathers what it needs when it
 * does. ShowScreenSelectorDialog reads the player settings, then either stores their defaults as
 * preferences or fills a ScreenSelectorDialogData and hands it to the registered runner. The
 * toolkit must therefore call SetScreenSelectorToolkit first; its two function pointers are the
 * state kept here.
 */
#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorDialog.h"

#include "PlatformDependent/WinPlayer/AppDataPath.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

namespace
{
ScreenSelectorRunner gRunner = nullptr;
ModifierKeysQuery gModifiers = nullptr;

constexpr size_t kTitleLimit = 1000;

ScreenSelectorDefaults ReadDefaults(const PlayerSettings& settings)
{
    ScreenSelectorDefaults defaults;
    defaults.width = settings.defaultScreenWidth;
    defaults.height = settings.defaultScreenHeight;
    defaults.fullScreen = settings.defaultIsFullScreen;
    const QualitySettings* quality = GetQualitySettings();
    // Without quality settings the level falls back to 0, the first quality name.
    defaults.qualityLevel = quality != nullptr ? quality->m_DefaultStandaloneQuality : 0;
    return defaults;
}
} // namespace

void SetScreenSelectorToolkit(ScreenSelectorRunner runner, ModifierKeysQuery modifiers)
{
    gRunner = runner;
    gModifiers = modifiers;
}

bool ShouldShowScreenSelector(int displayResolutionDialog, bool modifierHeld)
{
    if (displayResolutionDialog == PlayerSettings::kResolutionDialogEnabled)
        return true;
    return displayResolutionDialog == PlayerSettings::kResolutionDialogHiddenByDefault && modifierHeld;
}

bool ShowScreenSelectorDialog(bool canShow)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return true;
    const ScreenSelectorDefaults defaults = ReadDefaults(*settings);
    // The keys are read only when they matter.
    const bool shown = canShow && (settings->displayResolutionDialog == PlayerSettings::kResolutionDialogEnabled ||
                                   ShouldShowScreenSelector(settings->displayResolutionDialog,
                                                            gModifiers != nullptr && gModifiers()));
    if (!shown)
    {
        // Overwrites the stored size, quality and full-screen flag, so a choice from an earlier
        // run does not survive a start without the dialog.
        StoreScreenSelectorDefaults(defaults);
        return true;
    }

    if (InputManager* input = GetInputManager())
        LoadInputPreferences(*input);
    ScreenSelectorDialogData data;
    data.defaults = defaults;
    ScreenManagerWin& screen = GetScreenManagerWin();
    // Kept in the screen's order, because choice.resolutionIndex below is an index into this list.
    for (const ScreenResolution& resolution : screen.GetResolutions(0))
        data.resolutions.push_back(ScreenSelectorResolution{resolution.width, resolution.height});
    data.choice = ReadScreenSelectorChoice(defaults, [&screen](int width, int height, bool fullScreen) {
        return screen.FindClosestResolution(width, height, fullScreen);
    });
    data.bannerPath = JoinPaths(GetAppDataPath(), "ScreenSelector.bmp");
    // The cut comes after joining, so a product name of 1000 bytes or more loses the suffix
    // entirely.
    data.title = (settings->productName + " Configuration").substr(0, kTitleLimit);
    if (gRunner == nullptr)
    {
        PrintConsole("The configuration dialog is not available in this build; starting with the stored settings\n");
        return true;
    }
    // kScreenSelectorNotCreated also counts as going on; only Quit stops the start.
    return gRunner(data) != kScreenSelectorQuit;
}
