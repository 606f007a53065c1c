#pragma once
// Seven named graphics quality levels and the one in use. The level comes from the
// player's preferences, its texture settings apply at once and after every scene load,
// and rendering, shadows, skinning and the graphics device read its values.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>

// One quality level.
struct QualitySetting
{
    DECLARE_SERIALIZE(QualitySetting)

    // Lights drawn per pixel.
    int pixelLightCount = 0;
    // 0 none, 1 hard only, 2 all.
    int shadows = 0;
    // For lights whose own resolution is -1.
    int shadowResolution = 0;
    int shadowCascades = 1;
    float shadowDistance = 30.0f;
    // Bones per vertex in skinning: 1, 2 or 4.
    int blendWeights = 1;
    // The master texture limit.
    int textureQuality = 0;
    // The anisotropic filtering mode.
    int anisotropicTextures = 0;
    // The multisample count of the graphics device.
    int antiAliasing = 0;
    bool syncToVBL = false;
    bool softVegetation = false;
};

template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    // A flag the stored trees carry on these fields; the player reads none of them.
    const std::uint32_t kSettingField = 0x800;
    transfer.Transfer(pixelLightCount, "pixelLightCount", kSettingField);
    transfer.Transfer(shadows, "shadows", kSettingField);
    transfer.Transfer(shadowResolution, "shadowResolution", kSettingField);
    transfer.Transfer(shadowCascades, "shadowCascades", kSettingField);
    transfer.Transfer(shadowDistance, "shadowDistance", kSettingField);
    transfer.Transfer(blendWeights, "blendWeights", kSettingField);
    transfer.Transfer(textureQuality, "textureQuality", kSettingField);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kSettingField);
    transfer.Transfer(antiAliasing, "antiAliasing", kSettingField);
    transfer.Transfer(softVegetation, "softVegetation", kSettingField);
    transfer.Transfer(syncToVBL, "syncToVBL", kSettingField);
    transfer.Align();
}

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47)
    DECLARE_OBJECT_SERIALIZE()

public:
    enum Level
    {
        kFastest = 0,
        kFast,
        kSimple,
        kGood,
        kBeautiful,
        kFantastic,
        // Read and kept; never the current level.
        kPlexon,
        kLevelCount
    };
    // The highest level that can become current.
    static constexpr int kHighestPlayerLevel = kFantastic;

    QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~QualitySettings() override;

    // The levels' defaults; the current level becomes "Good".
    void Reset() override;
    // Reads the preferred level: LoadQualityLevelFromPrefs.
    void AwakeAfterLoad(AwakeMode mode) override;
    // Clamps every level's values to their ranges and the current level to 0..5.
    void CheckConsistency() override;

    // The preference "QuarnGraphicsQuality" (the current level when absent), clamped to
    // 0..5, becomes current; then its texture settings apply.
    void LoadQualityLevelFromPrefs();
    // Clamps to 0..5. A new level is made current, stored in the preferences and applied;
    // the present one changes nothing.
    void SetQualityLevel(int level, bool applyExpensiveChanges);
    // Applies the current level's texture settings. With expensive changes allowed, a
    // change of multisampling or vertical sync from `previousLevel` (-1 for none) asks
    // the screen manager to set the present mode up again at the end of the frame.
    void ApplySettings(int previousLevel, bool applyExpensiveChanges);

    int GetCurrentIndex() const { return m_EditorQuality; }
    const QualitySetting& GetCurrent() const { return GetLevel(m_EditorQuality); }
    // Indices outside the seven levels are clamped to them.
    const QualitySetting& GetLevel(int level) const;
    QualitySetting& GetLevel(int level);

    // Each sets the current level's value and marks the settings dirty.
    void SetPixelLightCount(int count);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetSoftVegetation(bool enabled);

    int m_DefaultStandaloneQuality;
    int m_DefaultPlexonQuality;

private:
    QualitySetting& CurrentLevel() { return GetLevel(m_EditorQuality); }

    // The current level at run time.
    int m_EditorQuality;
    QualitySetting m_Levels[kLevelCount];
};

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    // A flag the stored trees carry on these fields; the player reads none of them.
    const std::uint32_t kSettingField = 0x800;
    transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality", kSettingField);
    transfer.Transfer(m_DefaultPlexonQuality, "m_DefaultPlexonQuality", kSettingField);
    transfer.Transfer(m_EditorQuality, "m_EditorQuality", kSettingField);
    transfer.Transfer(m_Levels[kFastest], "Fastest", kSettingField);
    transfer.Transfer(m_Levels[kFast], "Fast", kSettingField);
    transfer.Transfer(m_Levels[kSimple], "Simple", kSettingField);
    transfer.Transfer(m_Levels[kGood], "Good", kSettingField);
    transfer.Transfer(m_Levels[kBeautiful], "Beautiful", kSettingField);
    transfer.Transfer(m_Levels[kFantastic], "Fantastic", kSettingField);
    transfer.Transfer(m_Levels[kPlexon], "Plexon", kSettingField | kHideInEditorFieldFlag);
}

// The manager of its slot; null before the quality settings are preloaded.
QualitySettings* GetQualitySettings();
