/*
 * Rebuilds a terrain level from its JSON objects and holds a finished player run against it, first
 * through the lines the run logged and then through the pixels of its screenshot. ReadTerrainScene
 * has to fill a fresh TerrainScene before anything else; the scene's height, normal and colour
 * methods then recompute expected values from its formula and splat rule. ExpectGroundskeeperLog
 * compares those values with the logged numbers. ExpectTerrainPicture projects world points
 * through the glider's last pose and compares the pixels found there. Heights come from the
 * formula, so they describe the ground before the crater is dug.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/TerrainSceneChecks.h"

#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tools/DataWriter/Terrain/TerrainDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace terrain_scene
{
using logged_game::At;
using logged_game::FirstPrefixedLine;
using logged_game::RestOfPrefixedLine;

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Quantised heights count steps of size.y / 32766, so dividing one by this gives a fraction of the
// terrain's full height.
constexpr double kMaximumSample = 32766.0;
// The sphere primitive's radius, which the groundskeeper's ball has.
constexpr double kBallRadius = 0.5;
// Colour tolerance of the picture checks (bytes), and the least difference that tells
// grass from bare ground.
constexpr int kColourTolerance = 3;
constexpr int kGrassDifference = 12;

Vec Add(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec Sub(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec Scale(Vec a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Length(Vec a)
{
    return std::sqrt(Dot(a, a));
}
// A vector of zero length yields straight up instead of a division by zero.
Vec Normalized(Vec a)
{
    const double length = Length(a);
    return length > 0 ? Scale(a, 1.0 / length) : Vec{0, 1, 0};
}

using Objects = std::map<long long, const Json*>;

// Looks the target up by path ID alone and returns null for a value that is no pointer or an ID
// that is not in the map. Callers test for null before they follow the result.
const Json* Find(const Objects& objects, const Json& pointer)
{
    if (!pointer.is_object() || !pointer.contains("m_PathID"))
        return nullptr;
    const auto found = objects.find(pointer["m_PathID"].get<long long>());
    return found != objects.end() ? found->second : nullptr;
}

// Resolves the game object's component list in its stored order and returns the first entry of the
// class; entries that cannot be resolved are passed over. The list itself is read unchecked, so
// gameObject must really be a game object.
const Json* Component(const Objects& objects, const Json& gameObject, const std::string& className)
{
    for (const Json& entry : gameObject["values"]["m_Component"]["Array"])
    {
        const Json* component = Find(objects, entry["second"]);
        if (component != nullptr && (*component)["class"] == className)
            return component;
    }
    return nullptr;
}

// Takes the first three channels and ignores alpha. When it returns false, colour is left as it
// was.
bool SolidColour(const Json* texture, std::array<int, 3>& colour)
{
    if (texture == nullptr || !texture->contains("image") || !(*texture)["image"].contains("solid"))
        return false;
    const Json& rgba = (*texture)["image"]["solid"]["color"];
    for (int channel = 0; channel < 3; ++channel)
        colour[channel] = rgba[channel].get<int>();
    return true;
}

// The script component of the named class.
const Json* ScriptValues(const Objects& objects, const std::string& className)
{
    // The map is ordered by path ID, so with several matching scripts the one with the lowest ID
    // is returned.
    for (const auto& entry : objects)
    {
        const Json* object = entry.second;
        if ((*object)["class"] != "MonoBehaviour" || !(*object)["values"].contains("m_Script"))
            continue;
        const Json& script = (*object)["values"]["m_Script"];
        // A nonzero file ID points into another file, where the same path ID can name a different
        // object, so looking it up in this map would be meaningless.
        if (script["m_FileID"] != 0)
            continue;
        const Json* monoScript = Find(objects, script);
        if (monoScript != nullptr && (*monoScript)["values"]["m_ClassName"] == className)
            return &(*object)["values"];
    }
    return nullptr;
}

// Follows the prefab to its MeshFilter and mesh for the size, and to its MeshRenderer, first
// material and "_MainTex" for the colour. On failure error says which link broke, and kind may
// already hold the size.
bool ReadTreeKind(const Objects& objects, const Json& prototype, TreeKind& kind, std::string& error)
{
    const Json* prefab = Find(objects, prototype["prefab"]);
    const Json* filter = prefab != nullptr ? Component(objects, *prefab, "MeshFilter") : nullptr;
    const Json* renderer = prefab != nullptr ? Component(objects, *prefab, "MeshRenderer") : nullptr;
    const Json* mesh = filter != nullptr ? Find(objects, (*filter)["values"]["m_Mesh"]) : nullptr;
    if (mesh == nullptr || renderer == nullptr || !(*mesh)["mesh"].contains("vertices"))
    {
        error = "a tree prototype without a mesh of listed vertices and a renderer";
        return false;
    }
    double maximumY = 0, across = 0;
    for (const Json& vertex : (*mesh)["mesh"]["vertices"])
    {
        // The largest |x| or |z| of any vertex is half the side of a square around the trunk's
        // axis: a vertex at x = -1.5, z = 0.8 gives 1.5. The height below is measured from y = 0,
        // so parts under the foot add nothing to it.
        across = std::max({across, std::fabs(vertex[0].get<double>()), std::fabs(vertex[2].get<double>())});
        maximumY = std::max(maximumY, vertex[1].get<double>());
    }
    kind.halfWidth = across;
    kind.height = maximumY;
    // Just the first material counts, and the array must hold at least one entry.
    const Json* material = Find(objects, (*renderer)["values"]["m_Materials"]["Array"][0]);
    if (material == nullptr)
    {
        error = "a tree prototype without its material";
        return false;
    }
    for (const Json& entry : (*material)["values"]["m_SavedProperties"]["m_TexEnvs"]["Array"])
    {
        if (entry["first"]["name"] == "_MainTex" && SolidColour(Find(objects, entry["second"]["m_Texture"]), kind.colour))
            return true;
    }
    error = "a tree material without a solid \"_MainTex\"";
    return false;
}

// The camera of the glider's last pose: place, forward, up and right.
struct View
{
    // The three directions must be unit vectors at right angles to each other, because Project
    // uses plain dot products as distances along them.
    Vec at, forward, up, right;
    // Measured in pixels: the number of pixels that one unit spans at a depth of one unit.
    double focal = 0;
    int width = 0, height = 0;

    // Column from the left and row from the top; false behind the camera.
    bool Project(Vec world, double& column, double& row) const
    {
        const Vec d = Sub(world, at);
        const double ahead = Dot(d, forward);
        // Points less than 0.3 in front are refused too, which keeps the divisor below away from
        // zero. Column and row are then not written, so a caller must test the result before
        // reading them.
        if (ahead < 0.3)
            return false;
        // With a width of 800 and a focal length of 519.6, a point 10 ahead and 2 to the right
        // lands at 400 + 519.6 * 2 / 10 = 503.9. The row subtracts its term because rows count
        // downwards while up points upwards.
        column = width * 0.5 + focal * Dot(d, right) / ahead;
        row = height * 0.5 - focal * Dot(d, up) / ahead;
        return true;
    }
};

View LastPose(const TerrainScene& scene, int width, int height)
{
    // Indices 5 to 9 are read as x, y, z, yaw and pitch, with the angles in degrees, so the path
    // needs at least ten numbers.
    const Json& path = scene.glider["path"];
    const double yaw = path[8].get<double>() * kPi / 180.0, pitch = path[9].get<double>() * kPi / 180.0;
    View view;
    view.at = {path[5].get<double>(), path[6].get<double>(), path[7].get<double>()};
    // Yaw 0 looks along +z and yaw 90 along +x, and a positive pitch looks down. Yaw 0 with pitch
    // 30 gives forward (0, -0.5, 0.866) and up (0, 0.866, 0.5).
    view.forward = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    view.up = {std::sin(yaw) * std::sin(pitch), std::cos(pitch), std::cos(yaw) * std::sin(pitch)};
    // The pose has no roll, so right stays level whatever the pitch is.
    view.right = {std::cos(yaw), 0, -std::sin(yaw)};
    // The field of view is the full vertical angle in degrees; pi / 360 halves it and turns it
    // into radians. 60 degrees at a height of 600 give 300 / tan(30) = 519.6 pixels. Columns use
    // the same value, which takes pixels to be square.
    view.focal = height * 0.5 / std::tan(scene.fieldOfView * kPi / 360.0);
    view.width = width;
    view.height = height;
    return view;
}

// A screen rectangle: the projection of a box's corners, grown by a margin.
struct ScreenBox
{
    // The edges start inverted, so an untouched box holds no point and the first corner sets all
    // four of them.
    double left = 1e30, right = -1e30, top = 1e30, bottom = -1e30;
    bool Holds(double column, double row) const
    {
        return column >= left && column <= right && row >= top && row <= bottom;
    }
};

// With every corner in front of the camera, the rectangle around the eight projected corners
// encloses the projection of the whole box, since a perspective view keeps straight edges
// straight.
ScreenBox BoxOnScreen(const View& view, Vec low, Vec high, double margin)
{
    ScreenBox box;
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 1, 2 and 4 of the corner number choose the high x, y and z: corner 5 takes high x,
        // low y and high z.
        const Vec p = {corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
        double column, row;
        if (!view.Project(p, column, row))
        {
            // A corner behind the camera: the box may cover anything.
            return ScreenBox{-1e30, 1e30, -1e30, 1e30};
        }
        box.left = std::min(box.left, column - margin);
        box.right = std::max(box.right, column + margin);
        box.top = std::min(box.top, row - margin);
        box.bottom = std::max(box.bottom, row + margin);
    }
    return box;
}

// Nothing of the terrain lies within `clearance` of the straight line from the camera to
// the point; towards the point, whose own ground the line meets, the clearance asked for
// shrinks to a tenth of the distance left (and the last half metre is left out).
bool InOpenView(const TerrainScene& scene, Vec from, Vec to, double clearance)
{
    const Vec d = Sub(to, from);
    const double length = Length(d);
    // Samples the line every quarter unit. A point no farther than 0.75 from the camera gets no
    // sample at all and counts as open.
    for (double s = 0.25; s < length - 0.5; s += 0.25)
    {
        const Vec q = Add(from, Scale(d, s / length));
        // With a clearance of 0.5, a sample 2 units short of the point has to clear the ground by
        // 0.2, and one 5 or more units short by the full 0.5. Samples outside the terrain's
        // rectangle have no ground below them and are passed over.
        if (scene.Inside(q.x, q.z) && q.y < scene.Ground(q.x, q.z) + std::min(clearance, 0.1 * (length - s)))
            return false;
    }
    return true;
}

std::array<int, 3> PixelAt(const PngPicture& picture, double column, double row)
{
    // Pixel k covers the positions from k up to k + 1, so column 503.9 reads pixel 503. Callers
    // keep the position inside the picture.
    const png_byte* p = picture.At(static_cast<int>(std::floor(column)), static_cast<int>(std::floor(row)));
    return {p[0], p[1], p[2]};
}

int Difference(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    // The result is the largest difference in a single channel, not a sum: (10, 20, 30) against
    // (12, 20, 25) gives 5.
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

std::string Text(const std::array<int, 3>& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// A planted tree: its foot in the world, its prototype.
struct Planted
{
    Vec foot;
    int prototype = 0;
};

std::vector<Planted> PlantedTrees(const TerrainScene& scene)
{
    std::vector<Planted> planted;
    const Json& plants = scene.keeper["plants"];
    // The list is flat, with normalized x, normalized z and prototype index for each tree; the
    // bound leaves out an incomplete group at the end.
    for (std::size_t i = 0; i + 2 < plants.size(); i += 3)
    {
        const double x = plants[i].get<double>(), z = plants[i + 1].get<double>();
        planted.push_back({{scene.position.x + x * scene.size.x, scene.position.y + scene.Interpolated(x, z),
                            scene.position.z + z * scene.size.z},
                           plants[i + 2].get<int>()});
    }
    return planted;
}

// World rectangle [x0, x1] x [z0, z1] of a block of detail cells (x, y, width, height).
std::array<double, 4> DetailRectangle(const TerrainScene& scene, const Json& cells)
{
    // The detail resolution divides here, so it must be above 0. On a terrain 200 wide with 100
    // cells, a block that starts at cell 10 and is 5 cells wide runs from 20 to 30 past the
    // terrain's corner.
    const double cellX = scene.size.x / scene.detailResolution, cellZ = scene.size.z / scene.detailResolution;
    const double x0 = scene.position.x + cells[0].get<int>() * cellX, z0 = scene.position.z + cells[1].get<int>() * cellZ;
    return {x0, x0 + cells[2].get<int>() * cellX, z0, z0 + cells[3].get<int>() * cellZ};
}
} // namespace

double TerrainScene::Sample(int i, int j) const
{
    // Clamping lets SampleNormal and Interpolated ask for neighbours one step past the edge; they
    // get the border sample again.
    i = std::clamp(i, 0, resolution - 1);
    j = std::clamp(j, 0, resolution - 1);
    const float step = 1.0f / static_cast<float>(resolution - 1);
    // Quantising before scaling matters: the result is a height the heightmap can hold, and the
    // log check allows a hundredth of one step.
    return QuantiseHeight(formula.Evaluate(static_cast<float>(i) * step, static_cast<float>(j) * step)) * size.y /
           kMaximumSample;
}

Vec TerrainScene::SampleNormal(int x, int y) const
{
    auto h = [&](int i, int j) { return Sample(i, j); };
    // Compares the columns on either side with weights 1, 2, 1, and the next expression does the
    // same for rows. On an even slope that is eight times the slope: a rise of 1 per cell of size
    // 1 gives 4 * 2 / 1 = 8. At the border the clamped samples make the difference one-sided.
    const double dx =
        (h(x + 1, y - 1) + 2 * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x - 1, y) - h(x - 1, y + 1)) /
        CellX();
    const double dz =
        (h(x - 1, y + 1) + 2 * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x, y - 1) - h(x + 1, y - 1)) /
        CellZ();
    // The weights above and the y part of 5 together set the angle that Steepness reports: a slope
    // of 1 gives (-8, 5, 0) before scaling, about 58 degrees. Changing either one moves every
    // steepness held against the log.
    return Normalized({-dx, 5.0, -dz});
}

double TerrainScene::Interpolated(double nx, double nz) const
{
    const double fx = nx * (resolution - 1), fz = nz * (resolution - 1);
    // The cast cuts towards zero, so nx and nz must not be negative. At exactly 1 the index is the
    // last sample and the fraction is 0, and Sample clamps the neighbour past it.
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const double tx = fx - ix, tz = fz - iz;
    const double h00 = Sample(ix, iz), h11 = Sample(ix + 1, iz + 1);
    // Each cell is two triangles that share the diagonal from h00 to h11. With h00 = 0, h10 = 4,
    // h11 = 6, tx = 0.75 and tz = 0.25 this branch gives 0.75 * 4 + 0.25 * 2 = 3.5. On the
    // diagonal both formulas agree, so the choice at tz == tx does not matter.
    if (tz < tx)
        return h00 + tx * (Sample(ix + 1, iz) - h00) + tz * (h11 - Sample(ix + 1, iz));
    return h00 + tz * (Sample(ix, iz + 1) - h00) + tx * (h11 - Sample(ix, iz + 1));
}

double TerrainScene::Steepness(double nx, double nz) const
{
    const double fx = nx * (resolution - 1), fz = nz * (resolution - 1);
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const double tx = fx - ix, tz = fz - iz;
    // Unlike the height, the normal is blended across all four corners of the cell and not by
    // triangle.
    const Vec n00 = SampleNormal(ix, iz), n10 = SampleNormal(ix + 1, iz);
    const Vec n01 = SampleNormal(ix, iz + 1), n11 = SampleNormal(ix + 1, iz + 1);
    const Vec nearRow = Add(n00, Scale(Sub(n10, n00), tx));
    const Vec farRow = Add(n01, Scale(Sub(n11, n01), tx));
    // A blend of unit vectors is shorter than one, so it has to be normalized again before its y
    // can serve as a cosine.
    const Vec n = Normalized(Add(nearRow, Scale(Sub(farRow, nearRow), tz)));
    // Rounding can push y slightly past 1, where acos would return NaN.
    return std::acos(std::clamp(n.y, -1.0, 1.0)) * 180.0 / kPi;
}

double TerrainScene::Ground(double x, double z) const
{
    // Takes and returns world coordinates, whereas Interpolated works in normalized coordinates
    // and in heights above the terrain's base.
    return position.y + Interpolated((x - position.x) / size.x, (z - position.z) / size.z);
}

bool TerrainScene::Inside(double x, double z) const
{
    return x >= position.x && x <= position.x + size.x && z >= position.z && z <= position.z + size.z;
}

bool TerrainScene::UniformGroundColour(double x, double z, std::array<int, 3>& colour) const
{
    // Subtracting a half puts texel centres on whole numbers. With 64 texels, the middle of the
    // terrain gives 31.5, so i0 is 31 and the loops cover texels 30 to 33.
    const double u = (x - position.x) / size.x * alphamapSize - 0.5, v = (z - position.z) / size.z * alphamapSize - 0.5;
    const int i0 = static_cast<int>(std::floor(u)), j0 = static_cast<int>(std::floor(v));
    std::array<int, 4> first{};
    // The block of 4 by 4 reaches one texel further on each side than the 2 by 2 that bilinear
    // filtering blends. If all sixteen agree, filtering has nothing to mix and the expected colour
    // is exact.
    for (int j = j0 - 1; j <= j0 + 2; ++j)
        for (int i = i0 - 1; i <= i0 + 2; ++i)
        {
            const int ci = std::clamp(i, 0, alphamapSize - 1), cj = std::clamp(j, 0, alphamapSize - 1);
            std::array<float, 4> weights;
            std::string error;
            if (!SplatWeightsAt(splatRule, (ci + 0.5f) / alphamapSize, (cj + 0.5f) / alphamapSize, weights, error))
                return false;
            std::array<int, 4> bytes;
            // Weights are compared as bytes, so differences lost in the rounding count as equal.
            for (int k = 0; k < 4; ++k)
                bytes[k] = static_cast<int>(std::lround(std::clamp(weights[k], 0.0f, 1.0f) * 255.0f));
            if (j == j0 - 1 && i == i0 - 1)
                first = bytes;
            else if (bytes != first)
                return false;
        }
    for (int channel = 0; channel < 3; ++channel)
    {
        double sum = 0;
        // A texel holds four weights, so further layers add nothing. Weights of 255, 0, 0, 0 give
        // the first layer's own colour, and a sum above 255 is cut to 255.
        for (std::size_t k = 0; k < layerColours.size() && k < 4; ++k)
            sum += first[k] / 255.0 * layerColours[k][channel];
        colour[channel] = static_cast<int>(std::lround(std::min(sum, 255.0)));
    }
    return true;
}

// Expects a fresh scene: layer colours, tree kinds and trees are appended without clearing. On
// failure error is set and the scene stays partly filled.
bool ReadTerrainScene(const Json& levelObjects, TerrainScene& scene, std::string& error)
{
    // The whole map is built before any pointer is followed, because an object may point to one
    // listed after it. The map holds addresses inside levelObjects, which must not change
    // meanwhile.
    Objects objects;
    for (const Json& object : levelObjects)
        objects[object["pathID"].get<long long>()] = &object;
    const Json* component = nullptr;
    // With several cameras or terrain components, the one with the highest path ID wins.
    for (const auto& entry : objects)
    {
        const Json* object = entry.second;
        if (object->contains("terrainComponent"))
            component = object;
        if ((*object)["class"] == "Camera")
        {
            const Json& c = (*object)["values"]["m_BackGroundColor"];
            // Turns channels from 0..1 into bytes to match the picture's pixels: 0.5 becomes 128.
            scene.sky = {static_cast<int>(std::lround(c["r"].get<double>() * 255)),
                         static_cast<int>(std::lround(c["g"].get<double>() * 255)),
                         static_cast<int>(std::lround(c["b"].get<double>() * 255))};
            scene.fieldOfView = (*object)["values"].value("field of view", 60.0);
        }
    }
    if (component == nullptr)
    {
        error = "no terrain component";
        return false;
    }
    const Json& fields = (*component)["terrainComponent"];
    scene.detailDistance = fields["detailObjectDistance"].get<double>();
    scene.billboardDistance = fields["treeBillboardDistance"].get<double>();
    scene.crossFade = fields["treeCrossFadeLength"].get<double>();
    const Json* gameObject = Find(objects, (*component)["values"]["m_GameObject"]);
    const Json* transform = gameObject != nullptr ? Component(objects, *gameObject, "Transform") : nullptr;
    const Json* data = Find(objects, fields["terrainData"]);
    if (transform == nullptr || data == nullptr)
    {
        error = "the terrain component's game object or data is missing";
        return false;
    }
    scene.terrainName = (*gameObject)["values"]["m_Name"].get<std::string>();
    // The local position is used as the world position, and rotation and scale are not read, so
    // the terrain must stand unrotated, unscaled and without a displaced parent.
    const Json& at = (*transform)["values"]["m_LocalPosition"];
    scene.position = {at["x"].get<double>(), at["y"].get<double>(), at["z"].get<double>()};

    const Json& terrain = (*data)["terrain"];
    scene.dataName = terrain.value("name", "");
    scene.resolution = terrain["resolution"].get<int>();
    scene.size = {terrain["size"][0].get<double>(), terrain["size"][1].get<double>(), terrain["size"][2].get<double>()};
    scene.detailResolution = terrain.value("detailResolution", 0);
    scene.detailLayers = static_cast<int>(terrain.value("detailPrototypes", Json::array()).size());
    if (!HeightFormulaFromJson(terrain["heights"], scene.formula, error))
        return false;
    for (const Json& splat : terrain["splats"])
    {
        std::array<int, 3> colour;
        if (!SolidColour(Find(objects, splat["texture"]), colour))
        {
            error = "a splat layer without a solid texture";
            return false;
        }
        // The order matters: entry k is paired with weight k of the splat rule in
        // UniformGroundColour.
        scene.layerColours.push_back(colour);
    }
    // Reads the first alphamap alone.
    const Json* alphamap = Find(objects, terrain["alphamaps"][0]);
    if (alphamap == nullptr || !(*alphamap)["image"].contains("splatWeights"))
    {
        error = "no alphamap of splat weights";
        return false;
    }
    scene.splatRule = (*alphamap)["image"]["splatWeights"];
    scene.alphamapSize = scene.splatRule["size"].get<int>();

    const Json prototypes = terrain.value("treePrototypes", Json::array());
    for (const Json& prototype : prototypes)
    {
        TreeKind kind;
        if (!ReadTreeKind(objects, prototype, kind, error))
            return false;
        // Appended in prototype order, so that a planted tree's prototype number indexes this list
        // directly.
        scene.treeKinds.push_back(kind);
    }
    // Each tree is kept as normalized x, normalized z and prototype index; a missing index counts
    // as 0.
    for (const Json& tree : terrain.value("trees", Json::array()))
        scene.trees.push_back({tree["at"][0].get<double>(), tree["at"][1].get<double>(), tree.value("index", 0) * 1.0});
    for (const Json& description : terrain.value("treeScatters", Json::array()))
    {
        TreeScatter scatter;
        if (!TreeScatterFromJson(description, static_cast<int>(prototypes.size()), scatter, error))
            return false;
        // Scattered trees join the listed ones, so the tree count and the clearing check cover
        // both.
        for (const ScatteredTree& tree : ScatterTrees(scatter))
            scene.trees.push_back({tree.x, tree.z, static_cast<double>(tree.prototype)});
    }

    const Json* keeper = ScriptValues(objects, "Groundskeeper");
    const Json* glider = ScriptValues(objects, "Glider");
    if (keeper == nullptr || glider == nullptr)
    {
        error = "no groundskeeper or glider";
        return false;
    }
    scene.keeper = *keeper;
    scene.glider = *glider;
    return true;
}

void ExpectGroundskeeperLog(const TerrainScene& scene, const std::string& log)
{
    const std::string prefix = "Groundskeeper: ";
    // Without this line the run did not finish, and every later check would fail for that reason.
    // An ASSERT leaves this function alone; the caller goes on.
    ASSERT_NE(log.find(prefix + "done"), std::string::npos) << log;
    // The height of one stored step: a terrain 60 high gives about 0.0018.
    const double quantum = scene.size.y / kMaximumSample;

    const auto terrain = FirstPrefixedLine(log, prefix + "terrain ");
    ASSERT_EQ(terrain.size(), 12u) << log;
    EXPECT_EQ(terrain[0], scene.dataName);
    EXPECT_EQ(std::stoi(terrain[1]), scene.resolution);
    EXPECT_NEAR(At(terrain, 5), scene.size.x, 1e-3);
    EXPECT_NEAR(At(terrain, 6), scene.size.y, 1e-3);
    EXPECT_NEAR(At(terrain, 10), scene.position.y, 1e-3);

    // Heights of samples and, at normalized points, on the triangles with their steepness.
    const auto heights = PrefixedLines(log, prefix + "height ");
    // The samples are listed as pairs of indices, so one logged line is due for every two numbers.
    ASSERT_EQ(heights.size(), scene.keeper["samples"].size() / 2) << log;
    for (const auto& f : heights)
    {
        ASSERT_EQ(f.size(), 3u);
        EXPECT_NEAR(At(f, 2), scene.Sample(std::stoi(f[0]), std::stoi(f[1])), quantum * 0.01) << f[0] << " " << f[1];
    }
    const auto probes = PrefixedLines(log, prefix + "probe ");
    ASSERT_EQ(probes.size(), scene.keeper["probes"].size() / 2) << log;
    for (const auto& f : probes)
    {
        ASSERT_EQ(f.size(), 6u);
        const double x = At(f, 0), z = At(f, 1);
        EXPECT_NEAR(At(f, 3), scene.Interpolated(x, z), 1e-5 * scene.size.y) << x << " " << z;
        EXPECT_NEAR(At(f, 5), scene.Steepness(x, z), 0.01) << x << " " << z;
    }

    // One sample past the edge raises the engine's exception.
    EXPECT_EQ(RestOfPrefixedLine(log, prefix + "a row of "), std::to_string(scene.resolution) + " heights");
    EXPECT_EQ(RestOfPrefixedLine(log, prefix + "refused one sample past the edge: "),
              "Trying to access out-of-bounds terrain height information.");
    // Caught by the script, the exception reaches no one else.
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    // The trees within the clearing are gone and the planted ones stand on the ground.
    const Json& clearing = scene.keeper["clearing"];
    const float cx = clearing[0].get<float>(), cz = clearing[1].get<float>(), radius = clearing[2].get<float>();
    int removed = 0;
    for (const auto& tree : scene.trees)
    {
        const float dx = static_cast<float>(tree[0]) - cx, dz = static_cast<float>(tree[1]) - cz;
        // The distance is taken in normalized units and in float, and a tree exactly on the radius
        // counts as removed.
        removed += dx * dx + dz * dz <= radius * radius ? 1 : 0;
    }
    const std::vector<Planted> planted = PlantedTrees(scene);
    const auto count = FirstPrefixedLine(log, prefix + "trees ");
    ASSERT_EQ(count.size(), 5u) << log;
    EXPECT_EQ(std::stoi(count[0]), static_cast<int>(scene.trees.size()));
    EXPECT_EQ(std::stoi(count[2]), removed);
    // A clearing that removes nothing would make the counts around it prove little.
    EXPECT_GT(removed, 0);
    // With 100 trees, 7 removed and 3 planted, 96 must remain.
    EXPECT_EQ(std::stoi(count[4]), static_cast<int>(scene.trees.size()) - removed + static_cast<int>(planted.size()));
    const auto plantedLines = PrefixedLines(log, prefix + "planted ");
    ASSERT_EQ(plantedLines.size(), planted.size()) << log;
    const Json& plants = scene.keeper["plants"];
    for (std::size_t i = 0; i < planted.size(); ++i)
    {
        const auto& f = plantedLines[i];
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(std::stoi(f[0]), planted[i].prototype);
        EXPECT_NEAR(At(f, 1), plants[3 * i].get<double>(), 1e-6);
        // The log gives the height as a fraction of the terrain's height, so the foot is taken
        // back from world units.
        EXPECT_NEAR(At(f, 2), (planted[i].foot.y - scene.position.y) / scene.size.y, 1e-5);
        EXPECT_NEAR(At(f, 3), plants[3 * i + 1].get<double>(), 1e-6);
    }

    // Every layer cleared over the meadow, then the stripe painted: only the stripe's cells
    // hold details there.
    const Json& meadow = scene.keeper["meadow"];
    const Json& stripe = scene.keeper["stripe"];
    // The nearer of the two ends minus the farther of the two starts: cells 10 to 30 and 25 to 35
    // overlap by 5. The result is negative when the blocks lie apart.
    const int overlapX = std::min(meadow[0].get<int>() + meadow[2].get<int>(), stripe[0].get<int>() + stripe[2].get<int>()) -
                         std::max(meadow[0].get<int>(), stripe[0].get<int>());
    const int overlapY = std::min(meadow[1].get<int>() + meadow[3].get<int>(), stripe[1].get<int>() + stripe[3].get<int>()) -
                         std::max(meadow[1].get<int>(), stripe[1].get<int>());
    const int density = std::clamp(scene.keeper["stripeDensity"].get<int>(), 0, 255);
    // An overlap of 5 by 4 cells at density 8 gives 160 details. Each overlap is raised to 0
    // before multiplying, since two negative ones would give a positive product.
    EXPECT_EQ(RestOfPrefixedLine(log, prefix + "meadow "),
              std::to_string(scene.detailLayers) + " layers, stripe of layer " +
                  std::to_string(scene.keeper["stripeLayer"].get<int>()) + " density " + std::to_string(density) +
                  ", details over the meadow " + std::to_string(std::max(overlapX, 0) * std::max(overlapY, 0) * density));

    // The crater: its centre lowered by the depth, as the heightmap stores it.
    const Json& crater = scene.keeper["crater"];
    const int centreX = crater[0].get<int>(), centreY = crater[1].get<int>(), craterRadius = crater[2].get<int>();
    const double before = scene.Sample(centreX, centreY);
    // Goes through the stored form on purpose: the depth is taken off the quantised fraction in
    // float, and the result is quantised again below, so both roundings are part of the
    // expectation.
    const float beforeFraction = static_cast<float>(QuantiseHeight(
                                     static_cast<float>(before / scene.size.y))) /
                                 static_cast<float>(kMaximumSample);
    const double after =
        QuantiseHeight(beforeFraction - scene.keeper["craterDepth"].get<float>()) * scene.size.y / kMaximumSample;
    const auto dug = FirstPrefixedLine(log, prefix + "crater ");
    ASSERT_EQ(dug.size(), 6u) << log;
    EXPECT_NEAR(At(dug, 3), before, quantum * 0.01);
    // Allows one stored step either way, for a rounding that falls on the other side.
    EXPECT_NEAR(At(dug, 5), after, quantum * 1.01);
    // Both numbers come from the scene and not from the log, so this guards the level itself: the
    // crater must really take off at least nine tenths of its depth at the centre.
    EXPECT_GT(before - after, 0.9 * scene.keeper["craterDepth"].get<double>() * scene.size.y);

    // The ball starts on the crater's slope, rolls down through its bottom and stays in it.
    const Vec centre = {scene.position.x + centreX * scene.CellX(), scene.position.y + after,
                        scene.position.z + centreY * scene.CellZ()};
    // The crater's radius counts samples. One world radius serves both axes, which takes cells to
    // be square.
    const double rimRadius = craterRadius * scene.CellX();
    const auto dropped = FirstPrefixedLine(log, prefix + "ball dropped at ");
    ASSERT_EQ(dropped.size(), 3u) << log;
    // ballStart is a fraction of the rim's radius, measured from the centre along x.
    EXPECT_NEAR(At(dropped, 0), centre.x + scene.keeper["ballStart"].get<double>() * rimRadius, 1e-3);
    EXPECT_NEAR(At(dropped, 2), centre.z, 1e-3);
    // The start must lie at least half a unit above where the ball would rest at the centre, or
    // there would be no descent to observe.
    EXPECT_GT(At(dropped, 1), centre.y + kBallRadius + 0.5);
    const auto rolled = FirstPrefixedLine(log, prefix + "ball lowest ");
    ASSERT_EQ(rolled.size(), 5u) << log;
    // The lowest point of its centre lies a radius above the floor near the crater's centre
    // (the triangles around the centre sample rise from it, and the contact keeps a skin).
    EXPECT_GT(At(rolled, 0), centre.y + kBallRadius - 0.1);
    EXPECT_LT(At(rolled, 0), centre.y + kBallRadius + 0.35);
    const Vec now = {At(rolled, 2), At(rolled, 3), At(rolled, 4)};
    EXPECT_LT(std::hypot(now.x - centre.x, now.z - centre.z), rimRadius);
    EXPECT_LT(now.y, At(dropped, 1));

    // The ray down at the crater's centre meets the new floor of the terrain's collider.
    const auto floor = FirstPrefixedLine(log, prefix + "floor ");
    ASSERT_EQ(floor.size(), 5u) << log;
    EXPECT_NEAR(At(floor, 0), centre.x, 1e-3);
    EXPECT_NEAR(At(floor, 1), centre.y, 2e-3 * scene.size.y);
    EXPECT_NEAR(At(floor, 2), centre.z, 1e-3);
    // The ray must have hit the terrain object, not something else lying above the floor.
    EXPECT_EQ(floor[4], scene.terrainName);
}

void ExpectTerrainPicture(const TerrainScene& scene, const std::string& log, const PngPicture& picture)
{
    // The focal length is in pixels, so the view has to be built for the size of this very
    // picture.
    const View view = LastPose(scene, picture.width, picture.height);
    // The glider ended its flight at the pose the test computes.
    const auto shot = FirstPrefixedLine(log, "Glider: shot at ");
    ASSERT_EQ(shot.size(), 14u) << log;
    // One word after each vector is skipped, hence the gaps at 3 and 7. The right vector is not
    // compared because forward and up already settle it.
    const Vec logged[3] = {{At(shot, 0), At(shot, 1), At(shot, 2)},
                           {At(shot, 4), At(shot, 5), At(shot, 6)},
                           {At(shot, 8), At(shot, 9), At(shot, 10)}};
    const Vec expected[3] = {view.at, view.forward, view.up};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(logged[k].x, expected[k].x, 1e-3) << k;
        EXPECT_NEAR(logged[k].y, expected[k].y, 1e-3) << k;
        EXPECT_NEAR(logged[k].z, expected[k].z, 1e-3) << k;
    }
    EXPECT_EQ(std::stoi(shot[12]), picture.width);
    EXPECT_EQ(std::stoi(shot[13]), picture.height);

    const std::vector<Planted> planted = PlantedTrees(scene);
    std::vector<ScreenBox> treeBoxes;
    for (const Planted& tree : planted)
    {
        const TreeKind& kind = scene.treeKinds.at(tree.prototype);
        // Billboards are wider than the mesh; the wind bends the crown a little.
        const double across = 2 * kind.halfWidth + 0.5;
        treeBoxes.push_back(BoxOnScreen(view, {tree.foot.x - across, tree.foot.y - 0.5, tree.foot.z - across},
                                        {tree.foot.x + across, tree.foot.y + 1.2 * kind.height + 0.5, tree.foot.z + across},
                                        3));
    }
    auto inTree = [&](double column, double row) {
        return std::any_of(treeBoxes.begin(), treeBoxes.end(), [&](const ScreenBox& box) { return box.Holds(column, row); });
    };
    // A border of three pixels keeps the lookups in PixelAt inside the picture.
    auto onScreen = [&](double column, double row) {
        return column >= 3 && row >= 3 && column < picture.width - 3 && row < picture.height - 3;
    };

    // Sky above the horizon: along the top row the rays pass high over the ground, over
    // the planted trees, and outside the clearing over any tree (at most 9 m tall).
    const Json& clearing = scene.keeper["clearing"];
    const Vec clearingCentre = {scene.position.x + clearing[0].get<double>() * scene.size.x, 0,
                                scene.position.z + clearing[1].get<double>() * scene.size.z};
    const double clearingRadius = clearing[2].get<double>() * scene.size.x;
    auto skyRayClear = [&](Vec direction) {
        // Walks the ray in steps of half a unit for 1000 units, and fails on ground, on a possible
        // tree or on a planted one. Parts outside the terrain have nothing to hit.
        for (double s = 0.5; s < 1000; s += 0.5)
        {
            const Vec q = Add(view.at, Scale(direction, s));
            if (!scene.Inside(q.x, q.z))
                continue;
            // The clearing counts as 2 units smaller, so crowns that lean in from trees just
            // outside it are still allowed for.
            const bool cleared = std::hypot(q.x - clearingCentre.x, q.z - clearingCentre.z) < clearingRadius - 2;
            if (q.y < scene.Ground(q.x, q.z) + (cleared ? 0.5 : 9.0))
                return false;
            for (const Planted& tree : planted)
            {
                const TreeKind& kind = scene.treeKinds.at(tree.prototype);
                if (std::hypot(q.x - tree.foot.x, q.z - tree.foot.z) < 2 * kind.halfWidth + 0.5 &&
                    q.y < tree.foot.y + 1.2 * kind.height + 0.5)
                    return false;
            }
        }
        return true;
    };
    int skies = 0;
    for (const double fraction : {0.125, 0.5, 0.875})
    {
        const double column = fraction * picture.width, row = 2;
        // Runs Project backwards for the centre of the pixel, hence the added halves. With a width
        // of 800 and a focal length of 519.6, column 100 leans (100.5 - 400) / 519.6 = -0.576
        // along right.
        const Vec direction = Normalized(Add(view.forward, Add(Scale(view.right, (column + 0.5 - view.width * 0.5) / view.focal),
                                                               Scale(view.up, -(row + 0.5 - view.height * 0.5) / view.focal))));
        // A blocked ray means the level or the pose does not suit this check, so it stops before
        // blaming the pixel.
        ASSERT_TRUE(skyRayClear(direction)) << "sky ray " << fraction;
        const auto pixel = PixelAt(picture, column, row);
        EXPECT_LE(Difference(pixel, scene.sky), 2) << "sky at " << column << " " << Text(pixel) << " not " << Text(scene.sky);
        ++skies;
    }
    EXPECT_EQ(skies, 3);

    // The painted stripe's grass: the box its blades can fill on the screen.
    const std::array<double, 4> stripe = DetailRectangle(scene, scene.keeper["stripe"]);
    // Finds the range of ground heights under the stripe on a grid of half units; the box below
    // adds room for the blades above it and to the sides.
    double lowest = 1e30, highest = -1e30;
    for (double x = stripe[0]; x <= stripe[1]; x += 0.5)
        for (double z = stripe[2]; z <= stripe[3]; z += 0.5)
        {
            lowest = std::min(lowest, scene.Ground(x, z));
            highest = std::max(highest, scene.Ground(x, z));
        }
    const ScreenBox grassBox = BoxOnScreen(view, {stripe[0] - 1, lowest - 0.2, stripe[2] - 1},
                                           {stripe[1] + 1, highest + 1.6, stripe[3] + 1}, 2);

    // Bare ground over the meadow, outside the stripe's grass and the trees, in clear view:
    // exactly its splat layer's colour (the light saturates), so no grass or pebble stands
    // there.
    const std::array<double, 4> meadow = DetailRectangle(scene, scene.keeper["meadow"]);
    std::set<std::array<int, 3>> groundColours;
    int grounds = 0, wrongGrounds = 0;
    for (double x = meadow[0] + 3; x <= meadow[1] - 3; x += 2)
        for (double z = meadow[2] + 3; z <= meadow[3] - 3; z += 2)
        {
            std::array<int, 3> colour;
            // Staying 5 units within the clearing keeps away from the trees left standing around
            // it, which have no boxes in treeBoxes.
            if (std::hypot(x - clearingCentre.x, z - clearingCentre.z) > clearingRadius - 5 ||
                !scene.UniformGroundColour(x, z, colour))
                continue;
            const Vec point = {x, scene.Ground(x, z), z};
            double column, row;
            // Project must come first, as column and row have no value when it fails. The walk
            // along the line of sight is the costliest test and comes last.
            if (!view.Project(point, column, row) || !onScreen(column, row) || grassBox.Holds(column, row) ||
                inTree(column, row) || !InOpenView(scene, view.at, point, 0.5))
                continue;
            const auto pixel = PixelAt(picture, column, row);
            if (Difference(pixel, colour) > kColourTolerance)
            {
                ADD_FAILURE() << "ground at " << x << ", " << z << " (pixel " << column << ", " << row << ") is "
                              << Text(pixel) << ", not " << Text(colour);
                ++wrongGrounds;
            }
            // Records the expected colour and not the pixel, so the count below tells how varied
            // the sampled ground is, even when the picture is wrong.
            groundColours.insert(colour);
            ++grounds;
        }
    // Guards against a pass by default, in case the filters above reject nearly every point.
    EXPECT_GE(grounds, 20);
    EXPECT_EQ(wrongGrounds, 0);
    EXPECT_GE(groundColours.size(), 2u) << "ground of one splat layer only";

    // The stripe: many of its ground points are hidden by grass blades, green and unlike
    // the ground under them.
    int stripePoints = 0, grassy = 0, green = 0;
    for (double x = stripe[0] + 0.3; x <= stripe[1] - 0.3; x += 0.5)
        for (double z = stripe[2] + 0.3; z <= stripe[3] - 0.3; z += 0.5)
        {
            std::array<int, 3> colour;
            const Vec point = {x, scene.Ground(x, z), z};
            double column, row;
            // The points are the stripe's own ground, so grassBox is not consulted here: blades in
            // front of them are what is being looked for.
            if (!scene.UniformGroundColour(x, z, colour) || !view.Project(point, column, row) || !onScreen(column, row) ||
                inTree(column, row) || !InOpenView(scene, view.at, point, 0.5))
                continue;
            ++stripePoints;
            const auto pixel = PixelAt(picture, column, row);
            // The threshold lies well above the ground tolerance of 3, so a pixel that is 4 to 12
            // off is not taken for grass.
            if (Difference(pixel, colour) > kGrassDifference)
            {
                ++grassy;
                green += pixel[1] > pixel[0] && pixel[1] > pixel[2] ? 1 : 0;
            }
        }
    EXPECT_GE(stripePoints, 20);
    // At least 30 percent in whole numbers: 20 points need 6 with grass.
    EXPECT_GE(grassy * 10, stripePoints * 3) << grassy << " of " << stripePoints << " stripe points show grass";
    // At least 90 percent of the grassy points: 10 need 9 green ones. With no grassy point this
    // holds trivially, and the check above fails instead.
    EXPECT_GE(green * 10, grassy * 9) << green << " of " << grassy << " grass pixels are green";

    // The planted trees: within the mesh distance (less the cross-fade) a mesh, beyond the
    // billboard distance a billboard from the imposter, both in the prototype's colour.
    int meshes = 0, billboards = 0;
    for (const Planted& tree : planted)
    {
        const TreeKind& kind = scene.treeKinds.at(tree.prototype);
        const double distance = Length(Sub(tree.foot, view.at));
        // With a billboard distance of 50 and a cross-fade of 5, a tree nearer than 44 is a mesh
        // and one beyond 51 a billboard. Between them either form may be drawn, so the level must
        // not plant a tree there.
        const bool mesh = distance < scene.billboardDistance - scene.crossFade - 1;
        const bool billboard = distance > scene.billboardDistance + 1;
        ASSERT_TRUE(mesh || billboard) << "a planted tree in the cross-fade band at " << distance;
        // Two heights on the trunk's axis, well away from the foot and from the tip of the crown,
        // where the ground or the sky could show instead.
        for (const double up : {0.35, 0.65})
        {
            const Vec point = {tree.foot.x, tree.foot.y + up * kind.height, tree.foot.z};
            double column, row;
            ASSERT_TRUE(view.Project(point, column, row) && onScreen(column, row)) << "tree off screen";
            ASSERT_TRUE(InOpenView(scene, view.at, point, 0.5)) << "tree behind the ground";
            const auto pixel = PixelAt(picture, column, row);
            EXPECT_LE(Difference(pixel, kind.colour), kColourTolerance)
                << (mesh ? "mesh" : "billboard") << " tree at " << distance << " m, pixel " << column << ", " << row
                << " is " << Text(pixel) << ", not " << Text(kind.colour);
        }
        ++(mesh ? meshes : billboards);
    }
    // Each form must occur at least once, or one of the two ways of drawing a tree would go
    // unchecked.
    EXPECT_GE(meshes, 1);
    EXPECT_GE(billboards, 1);
}
} // namespace terrain_scene
