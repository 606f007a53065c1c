#pragma once
// The reference page of the scene description (docs/scene-description.md), made from what
// the writer accepts: every class it can create, each field with its type, its default as
// the engine's transfer writes a fresh object, and its meaning from the tables beside this
// file; the compact descriptions of the registered writers with their keys; the manager
// slots of "mainData"; the objects of the built-in resource file; what each older
// m_Version of the build settings switches on; and the enumerations fields take.
//
// A class, field, manager slot or stored value type without a line in the tables is an
// error that names each one: the page cannot leave out what the writer accepts.

#include <nlohmann/json.hpp>

#include <string>

// Writes the page for the classes and compact descriptions registered now, with the objects
// of the built-in resource file's description; false with the missing entries listed.
bool WriteSceneReference(const nlohmann::ordered_json& builtinResources, std::string& page, std::string& error);
