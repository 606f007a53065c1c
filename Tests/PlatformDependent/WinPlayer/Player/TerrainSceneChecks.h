#pragma once
// What the terrain end-to-end tests expect of a level worked by the groundskeeper and
// filmed by the glider (Demo/Scripts/Groundskeeper.cs, Glider.cs), computed from the
// level's description alone: the heights from the terrain's formula quantised as the
// heightmap stores them, the Sobel normals' steepness, the trees the description lists and
// scatters, the crater's depth and floor; and, in the glider's screenshot, bare ground in
// its splat layer's colour, grass in the painted stripe only, the planted trees' colours
// near (a mesh) and far (a billboard), and sky above the horizon.

#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"
#include "Tools/DataWriter/Terrain/TreeScatter.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace terrain_scene
{
struct Vec
{
    double x = 0, y = 0, z = 0;
};

struct TreeKind
{
    // The prefab mesh's extent across (x and z, half of it) and its height.
    double halfWidth = 0, height = 0;
    std::array<int, 3> colour{};
};

// One level's terrain and the two scripts' fields, read from its file's description.
struct TerrainScene
{
    HeightFormula formula;
    int resolution = 0;
    Vec size;
    Vec position;
    // The terrain's game object (its collider's name) and its terrain data.
    std::string terrainName, dataName;
    Json splatRule;
    int alphamapSize = 0;
    std::vector<std::array<int, 3>> layerColours;
    std::vector<TreeKind> treeKinds;
    // Every tree the description plants, as normalized x, z and prototype.
    std::vector<std::array<double, 3>> trees;
    int detailResolution = 0;
    int detailLayers = 0;
    double detailDistance = 0, billboardDistance = 0, crossFade = 0;
    std::array<int, 3> sky{};
    double fieldOfView = 60;
    Json keeper;
    Json glider;

    // A stored sample in world units above the terrain's position.
    double Sample(int i, int j) const;
    // Sample normal (Sobel with an up component of 5) at a sample.
    Vec SampleNormal(int i, int j) const;
    // Height (world units above the position) on the cell's triangles at normalized x, z.
    double Interpolated(double nx, double nz) const;
    double Steepness(double nx, double nz) const;
    // The world height of the ground under world x, z.
    double Ground(double x, double z) const;
    bool Inside(double x, double z) const;
    double CellX() const { return size.x / (resolution - 1); }
    double CellZ() const { return size.z / (resolution - 1); }
    // The colour the splat layers give at world x, z when every alphamap texel the
    // sampling there can reach (with a margin of one more) holds the same weights; false
    // where the weights change nearby.
    bool UniformGroundColour(double x, double z, std::array<int, 3>& colour) const;
};

// Reads the scene from a level file's objects; false with the reason.
bool ReadTerrainScene(const Json& levelObjects, TerrainScene& scene, std::string& error);

// Checks the groundskeeper's and glider's lines in the log against the scene.
void ExpectGroundskeeperLog(const TerrainScene& scene, const std::string& log);

// Checks the glider's screenshot against the scene; `log` holds its shot line.
void ExpectTerrainPicture(const TerrainScene& scene, const std::string& log, const PngPicture& picture);
} // namespace terrain_scene
