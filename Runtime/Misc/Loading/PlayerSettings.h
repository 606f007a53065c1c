#pragma once
// The game's identity and its start-up display choices: company and product name (the
// preferences' store and the window title), the default screen mode, when to show the
// start-up configuration dialog, running in the background, and which aspect ratios the
// resolution list offers. The first manager read from "mainData".

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <string>

// Which screen aspect ratios (width over height) the resolution list offers.
struct AspectRatios
{
    DECLARE_SERIALIZE(AspectRatios)

    bool aspect4by3 = true;
    bool aspect5by4 = true;
    bool aspect16by10 = true;
    bool aspect16by9 = true;
    // Every ratio that matches none of the four.
    bool others = true;
};

template <class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(aspect4by3, "4:3");
    transfer.Transfer(aspect5by4, "5:4");
    transfer.Transfer(aspect16by10, "16:10");
    transfer.Transfer(aspect16by9, "16:9");
    transfer.Transfer(others, "Others");
    transfer.Align();
}

class PlayerSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129)
    DECLARE_OBJECT_SERIALIZE()

public:
    enum ResolutionDialogSetting
    {
        kResolutionDialogDisabled = 0,
        kResolutionDialogEnabled = 1,
        // Only while Shift, Ctrl or Alt is held at start.
        kResolutionDialogHiddenByDefault = 2,
    };

    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PlayerSettings() override;

    // Both fill in empty names: see ApplyNameDefaults.
    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;

    // An empty company becomes "YourCompanyName"; an empty product, or "QuarnPlayer",
    // becomes the data folder's own name.
    void ApplyNameDefaults();

    // Whether the resolution list may offer a screen of that size.
    bool IsAspectRatioSupported(int width, int height) const;

    bool GetRunInBackground() const { return runInBackground; }
    // Marks the settings dirty.
    void SetRunInBackground(bool run);

    std::string companyName;
    std::string productName;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int defaultWebScreenWidth = 600;
    int defaultWebScreenHeight = 450;
    int displayResolutionDialog = kResolutionDialogEnabled;
    bool defaultIsFullScreen = false;
    bool useAlphaInDashboard = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    AspectRatios m_SupportedAspectRatios;
    int firstStreamedLevelWithResources = 0;
    int quarnRebuildLibraryVersion = 0;
    int quarnForwardCompatibleVersion = 25;
    int quarnStandardAssetsVersion = 0;

    // Not stored: the page address and source value a web player would have; empty here.
    std::string absoluteURL;
    std::string srcValue;
};

template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    // A flag the stored trees carry on these fields; the player reads none of them.
    const std::uint32_t kSettingField = 0x800;
    transfer.Transfer(companyName, "companyName", kSettingField);
    transfer.Align();
    transfer.Transfer(productName, "productName", kSettingField);
    transfer.Align();
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth", kSettingField);
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight", kSettingField);
    transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth", kSettingField);
    transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight", kSettingField);
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(useAlphaInDashboard, "useAlphaInDashboard");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Align();
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(firstStreamedLevelWithResources, "firstStreamedLevelWithResources");
    transfer.Transfer(quarnRebuildLibraryVersion, "quarnRebuildLibraryVersion", kHideInEditorFieldFlag);
    transfer.Transfer(quarnForwardCompatibleVersion, "quarnForwardCompatibleVersion", kHideInEditorFieldFlag);
    transfer.Transfer(quarnStandardAssetsVersion, "quarnStandardAssetsVersion", kHideInEditorFieldFlag);
}

// The manager of its slot; null before the player settings are preloaded.
PlayerSettings* GetPlayerSettings();
