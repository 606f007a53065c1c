#pragma once
// What serialized-dump prints: a serialized file's header, type trees, object table,
// external references and text as one JSON object, optionally with each object's
// values decoded by its stored tree.

#include <nlohmann/json.hpp>

#include <string>

// False (with the reason) when the file is refused or an object cannot be decoded.
bool DumpSerializedFile(const std::string& path, bool withValues, nlohmann::ordered_json& dump, std::string& error);
