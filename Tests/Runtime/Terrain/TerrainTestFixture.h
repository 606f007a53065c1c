#pragma once
// Terrain data objects made through the class registry, game objects that record every
// "OnTerrainChanged" they receive, and the errors logged during a test.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Terrain/TerrainData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Records (game object instance ID, flags) into one list shared by all recorders, then runs
// its reaction, if any.
class TerrainChangeRecorder : public Component
{
    DECLARE_OBJECT_CLASS(TerrainChangeRecorder, Component, 263)

public:
    TerrainChangeRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    static std::vector<std::pair<int, int>>& Log();

    void OnTerrainChanged(int flags);

    std::function<void(int flags)> reaction;
};

class TerrainTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroyed by TearDown unless the test destroyed it first.
    TerrainData* MakeTerrainData();
    GameObject* MakeUser(const char* name);
    TerrainChangeRecorder* RecorderOf(GameObject* gameObject);
    static std::vector<std::string>& Errors();

    std::vector<int> m_Objects;
};
