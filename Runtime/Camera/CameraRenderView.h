#pragma once
// What a camera hands down to the drawing of one render: where it looks from and how it
// projects, where it draws and how it clears there, and the replacement shader its
// materials are drawn with. The forward render loop and the depth-texture pass draw
// from it alone and never ask the render manager which camera called them.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>

class Camera;
class RenderTexture;
class Shader;

struct CameraRenderView
{
    // The camera's world position.
    Vector3f position{};
    Matrix4x4f worldToCamera = Matrix4x4f().SetIdentity();
    Matrix4x4f projection = Matrix4x4f().SetIdentity();
    bool orthographic = false;
    // The camera Transform's (0, 0, 1) in world space.
    Vector3f forward{0.0f, 0.0f, 1.0f};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    std::uint32_t cullingMask = ~0u;
    // Per layer, how far the far plane moves for that layer (0: not at all).
    float layerCullOffsets[32] = {};
    // The rectangle drawn into on the render target, in pixels: x, y, width, height.
    int viewport[4] = {};
    // Null: the screen.
    RenderTexture* renderTarget = nullptr;
    // CameraClearFlags and the colour the solid-colour clear uses.
    int clearFlags = 0;
    ColorRGBAf backgroundColor{};
    // The camera that renders, whose target and viewport are set again after shadow maps
    // drew elsewhere; null for a view of no camera (nothing is restored).
    Camera* camera = nullptr;
    // Null: every material draws with its own shader.
    Shader* replacementShader = nullptr;
    // Chooses the replacement's subshader by the value the material's shader gives it;
    // empty: the replacement's first subshader for every material.
    std::string replacementTag;
};
