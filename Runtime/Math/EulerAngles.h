#pragma once
// Euler angles (x, y, z) in radians stand for the rotation qy · qx · qz: about z
// first, then x, then y (the matrix Ry · Rx · Rz).

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct Matrix3x3f;

Quaternionf EulerToQuaternion(const Vector3f& euler);
// The angles of a rotation, each in [-0.0001, 2π - 0.0001].
Vector3f QuaternionToEuler(const Quaternionf& q);
// The angles of the rotation matrix m. False in gimbal lock (x at ±π/2), where the
// turn about the vertical is put in y and z is 0.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);
// Brings angles from (-2π, 2π) into [-0.0001, 2π - 0.0001] with one turn at most;
// the small margin keeps angles that round to just below zero at zero.
void WrapEulerAnglesPositive(Vector3f& euler);
