#pragma once
// What grab and off-screen passes do when they are applied. A grab pass copies what has
// been drawn so far into a pass texture and publishes it as a global texture, projected
// so that the object being drawn samples the picture behind itself; an off-screen pass
// draws the object into a cleared pass texture and publishes it as "_OffScreenTexture"
// before the next pass is applied.
//
// Pass textures are temporary render textures kept by slot (grab passes share slot 0,
// off-screen passes slot 1) from frame to frame, replaced when the wanted size changes.
// They belong to the render buffer manager; shutdown forgets them right after the render
// buffer manager's clean-up. Main thread only.

class GrabPass;
struct Matrix4x4f;
class OffscreenPass;
class RenderManagerCamera;
class RenderTexture;
class TexturePass;

// What the passes need of cameras and image filters, which the camera library registers
// at start-up. Without them nothing is copied, no image-filter target is known and the
// camera matrices are the identity.
struct TexturePassCameraHooks
{
    // Draws the source (none: the copy material's texture as it is) into the destination
    // with the image filters' copy material.
    void (*blit)(RenderTexture* source, RenderTexture* destination) = nullptr;
    // The camera's temporary image-filter render texture, or null.
    RenderTexture* (*imageFilterTarget)(RenderManagerCamera& camera) = nullptr;
    void (*cameraMatrices)(RenderManagerCamera& camera, Matrix4x4f& projection, Matrix4x4f& worldToCamera) = nullptr;
};
void SetTexturePassCameraHooks(const TexturePassCameraHooks& hooks);

// The pass's slot texture of its wanted size: a square of the texture size when one is
// set, else the active render texture's (or the screen's) size times the texture scale,
// rounded to the nearest integer, halves away from zero. Null when none can be had.
RenderTexture* GetPassTexture(TexturePass& pass);
// Answers false: a grab pass draws nothing. Does nothing outside a render loop.
bool ApplyGrabPass(GrabPass& pass);
// The ordinary pass's answer, drawn into the pass texture.
bool ApplyOffscreenPass(OffscreenPass& pass);
// Binds the texture to the global texture property with a projection from the current
// renderer's object space onto the current camera's picture: bias × projection ×
// world-to-camera × object-to-world, object-linear texture generation. Does nothing
// outside a render loop.
void BindScreenTexture(RenderTexture& texture, int propertyID);

void ResetOffScreenPassTextures();
