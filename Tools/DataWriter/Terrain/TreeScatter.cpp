/*
 * Reads a tree scatter from JSON and plants its trees with a small seeded generator, so the same
 * settings give the same trees on every run. Parsing checks each range and fills in the prototypes
 * to draw from; planting then turns a fixed sequence of draws into position, prototype and scales.
 * Heights are left to the caller, as the result holds just normalized x and z.
 */
#include "Tools/DataWriter/Terrain/TreeScatter.h"

#include <algorithm>
#include <cmath>

namespace
{
using Json = nlohmann::ordered_json;

// Each draw advances the one state word, so results depend on the seed and on how many draws came
// before.
class ScatterDraws
{
public:
    explicit ScatterDraws(std::uint32_t seed) : m_State(seed) {}

    float Next()
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which keeps the sequence the same
        // everywhere.
        m_State = m_State * 214013u + 2531011u;
        // Uses 15 bits of the state, giving 0 to 1 with the upper end included. Seed 0 first
        // yields 38 / 32767, about 0.001.
        return static_cast<float>((m_State >> 16) & 0x7FFFu) * (1.0f / 32767.0f);
    }

private:
    std::uint32_t m_State;
};

bool ReadNumbers(const Json& value, std::size_t count, float* out)
{
    if (!value.is_array() || value.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!value[i].is_number() || !std::isfinite(value[i].get<double>()))
            return false;
        out[i] = value[i].get<float>();
    }
    return true;
}

// The two ends may come in either order; an absent key keeps the default range.
bool ReadScaleRange(const Json& description, const char* key, float* range, std::string& error)
{
    if (!description.contains(key))
        return true;
    if (!ReadNumbers(description[key], 2, range) || !(range[0] > 0.0f) || !(range[1] > 0.0f))
    {
        error = std::string("a tree scatter's \"") + key + "\" is two numbers above 0";
        return false;
    }
    return true;
}
} // namespace

// Starts from a default scatter, so nothing of an earlier one survives. On success the prototype
// list has at least one entry.
bool TreeScatterFromJson(const Json& description, int prototypeCount, TreeScatter& scatter, std::string& error)
{
    scatter = TreeScatter();
    if (!description.is_object())
    {
        error = "a tree scatter is { \"seed\": s, \"count\": n, ... }";
        return false;
    }
    const Json& count = description.value("count", Json());
    if (!count.is_number_integer() || count.get<std::int64_t>() < 1 || count.get<std::int64_t>() > kMaximumScatteredTrees)
    {
        error = "a tree scatter's \"count\" is 1 to " + std::to_string(kMaximumScatteredTrees);
        return false;
    }
    scatter.count = count.get<int>();
    const Json& seed = description.value("seed", Json(0));
    // Checked as a 64-bit value, since the upper half of the seed range does not fit a signed
    // 32-bit int.
    if (!seed.is_number_integer() || seed.get<std::int64_t>() < 0 || seed.get<std::int64_t>() > 0xFFFFFFFFll)
    {
        error = "a tree scatter's \"seed\" is 0 to 4294967295";
        return false;
    }
    scatter.seed = static_cast<std::uint32_t>(seed.get<std::int64_t>());
    if (description.contains("prototypes"))
    {
        const Json& prototypes = description["prototypes"];
        if (!prototypes.is_array() || prototypes.empty())
        {
            error = "a tree scatter's \"prototypes\" is a list of tree prototype indices";
            return false;
        }
        for (const Json& index : prototypes)
        {
            if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
                index.get<std::int64_t>() >= prototypeCount)
            {
                error = "a tree scatter's \"prototypes\" names no tree prototype " + index.dump();
                return false;
            }
            // Duplicates are kept and act as weights: [0, 0, 1] draws prototype 0 about twice as
            // often as 1.
            scatter.prototypes.push_back(index.get<int>());
        }
    }
    else
    {
        if (prototypeCount < 1)
        {
            error = "a tree scatter needs tree prototypes";
            return false;
        }
        for (int i = 0; i < prototypeCount; ++i)
            scatter.prototypes.push_back(i);
    }
    if (description.contains("area"))
    {
        float* area = scatter.area;
        // The range tests run after the numbers were read. Equal ends are allowed and place the
        // trees on a line or point.
        const bool inside = ReadNumbers(description["area"], 4, area) &&
                            std::all_of(area, area + 4, [](float v) { return v >= 0.0f && v <= 1.0f; }) &&
                            area[0] <= area[2] && area[1] <= area[3];
        if (!inside)
        {
            error = "a tree scatter's \"area\" is [x0, z0, x1, z1] within 0 to 1, x0 <= x1 and z0 <= z1";
            return false;
        }
    }
    return ReadScaleRange(description, "widthScale", scatter.widthScale, error) &&
           ReadScaleRange(description, "heightScale", scatter.heightScale, error);
}

std::vector<ScatteredTree> ScatterTrees(const TreeScatter& scatter)
{
    std::vector<ScatteredTree> trees;
    // Without this, the choice below would become -1.
    if (scatter.prototypes.empty())
        return trees;
    trees.reserve(static_cast<std::size_t>(std::max(scatter.count, 0)));
    ScatterDraws draws(scatter.seed);
    const int choices = static_cast<int>(scatter.prototypes.size());
    for (int i = 0; i < scatter.count; ++i)
    {
        ScatteredTree tree;
        // Five draws a tree, in this order; adding or reordering one changes the trees that
        // follow.
        tree.x = scatter.area[0] + (scatter.area[2] - scatter.area[0]) * draws.Next();
        tree.z = scatter.area[1] + (scatter.area[3] - scatter.area[1]) * draws.Next();
        // With three choices a draw of 0.5 gives 1, while a draw of 1 would give 3 and is held at
        // 2.
        const int choice = std::min(static_cast<int>(draws.Next() * static_cast<float>(choices)), choices - 1);
        tree.prototype = scatter.prototypes[static_cast<std::size_t>(choice)];
        // A range of equal ends still uses up its draw, so changing scales never moves trees.
        tree.widthScale = scatter.widthScale[0] + (scatter.widthScale[1] - scatter.widthScale[0]) * draws.Next();
        tree.heightScale = scatter.heightScale[0] + (scatter.heightScale[1] - scatter.heightScale[0]) * draws.Next();
        trees.push_back(tree);
    }
    return trees;
}
