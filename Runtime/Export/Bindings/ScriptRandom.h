#pragma once
// The random generator that scripts share: one 32-bit state, seeded with the time when
// the player starts: one state of the engine's linear congruential generator.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

std::int32_t GetScriptRandomSeed();
void SetScriptRandomSeed(std::int32_t seed);

// One step: a value from 0 to 32767.
int ScriptRandomStep();
// One step as a float from 0 to 1, both ends included.
float ScriptRandomUnit();

// One step; t × min + (1 − t) × max.
float ScriptRandomRange(float min, float max);
// From min up to (not including) max, or down to (not including) max when min > max;
// min itself, without a step, when they are equal.
int ScriptRandomRangeInt(int min, int max);
Vector3f ScriptRandomOnUnitSphere();
Vector3f ScriptRandomInsideUnitSphere();
Vector2f ScriptRandomInsideUnitCircle();
// Never with w below 0.
Quaternionf ScriptRandomRotation();
