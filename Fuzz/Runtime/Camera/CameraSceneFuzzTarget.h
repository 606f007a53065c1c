#pragma once
// The input of the camera scene fuzzer: records of a kind byte, a 16-bit little-endian
// length and that many bytes. The bytes of a component record start with its game
// object's position (three floats), then the component's stored fields in the native
// byte order; a settings record holds the render settings' stored fields. A scaled mesh
// renderer record holds its parent's scale (three floats) between the position and the
// mesh renderer's fields; it draws a unit cube.

#include <cstdint>

enum CameraFuzzRecordKind : std::uint8_t
{
    kCameraFuzzRenderSettings = 0,
    kCameraFuzzCamera = 1,
    kCameraFuzzLight = 2,
    kCameraFuzzBoxRenderer = 3,
    kCameraFuzzScaledMeshRenderer = 4,
    kCameraFuzzRecordKinds = 5,
};
