/*
 * Registers this engine library's classes, tying each class ID to the static RegisterClass
 * function of the same class. The ID and the function in a call must name the same class, or the
 * ID would lead to another class's registration. The two remaining callbacks are null for every
 * class here.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/TextAsset.h"

ENGINE_LIBRARY_CLASSES(MiscServices)
{
    RegisterClassCallbacks(TextAsset::kClassID, &TextAsset::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ResourceManager::kClassID, &ResourceManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(PlayerSettings::kClassID, &PlayerSettings::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(AssetBundle::kClassID, &AssetBundle::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(PreloadData::kClassID, &PreloadData::RegisterClass, nullptr, nullptr);
}
