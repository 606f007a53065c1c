#pragma once
// The layout of the level load benchmark's data folder, shared by its writer and the
// benchmark. The build lists four levels:
//   0 "Start"   "mainData": the global managers and an empty first scene;
//   1 "Big"     "level0": 50 000 game objects with their transforms, in groups of a root
//               and 99 children (100 000 objects); the writer takes another number too;
//   2 "Empty"   "level1": nothing, the scene each measured load starts from;
//   3 "Prefabs" "level2": one game object, with its shared assets
//               "sharedassets3.assets" holding as many game objects and transforms as
//               "Big", which a background load integrates in budgeted slices.
// "sharedassets1.assets" and "sharedassets2.assets" exist and are empty.

namespace level_load_data
{
constexpr int kBigLevelIndex = 1;
constexpr int kEmptyLevelIndex = 2;
constexpr int kPrefabsLevelIndex = 3;
constexpr const char* kBigLevelName = "Big";
constexpr const char* kPrefabsLevelName = "Prefabs";
constexpr const char* const kLevelScenes[] = {"Assets/Scenes/Start.scene", "Assets/Scenes/Big.scene",
                                              "Assets/Scenes/Empty.scene", "Assets/Scenes/Prefabs.scene"};

// The number the build writes.
constexpr int kGameObjects = 50000;
constexpr int kGroupSize = 100;
} // namespace level_load_data
