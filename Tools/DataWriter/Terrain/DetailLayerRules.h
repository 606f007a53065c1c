#pragma once
// Detail densities from rules, stored as the engine stores them (through the detail
// database's own block writes into its patches):
//
//   "detailLayers": [ { "layer": 0, "rule": "constant", "density": 3 },
//                     { "layer": 1, "rule": "stripes", "axis": "x", "count": 8, "densities": [4, 0] },
//                     { "layer": 2, "rule": "heightBands",
//                       "bands": [ { "below": 0.3, "density": 6 }, { "density": 0 } ] } ]
//
// "layer" is the index of a detail prototype. Each rule sets every cell of the detail grid
// (R cells a side, the terrain's detail resolution): cell (i, j) stands for the normalized
// point ((i + 0.5) / R, (j + 0.5) / R), j along z. Rules: "constant" (one density),
// "stripes" (the densities cycled over "count" equal stripes across "axis" "x" or "z"),
// "heightBands" (h, the ground's height under the point as a fraction of the terrain's
// height; the first band whose "below" bound h is under wins, the last takes the rest).
// Densities are whole numbers 0 to 255 (instances per cell). Rules apply in order; a later
// rule for the same layer replaces the earlier one's cells.

#include <nlohmann/json.hpp>

#include <string>

class TerrainData;

// The density the rule gives at normalized (x, z), where the ground stands at the height
// fraction h; false with the reason.
bool DetailDensityAt(const nlohmann::ordered_json& rule, float x, float z, float h, int& density, std::string& error);

// Writes the layers into the terrain's detail database, whose prototypes and resolution
// are set; false with the reason, before anything is written when a rule is faulty.
bool ApplyDetailLayers(const nlohmann::ordered_json& layers, TerrainData& terrain, std::string& error);
