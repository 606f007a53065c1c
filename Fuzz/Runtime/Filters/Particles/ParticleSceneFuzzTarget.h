#pragma once
// The input of the particle scene fuzzer: records of a kind byte, a 16-bit little-endian
// length and that many bytes. Emitter, line and trail records start with their game
// object's position (three floats), then the component's stored fields in the native byte
// order; a mesh record holds a mesh's stored fields, handed to the last mesh emitter's
// filter; animator, collider and particle renderer records hold their stored fields and
// join the game object of the last emitter.

#include <cstdint>

enum ParticleFuzzRecordKind : std::uint8_t
{
    kParticleFuzzEllipsoidEmitter = 0,
    kParticleFuzzMeshEmitter = 1,
    kParticleFuzzMesh = 2,
    kParticleFuzzAnimator = 3,
    kParticleFuzzCollider = 4,
    kParticleFuzzRenderer = 5,
    kParticleFuzzLine = 6,
    kParticleFuzzTrail = 7,
    kParticleFuzzRecordKinds = 8,
};
