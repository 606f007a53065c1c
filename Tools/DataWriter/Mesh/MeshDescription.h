#pragma once
// Meshes from a compact description, for tests, benchmarks and the demo:
//
//   { "pathID": 30, "class": "Mesh", "mesh": { "primitive": "cube", "size": 2 } }
//
// The "mesh" object holds either a primitive ("cube", "quad", "sphere", "capsule",
// "cylinder" or "plane", with normals and UVs, as PrimitiveShapes.h describes; "size" is
// the edge length of the cube and the quad, 1 by default) or explicit arrays: "vertices"
// [[x, y, z], ...], and optionally "normals", "tangents" ([x, y, z, w]), "uv", "uv1"
// ([u, v]), "colors" ([r, g, b, a] bytes), "boneWeights" ([w0, w1, w2, w3, i0, i1, i2, i3]:
// four weights and four bone indices a vertex), "bindPoses" (16 floats each, column-major), with "triangles" [i, ...] for one sub-mesh or
// "subMeshes" [[i, ...], ...] (a sub-mesh given as { "strip": [i, ...] } is a strip).
// Further keys: "name"; "indexFormat" 16 or 32 (16 by default); "compression" 0 to 3;
// "storedVersion" 1 to 4 (4 by default: the current layout; older versions have no
// compression, versions 1 and 2 keep normals and tangents together and version 1 keeps
// its 16-bit indices per level of detail). Triangles are wound clockwise seen from
// outside, the engine's front faces. The byte order is the file's. A file keeps one
// stored tree per type key, so meshes of an older version need a "typeKey" of their own
// in a file that holds meshes of another version.

#include <nlohmann/json.hpp>

#include <string>

class Mesh;

// Fills the mesh from the description through its editing calls; false with the reason.
bool BuildMeshFromDescription(const nlohmann::ordered_json& description, Mesh& mesh, std::string& error);

// Lets data descriptions hold meshes as above (the writer reads the "mesh" key of Mesh
// objects).
void RegisterMeshDescription();
