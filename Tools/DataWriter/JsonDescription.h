#pragma once
// Serialized files and data folders from a small JSON description.
//
// A file:
//   { "version": 6, "bigEndian": false, "typeTrees": true, "userText": "",
//     "externals": [ { "pathName": "sharedassets0.assets", "type": 0,
//                      "guid": [0, 0, 0, 0], "secondPath": "" } ],
//     "objects": [ { "pathID": 1, "class": "Camera", "typeKey": 20,
//                    "values": { "m_Depth": 2 } } ] }
// Every key but "objects" may be left out. An object names a registered class by
// "class" (its name) or "classID"; its fields start from the class's defaults and the
// "values" given replace them, in the form serialized-dump prints (pointers as
// { "m_FileID": 1, "m_PathID": 2 }, typeless data as hex, "NaN" and "Infinity").
// The writer refuses what it cannot write, naming the file, the object's path ID and class
// and the key, and then writes nothing: a key it does not read (on a file, an external, an
// object or a data folder), a field the class does not serialize, a value of the wrong type
// or one that does not fit its field, and a pointer to a path ID that no object of its
// file has (or of the data folder's file that the external reference names). An object
// meant to point to a missing object (data testing how the player meets one) names those
// fields in "danglingPointers": [ "m_Shader", "m_Component.Array[0].second" ].
// A "BuildSettings" object's "m_Version" is this player's own version unless given.
// "storedVersion" stores the object as data of an older version of its class (the
// current fields, which readers of that version skip as they would skip what it lacks);
// it needs type trees and, beside current objects of its class, a "typeKey" of its own.
//
// A data folder: { "files": { "mainData": { ...a file... }, "level0": { ... } } }
// It may name the game's resources among its files' objects ("resources", see
// ResourcesDescription.h); "mainData" then gains the resource manager listing them. A
// game's "mainData" (one with the player settings) gains the built-in shaders in its
// script mapper's table of shaders by name (BuiltinShaderNames.h).
//
// A game with scripts uses the same objects: the "MonoManager" at its manager slot's path
// ID in "mainData" (6) lists the scripts in "m_Scripts" and names the game's assembly from
// index 2 on in "m_AssemblyNames" (a path relative to the data folder) and
// "m_AssemblyIdentifiers"; a "MonoScript" names its class ("m_ClassName", global
// namespace) and that assembly identifier; a "MonoBehaviour" points to its game object and
// its script ("m_Script") and is listed in the game object's components under class 114.
//
// A script component's "values" may also set its script's serialized fields by their
// declared names: numbers, booleans, strings and enums as JSON values, arrays and lists as
// JSON arrays (or { "Array": [...] }), nested serializable classes as objects, references
// as { "m_FileID": 0, "m_PathID": 7 }. Their layout comes from the script class itself, so
// writing them takes a `ScriptComponentDefaults` that runs scripts; a named field the class
// does not serialize is an error. Each script's components share a type key of their own
// (minus the script's path ID), since their stored trees differ by script.

#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class DataFolderWriter;
class TypeTree;

// The tree and default values of a script component whose script is the named class of
// the named assembly, as the engine's transfer writes a component holding a fresh
// instance of it.
class ScriptComponentDefaults
{
public:
    virtual ~ScriptComponentDefaults() = default;
    virtual bool DefaultsOfScript(const std::string& className, const std::string& assemblyIdentifier,
                                  TypeTree& tree, nlohmann::ordered_json& values, std::string& error) = 0;
};

// Writes an object of a class from a compact description of its own kind, held under a
// key of the object's description (a mesh's "mesh", say): its tree and native bytes. The
// object's "values" then apply on top of what it wrote.
typedef bool (*CompactObjectWriter)(const nlohmann::ordered_json& description, TypeTree& tree, Bytes& native,
                                    std::string& error);
// Objects of the class that hold the key are written by the writer; null removes it. A
// class may have writers under several keys (an object holds one of them at most); the
// objects a writer makes take `typeKey` unless they name their own "typeKey". `shape`
// tells what the value under the key holds (its name is the key): the writer checks each
// description against it before the writer reads it, and the reference page lists it.
void RegisterCompactObjectWriter(int classID, const std::string& key, CompactObjectWriter writer,
                                 const DescriptionKey& shape,
                                 std::int32_t typeKey = SerializedFileWriter::kClassIDTypeKey);

// A registered compact description: the class, and the shape of the value under its key.
struct RegisteredCompactDescription
{
    int classID;
    DescriptionKey shape;
};
// Every registered compact description, by class ID, then key.
std::vector<RegisteredCompactDescription> RegisteredCompactDescriptions();

// Encodes an object of a class from its merged values when the class stores some of them
// in a form of its own (a clip's compressed curves, say), through the engine's transfer.
typedef bool (*StoredObjectEncoder)(const TypeTree& tree, const nlohmann::ordered_json& values, Bytes& native,
                                    std::string& error);
// Objects of the class are encoded by the encoder; null returns them to plain encoding.
void RegisterStoredObjectEncoder(int classID, StoredObjectEncoder encoder);

// Sets the given values over the defaults, member by member; a member the defaults lack
// is an error naming it (after `path`).
bool MergeValues(nlohmann::ordered_json& defaults, const nlohmann::ordered_json& given, const std::string& path,
                 std::string& error);

// The tree and default values of a registered class, as the engine's transfer writes a
// fresh object of it.
bool DefaultsOfClass(int classID, TypeTree& tree, nlohmann::ordered_json& values, std::string& error);

// Adds the described objects, externals and text to a writer made with the
// description's settings.
bool SerializedFileSettingsFromJson(const nlohmann::ordered_json& description, SerializedFileWriterSettings& settings,
                                    std::string& error);
// Without `scripts`, a script component that sets script fields is an error.
bool AddJsonDescription(const nlohmann::ordered_json& description, SerializedFileWriter& writer, std::string& error,
                        ScriptComponentDefaults* scripts = nullptr);

bool WriteSerializedFileFromJson(const nlohmann::ordered_json& description, Bytes& bytes, std::string& error,
                                 ScriptComponentDefaults* scripts = nullptr);
// Writes the folder only when every file of it was made.
bool WriteDataFolderFromJson(const nlohmann::ordered_json& description, const std::string& folder, std::string& error,
                             ScriptComponentDefaults* scripts = nullptr);
// Adds the folder's files to the writer, which writes them later (beside files of other
// kinds, the folder's asset bundles say).
bool AddDataFolderFromJson(const nlohmann::ordered_json& description, DataFolderWriter& folderWriter,
                           std::string& error, ScriptComponentDefaults* scripts = nullptr);

// Reads the description from a file first. A syntax error names the file, line and column.
bool ReadJsonDescription(const std::string& path, nlohmann::ordered_json& description, std::string& error);
// The same for a description held in memory; `name` stands for the file in errors.
bool ParseJsonDescription(const std::string& text, const std::string& name, nlohmann::ordered_json& description,
                          std::string& error);
