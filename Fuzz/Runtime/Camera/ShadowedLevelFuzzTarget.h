#pragma once
// The input of the shadowed level fuzzer: records of a kind byte, a 16-bit little-endian
// length and that many bytes (Tools/fuzz/SceneFuzzRecords.h). A quality record holds
// ShadowedLevelQuality as raw bytes. The bytes of a component record start with its game
// object's position (three floats); a box record then holds the box's half size (three
// floats) before the renderer's stored fields; the other component records hold the
// component's stored fields: a camera's and a light's as this player stores them, a
// projector's in one of three forms (the current one, class version 1 with the viewport
// record, class version 2 with the older field names).

#include <cstdint>

enum ShadowedLevelRecordKind : std::uint8_t
{
    kShadowedLevelQuality = 0,
    kShadowedLevelCamera = 1,
    kShadowedLevelLight = 2,
    kShadowedLevelBox = 3,
    kShadowedLevelProjector = 4,
    kShadowedLevelProjectorVersion1 = 5,
    kShadowedLevelProjectorOldNames = 6,
    kShadowedLevelRecordKinds = 7,
};

// The current quality level's shadow values, unchecked as scripts and data may set them.
struct ShadowedLevelQuality
{
    std::int32_t shadows;
    std::int32_t shadowResolution;
    std::int32_t shadowCascades;
    float shadowDistance;
    std::int32_t pixelLightCount;
};
