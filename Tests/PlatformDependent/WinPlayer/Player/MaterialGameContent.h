#pragma once
// Shaders, materials and the script mapper of a test game, described for the data writer
// (the shader texts written as files beside the data), and the check that a script
// reported each material and each shader lookup as the written data holds them.

#include <nlohmann/json.hpp>

#include <string>

namespace scripted_game
{
// Writes the shader files into the folder and returns the objects: the script mapper at
// its manager's path ID (5), then shaders and materials from path ID 70 on. The material
// stored as data of an older version needs the file's type trees.
nlohmann::ordered_json MaterialObjects(const std::string& shaderFolder, bool olderVersion);
// The reporter script's fields: the materials and the shader names it looks up.
nlohmann::ordered_json MaterialReporterFields(bool olderVersion);
// Checks the "MaterialReporter:" lines of the log; shader names are the objects' own, as
// the data's version (before 2.1) asks.
void ExpectMaterialsReported(const std::string& log, bool olderVersion);
} // namespace scripted_game
