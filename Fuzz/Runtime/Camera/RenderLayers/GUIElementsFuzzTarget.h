#pragma once
// The input of the GUI elements fuzzer: scene records (Tools/fuzz/SceneFuzzRecords.h) of
// the kinds below. Every record but a texture's starts, after the game object's position
// and scale where it has a game object, with a mode byte (GUIFuzzMode bits), then the
// object's stored fields, written without references to other objects (transfer flag 2).
// A texture record holds its width and height less one (a byte each) and four colour bytes.

#include <cstdint>

enum GUIFuzzRecordKind : std::uint8_t
{
    kGUIFuzzFont = 0,
    kGUIFuzzTexture = 1,
    // Position; the text mesh beside a mesh renderer.
    kGUIFuzzTextMesh = 2,
    // Position and scale.
    kGUIFuzzGUIText = 3,
    kGUIFuzzGUITexture = 4,
    // A camera's normalised viewport (four floats) before the mode byte; the layer's fields.
    kGUIFuzzGUILayer = 5,
    kGUIFuzzRecordKinds = 6,
};

enum GUIFuzzMode : std::uint8_t
{
    kGUIFuzzBigEndian = 0x1,
    // Through the converting reader against the class's tree, else the fast reader.
    kGUIFuzzSafeReader = 0x2,
    // Bits 2 and 3: with the converting reader, the stored version of the class (and of
    // a font's glyphs); 0 keeps the class's own.
    kGUIFuzzVersionShift = 2,
    kGUIFuzzVersionMask = 0xC,
    // The latest font (texts, text meshes) or texture (fonts, GUI textures) is referenced.
    kGUIFuzzLinkLatest = 0x10,
    // Fonts and texts get the built-in GUI texture material, so that texts draw.
    kGUIFuzzLinkMaterial = 0x20,
};

// Transfer flag 2: references to other objects are left out.
constexpr int kGUIFuzzTransferFlags = 0x2;
