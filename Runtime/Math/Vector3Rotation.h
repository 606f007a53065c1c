#pragma once
// Rotating and interpolating directions: the vector operations that turn one
// direction toward another rather than moving along a straight line.

#include "Runtime/Math/Vector3.h"

// Turns current toward target by at most maxRadiansDelta while its length steps
// toward target's by at most maxMagnitudeDelta.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta);
// Interpolates direction along the arc and length linearly.
Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t);
// Makes a unit and b a unit vector perpendicular to it.
void OrthoNormalize(Vector3f& a, Vector3f& b);
// As OrthoNormalize, then makes c a unit vector perpendicular to both.
void OrthoNormalize3(Vector3f& a, Vector3f& b, Vector3f& c);
