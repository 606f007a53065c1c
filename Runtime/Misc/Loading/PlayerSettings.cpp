/*
 * Keeps the player's names usable and answers which screen shapes are allowed. Construction,
 * loading and the consistency check all end in the same name defaulting, so blank names are
 * replaced at each of these points. During static initialization the preferences code receives a
 * function that looks the settings up at each call, so it sees the names as they are then.
 */
#include "Runtime/Misc/Loading/PlayerSettings.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/PathUtility.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(PlayerSettings)
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

namespace
{
// The preferences live under the names of the player settings, once there are any.
bool PlayerSettingsNames(std::string& companyName, std::string& productName)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    companyName = settings->companyName;
    productName = settings->productName;
    return true;
}

// The constant exists for its initializer's side effect. The callback may run before the settings
// exist; it then returns false and leaves both strings untouched.
const bool gPlayerPrefsNamed = [] {
    SetPlayerPrefsNamesFunction(PlayerSettingsNames);
    return true;
}();

const char* const kDefaultCompanyName = "YourCompanyName";
// The product name of data that never had one of its own.
const char* const kUnnamedProduct = "QuarnPlayer";

struct KnownAspectRatio
{
    float ratio;
    bool AspectRatios::*enabled;
};

// In the order they are tried.
const KnownAspectRatio kKnownAspectRatios[] = {
    {4.0f / 3.0f, &AspectRatios::aspect4by3},
    {5.0f / 4.0f, &AspectRatios::aspect5by4},
    {16.0f / 10.0f, &AspectRatios::aspect16by10},
    {16.0f / 9.0f, &AspectRatios::aspect16by9},
};
// Wide enough for neighbours to overlap: 1290x1000 gives 1.29, within 0.05 of both 4:3 (1.333) and
// 5:4 (1.25).
constexpr float kAspectRatioTolerance = 0.05f;
} // namespace

PlayerSettings::PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    ApplyNameDefaults();
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading can overwrite the constructor's defaults with blank names, so they are filled in
    // again.
    ApplyNameDefaults();
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    ApplyNameDefaults();
}

void PlayerSettings::ApplyNameDefaults()
{
    if (companyName.empty())
        companyName = kDefaultCompanyName;
    if (productName.empty() || productName == kUnnamedProduct)
        productName = GetFileNamePart(GetBaseFolder());
}

bool PlayerSettings::IsAspectRatioSupported(int width, int height) const
{
    // Also keeps a zero height out of the division below.
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.others;

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    bool matchedAny = false;
    for (const KnownAspectRatio& known : kKnownAspectRatios)
    {
        if (std::fabs(aspect - known.ratio) >= kAspectRatioTolerance)
            continue;
        if (m_SupportedAspectRatios.*known.enabled)
            return true;
        // A disabled match does not end the search, since an overlapping ratio may be enabled:
        // 1.29 with 4:3 off and 5:4 on is still accepted.
        matchedAny = true;
    }
    return matchedAny ? false : m_SupportedAspectRatios.others;
}

void PlayerSettings::SetRunInBackground(bool run)
{
    runInBackground = run;
    SetDirty();
}

PlayerSettings* GetPlayerSettings()
{
    return static_cast<PlayerSettings*>(GetManagerFromContext(ManagerContext::kPlayerSettings));
}
