#pragma once
// The game's resources from a data folder's description: the objects of one of its files,
// each under a resource name, listed by the resource manager that "mainData" holds, so that
// scripts load them by name (Resources.Load("Props/Beacon")) or by folder (LoadAll("Props")).
//
//   { "files": { "mainData": { ... }, "resources.assets": { "objects": [ ... ] } },
//     "resources": { "file": "resources.assets",
//                    "assets": [ { "name": "Props/Beacon", "pathID": 2 } ] } }
//
// "file" names a file of the description (any of them, "mainData" too); each asset names an
// object of it by path ID. Names are stored lower-cased; several assets may share one. The
// manager goes to "mainData" at its manager slot's path ID (15), and the file becomes an
// external reference of "mainData" when it is not one yet.

#include <nlohmann/json.hpp>

#include <string>

// The description with its "resources" turned into the resource manager of "mainData";
// a description without "resources" is copied as it is.
bool ExpandResourcesOfDataFolder(const nlohmann::ordered_json& description, nlohmann::ordered_json& expanded,
                                 std::string& error);
