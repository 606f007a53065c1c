/*
 * Turns detail layer rules into grids of densities and writes them to a terrain's detail database.
 * ApplyDetailLayers samples each rule once per cell through DetailDensityAt, which is handed only
 * numbers and so needs no terrain. ReadDensity is the one gate every resulting density passes.
 * Work runs in two passes, with all grids computed in memory first and then written in list order.
 */
#include "Tools/DataWriter/Terrain/DetailLayerRules.h"

#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

bool ReadDensity(const Json& value, int& density, std::string& error)
{
    // A missing density arrives as null and is refused here, as is 3.0, which JSON holds as
    // floating-point. The range is checked in 64 bits before narrowing to int, where 4294967299
    // would otherwise turn into 3.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 255)
    {
        error = "a detail density is a whole number 0 to 255";
        return false;
    }
    density = value.get<int>();
    return true;
}
} // namespace

// Checks the rule again on every call, so it can be used without ApplyDetailLayers. `density` is
// set only when the result is true.
bool DetailDensityAt(const Json& rule, float x, float z, float h, int& density, std::string& error)
{
    if (!rule.is_object())
    {
        error = "a detail layer is { \"layer\": n, \"rule\": ... }";
        return false;
    }
    const std::string name = rule.value("rule", std::string());
    if (name == "constant")
        return ReadDensity(rule.value("density", Json()), density, error);
    if (name == "stripes")
    {
        const Json& count = rule.value("count", Json());
        const std::string axis = rule.value("axis", std::string("x"));
        const Json& densities = rule.value("densities", Json());
        if (!count.is_number_integer() || count.get<std::int64_t>() < 1 || count.get<std::int64_t>() > 65536 ||
            !densities.is_array() || densities.empty() || (axis != "x" && axis != "z"))
        {
            error = "\"stripes\" takes a \"count\" of 1 to 65536, an \"axis\" x or z and a list of \"densities\"";
            return false;
        }
        const int stripes = count.get<int>();
        const float along = axis == "x" ? x : z;
        // With 8 stripes, 0.3 gives 2.4 and so stripe 2; two densities [4, 0] then repeat as 2 % 2
        // = 0, giving 4. The clamp keeps a coordinate of exactly 1 in the last stripe, 7 rather
        // than 8, and a negative one in stripe 0.
        const int stripe = std::clamp(static_cast<int>(along * static_cast<float>(stripes)), 0, stripes - 1);
        return ReadDensity(densities[static_cast<std::size_t>(stripe) % densities.size()], density, error);
    }
    if (name == "heightBands")
    {
        const Json& bands = rule.value("bands", Json());
        if (!bands.is_array() || bands.empty())
        {
            error = "\"heightBands\" takes a list of \"bands\"";
            return false;
        }
        for (std::size_t i = 0; i < bands.size(); ++i)
        {
            const Json& band = bands[i];
            const bool last = i + 1 == bands.size();
            if (!band.is_object() || (!last && !band.value("below", Json()).is_number()))
            {
                error = "a height band is { \"below\": h, \"density\": d }, the last one without \"below\"";
                return false;
            }
            // Bands are tried in list order with a strict bound, so a height equal to "below"
            // falls to the next band. Reading band["below"] relies on the check above, because the
            // const operator[] needs the key to exist; the last band skips that read.
            if (last || h < band["below"].get<float>())
                return ReadDensity(band.value("density", Json()), density, error);
        }
    }
    error = "no detail layer rule \"" + name + "\" (constant, stripes, heightBands)";
    return false;
}

bool ApplyDetailLayers(const Json& layers, TerrainData& terrain, std::string& error)
{
    if (!layers.is_array())
    {
        error = "\"detailLayers\" is a list";
        return false;
    }
    DetailDatabase& details = terrain.GetDetailDatabase();
    const Heightmap& heightmap = terrain.GetHeightmap();
    const int resolution = details.GetResolution();
    const float terrainHeight = heightmap.GetSize().y;
    // An empty list is accepted even without a detail grid, since nothing would be written.
    if (!layers.empty() && resolution <= 0)
    {
        error = "detail layers need a terrain with a detail resolution";
        return false;
    }
    // Every rule is evaluated before the first write, so a faulty one leaves the terrain as it was.
    std::vector<std::pair<int, std::vector<int>>> densities;
    for (const Json& layer : layers)
    {
        // A layer that is not an object becomes a null index and fails the next check, so the
        // value() calls further down only meet objects.
        const Json& index = layer.is_object() ? layer.value("layer", Json()) : Json();
        if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
            index.get<std::int64_t>() >= static_cast<std::int64_t>(details.GetDetailPrototypes().size()))
        {
            error = "a detail layer's \"layer\" names no detail prototype";
            return false;
        }
        std::vector<int> cells(static_cast<std::size_t>(resolution) * static_cast<std::size_t>(resolution));
        const bool heightBands = layer.value("rule", Json()) == "heightBands";
        for (int j = 0; j < resolution; ++j)
        {
            for (int i = 0; i < resolution; ++i)
            {
                // Cell centres are sampled: with a resolution of 4, x runs 0.125, 0.375, 0.625,
                // 0.875 and never touches 0 or 1.
                const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(resolution);
                const float z = (static_cast<float>(j) + 0.5f) / static_cast<float>(resolution);
                // Only "heightBands" reads h, so other rules skip the height lookup. A terrain of
                // zero height gives 0 instead of a division by zero.
                const float h = heightBands && terrainHeight > 0.0f
                                    ? heightmap.GetInterpolatedHeight(x, z) / terrainHeight
                                    : 0.0f;
                if (!DetailDensityAt(layer, x, z, h, cells[static_cast<std::size_t>(j) * resolution + i], error))
                    return false;
            }
        }
        densities.emplace_back(index.get<int>(), std::move(cells));
    }
    for (const auto& [layer, cells] : densities)
        details.SetLayers(0, 0, resolution, resolution, layer, cells.data());
    return true;
}
