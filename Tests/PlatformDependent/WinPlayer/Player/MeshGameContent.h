#pragma once
// Meshes of a test game, described for the data writer (plain, compressed at each level,
// 32-bit indices and, in a file with type trees, the older stored versions), and the
// check that a script reported each as the writer built it.

#include <nlohmann/json.hpp>

#include <string>

namespace scripted_game
{
// The mesh objects from path ID 30 on; the older versions need the file's type trees.
nlohmann::ordered_json MeshObjects(bool olderVersions);
// Path-ID pointers to those meshes, for a script field.
nlohmann::ordered_json MeshPointers(bool olderVersions);
// Checks the "MeshReporter:" lines of the log against meshes built from the same
// descriptions: exactly, or for compressed positions within their quantisation step.
void ExpectMeshesReported(const std::string& log, bool olderVersions);
} // namespace scripted_game
