#pragma once
// Asset bundles from a JSON description: the bundle's serialized files, the first of
// which gains the bundle's directory object, packed into a web-data stream.
//
//   { "files": { "CustomAssetBundle-crates": { ...a file... },
//                "CustomAssetBundle-crates-textures": { ...a file... } },
//     "assetBundle": { "name": "crates", "pathID": 1, "version": 2,
//                      "assets": [ { "name": "Tower", "asset": { "m_FileID": 0, "m_PathID": 2 } } ],
//                      "mainAsset": { "m_FileID": 0, "m_PathID": 2 } } }
//
// Files are described as in a data folder and keep their order; their names are the names
// the stream lists ("CustomAssetBundle-…", or "BuildPlayer-<level>" and
// "BuildPlayer-<level>.sharedAssets" for a streamed level). The directory object goes to
// the first file at "pathID" (1 unless given). Asset names are stored lower-cased; several
// assets may share one. Pointers are given as the first file sees them. Each asset's
// preload range lists the objects it reaches through pointers within the bundle's files,
// itself first, in the order they are reached; the main asset shares the range of an entry
// for the same asset. "version": 1 writes the first layout (names mapped straight to
// assets, the main asset a pointer), which needs type trees in the first file.
//
// A data folder's description may hold bundles beside its files:
//   { "files": { ... }, "bundles": { "crates.quarn3d": { ...a bundle... } } }
// each written into the folder as a web-data stream under its name (one plain file name).

#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The bundle's files, in order, as they are packed into its stream.
bool WriteAssetBundleFilesFromJson(const nlohmann::ordered_json& description, std::vector<WebStreamFileSource>& files,
                                   std::string& error, ScriptComponentDefaults* scripts = nullptr);
// The bundle's files packed into a web-data stream.
bool WriteAssetBundleStreamFromJson(const nlohmann::ordered_json& description, std::string& stream,
                                    std::string& error, ScriptComponentDefaults* scripts = nullptr);
// Adds each bundle of a data folder's description ("bundles", when present) to the folder's
// writer as a file of its own.
bool AssetBundlesOfDataFolder(const nlohmann::ordered_json& folderDescription, DataFolderWriter& folderWriter,
                              std::string& error, ScriptComponentDefaults* scripts = nullptr);
// Writes each bundle of a data folder's description ("bundles", when present) into the folder.
bool WriteAssetBundlesOfDataFolder(const nlohmann::ordered_json& folderDescription, const std::string& folder,
                                   std::string& error, ScriptComponentDefaults* scripts = nullptr);
