#pragma once
// Grab and off-screen passes project their textures onto the current camera's picture.
// The shader library sits below cameras and reaches the camera's matrices through the
// hooks installed here at start-up.

void InstallTexturePassCameraHooks();
