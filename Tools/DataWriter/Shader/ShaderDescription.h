#pragma once
// Shaders from shader text files, for tests, the demo and the built-in resource file,
// parsed by the engine's own shader class so that their stored default properties are
// the ones the text declares:
//
//   { "pathID": 104, "class": "Shader", "shader": { "file": "Skybox.shader" } }
//
// "file" is relative to the writer's working folder. A text with errors is an error; one
// whose subshaders all need more than the writer's device (programs, say) is written, as
// the player parses the stored text again on its own device. The object is named with the
// name its text declares; the object's "values" apply on top. Shaders parse on the
// current graphics device (the null device will do); without one they are an error.

#include <nlohmann/json.hpp>

#include <string>

class Shader;

// Reads the described file into the shader; false with the reason.
bool LoadShaderFromDescription(const nlohmann::ordered_json& description, Shader& shader, std::string& error);

// Lets data descriptions hold shaders as above (the writer reads the "shader" key of
// Shader objects).
void RegisterShaderDescription();
