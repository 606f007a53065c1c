#pragma once
// Drawing a skybox material around the camera that clears with it: a cube centred on the
// camera, scaled to stay within its far plane, one face per pass for a six-sided
// skybox shader and the whole cube per pass (looked up by direction) otherwise.

#include <string>

class Camera;
class Material;
class Shader;

// The half size of the cube relative to the far plane: its corners stay inside it.
constexpr float kSkyboxFarScale = 0.576f;

// clear: the skybox stands in for clearing colour and depth (always passes the depth
// test and writes depth).
void DrawSkybox(const Camera& camera, Material* material, bool clear, Shader* replacementShader,
                const std::string& replacementTag);
