/*
 * Holds a table of quality levels and the index of the current one, and passes the current level's
 * texture values on to Texture. After loading, the index comes from the stored preference; later
 * switches go through SetQualityLevel, which saves the choice before applying it. A switch asks
 * for a new screen setup only if the caller allows it and multisampling or vertical sync differ.
 * The single-value setters edit the current level's table entry in place.
 */
#include "Runtime/Misc/Loading/QualitySettings.h"

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(QualitySettings)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

namespace
{

const char* const kQualityPreference = "QuarnGraphicsQuality";

// pixelLightCount, shadows, shadowResolution, shadowCascades, shadowDistance, blendWeights,
// textureQuality, anisotropicTextures, antiAliasing, syncToVBL, softVegetation.
const QualitySetting kDefaultLevels[QualitySettings::kLevelCount] = {
    {0, 0, 0, 1, 30.0f, 1, 1, 0, 0, false, false},
    {0, 0, 0, 1, 30.0f, 2, 0, 0, 0, false, false},
    {1, 1, 0, 1, 30.0f, 2, 0, 1, 0, false, false},
    {2, 2, 1, 2, 100.0f, 2, 0, 1, 0, false, true},
    {3, 2, 2, 2, 150.0f, 4, 0, 2, 2, false, true},
    {4, 2, 2, 4, 300.0f, 4, 0, 2, 2, false, true},
    {2, 1, 1, 1, 150.0f, 2, 0, 1, 2, false, true},
};

// Stops at kFantastic rather than at the end of the table, so 6, though a valid row, becomes 5.
int ClampPlayerLevel(int level)
{
    return std::clamp(level, 0, static_cast<int>(QualitySettings::kHighestPlayerLevel));
}

void ApplyTextureSettings(const QualitySetting& level)
{
    Texture::SetAnisotropicFilteringMode(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality);
}
} // namespace

QualitySettings::QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    // The level indices have no initializers of their own; this call gives them their first
    // values.
    Reset();
}

QualitySettings::~QualitySettings() = default;

void QualitySettings::Reset()
{
    Super::Reset();
    m_DefaultStandaloneQuality = kGood;
    m_DefaultPlexonQuality = kGood;
    m_EditorQuality = kGood;
    std::copy(std::begin(kDefaultLevels), std::end(kDefaultLevels), std::begin(m_Levels));
}

void QualitySettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Runs after the base class has finished, and replaces the level read from data with the
    // player's preferred one.
    LoadQualityLevelFromPrefs();
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    for (QualitySetting& level : m_Levels)
    {
        level.pixelLightCount = std::max(level.pixelLightCount, 0);
        level.shadows = std::clamp(level.shadows, 0, 2);
        level.shadowResolution = std::clamp(level.shadowResolution, 0, 2);
        level.shadowCascades = std::clamp(level.shadowCascades, 1, 4);
        // Skinning blends 1, 2 or 4 bones.
        level.blendWeights = std::clamp(level.blendWeights, 1, 4);
        // A 3 passes the clamp above, so it is lowered here; 7 has already become 4, and 0 has
        // become 1.
        if (level.blendWeights == 3)
            level.blendWeights = 2;
        level.textureQuality = std::clamp(level.textureQuality, 0, 3);
        level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 3);
    }
    m_EditorQuality = ClampPlayerLevel(m_EditorQuality);
}

void QualitySettings::LoadQualityLevelFromPrefs()
{
    // Stored data may name any level: clamp before it indexes the levels.
    const int current = ClampPlayerLevel(m_EditorQuality);
    // The preference is clamped as well, since it may hold any number: 9 becomes 5 and -1 becomes
    // 0.
    m_EditorQuality = ClampPlayerLevel(PlayerPrefsRegistry::GetInt(kQualityPreference, current));
    ApplyTextureSettings(GetCurrent());
}

void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges)
{
    level = ClampPlayerLevel(level);
    // Compared after clamping, so asking for 8 while at 5 neither writes the preference nor marks
    // the settings dirty.
    if (level == m_EditorQuality)
        return;
    SetDirty();
    const int previous = m_EditorQuality;
    m_EditorQuality = level;
    PlayerPrefsRegistry::SetInt(kQualityPreference, level);
    // The new index must be in place by now, because ApplySettings reads the current level through
    // it and knows the old one only from the argument.
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int previousLevel, bool applyExpensiveChanges)
{
    ApplyTextureSettings(GetCurrent());
    // The range check has to come before GetLevel, which would clamp -1 to level 0 and compare
    // against a level that was never in use.
    if (!applyExpensiveChanges || previousLevel < 0 || previousLevel >= kLevelCount)
        return;
    const QualitySetting& previous = GetLevel(previousLevel);
    const QualitySetting& current = GetCurrent();
    // With the default table, going from Good to Beautiful changes antiAliasing from 0 to 2 and
    // continues; Beautiful to Fantastic keeps 2 with sync off, and stops here.
    if (previous.antiAliasing == current.antiAliasing && previous.syncToVBL == current.syncToVBL)
        return;
    // The device is set up again for the present mode with the new multisampling and
    // vertical sync when the request is applied at the end of the frame.
    ScreenManager& screen = GetScreenManager();
    screen.RequestResolution(screen.GetWidth(), screen.GetHeight(), screen.IsFullScreen(), screen.GetRefreshRate());
}

const QualitySetting& QualitySettings::GetLevel(int level) const
{
    return m_Levels[std::clamp(level, 0, kLevelCount - 1)];
}

QualitySetting& QualitySettings::GetLevel(int level)
{
    return m_Levels[std::clamp(level, 0, kLevelCount - 1)];
}

void QualitySettings::SetPixelLightCount(int count)
{
    // The value is written into the level's own row, so it stays behind when another level is
    // chosen and is found again on return.
    CurrentLevel().pixelLightCount = count;
    SetDirty();
}

void QualitySettings::SetShadowCascades(int cascades)
{
    CurrentLevel().shadowCascades = cascades;
    SetDirty();
}

void QualitySettings::SetShadowDistance(float distance)
{
    CurrentLevel().shadowDistance = distance;
    SetDirty();
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    CurrentLevel().softVegetation = enabled;
    SetDirty();
}

QualitySettings* GetQualitySettings()
{
    // The cast is unchecked: the slot must hold a QualitySettings or null.
    return static_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings));
}
