#pragma once
// The geometry of the primitive shapes a mesh description may name, with normals and UVs,
// one sub-mesh of triangles wound clockwise seen from outside (the engine's front faces):
//   "cube"      edge "size" (1 by default), each face a grid of "cells" × "cells" quads
//               (1 by default: 24 vertices, four per face; at most 64);
//   "quad"      4 vertices in the xy plane facing -z, edge "size", UV (0, 0) at its
//               -x -y corner and (1, 1) at +x +y;
//   "sphere"    diameter 1, 24 segments around y, 16 rings from pole to pole;
//   "cylinder"  height 2 and diameter 1 along y, 24 segments, flat caps of their own;
//   "capsule"   height 2 and diameter 1 along y: a cylinder of height 1 between two
//               half spheres of diameter 1;
//   "plane"     10 x 10 in the xz plane facing +y, 10 x 10 cells;
//   "skinnedTube" an open tube along +y from 0, "segments" (4) of "segmentLength" (1) with
//               "radius" (0.25), 16 sides and 4 rings per segment, skinned to one bone
//               per segment: bone k's joint is at y = k × segmentLength, and across each
//               joint (a quarter segment either side) the weight moves linearly from the
//               lower bone to the upper one. Its bind poses are the inverses of the joints'
//               rest matrices (translations by -k × segmentLength along y).

#include "Tools/DataWriter/Mesh/MeshArrays.h"

#include <nlohmann/json.hpp>

#include <string>

// Fills the arrays for the description's "primitive"; false with the reason for an
// unknown one.
bool PrimitiveArrays(const nlohmann::ordered_json& description, MeshArrays& arrays, std::string& error);
