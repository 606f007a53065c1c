/*
 * Registers the loading library's classes with the engine by pairing each class ID with that
 * class's RegisterClass function, leaving the two remaining callback arguments null; no object is
 * created here, and a class that this library should provide needs an entry of its own in the
 * list.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Misc/Loading/ResourceManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"

ENGINE_LIBRARY_CLASSES(Loading)
{
    RegisterClassCallbacks(TextAsset::kClassID, &TextAsset::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ResourceManager::kClassID, &ResourceManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(QualitySettings::kClassID, &QualitySettings::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(PlayerSettings::kClassID, &PlayerSettings::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(AssetBundle::kClassID, &AssetBundle::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(PreloadData::kClassID, &PreloadData::RegisterClass, nullptr, nullptr);
}
