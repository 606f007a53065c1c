#pragma once
// Trees scattered over a terrain by a seeded generator, so that a description can plant
// hundreds of trees in a few lines and a test can compute where each one stands:
//
//   "treeScatters": [ { "seed": 7, "count": 300, "prototypes": [0, 1], "area": [0.1, 0.1, 0.9, 0.9],
//                       "widthScale": [0.8, 1.2], "heightScale": [0.7, 1.3] } ]
//
// The generator is 32-bit: it starts at the seed and each draw makes
// state = state × 214013 + 2531011 (wrapping) and gives the fraction
// ((state >> 16) & 0x7FFF) / 32767 in single precision. Each tree takes five draws f1..f5 in
// that order: x = x0 + (x1 − x0) f1 and z = z0 + (z1 − z0) f2 inside "area" [x0, z0, x1, z1]
// (normalized terrain coordinates, the whole terrain by default); its prototype is the
// entry min(⌊f3 n⌋, n − 1) of the n "prototypes" (every tree prototype by default); its
// width and height scales are a + (b − a) f4 and a + (b − a) f5 of the ranges [a, b] given
// (1 by default). Each tree then stands on the ground, like the listed trees.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct TreeScatter
{
    std::uint32_t seed = 0;
    int count = 0;
    std::vector<int> prototypes;
    float area[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float widthScale[2] = {1.0f, 1.0f};
    float heightScale[2] = {1.0f, 1.0f};
};

struct ScatteredTree
{
    float x = 0.0f;
    float z = 0.0f;
    int prototype = 0;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
};

// The largest "count" of one scatter.
constexpr int kMaximumScatteredTrees = 100000;

// Reads one scatter over a terrain with the given number of tree prototypes; false with the
// reason.
bool TreeScatterFromJson(const nlohmann::ordered_json& description, int prototypeCount, TreeScatter& scatter,
                         std::string& error);

// The scatter's trees in the order drawn.
std::vector<ScatteredTree> ScatterTrees(const TreeScatter& scatter);
