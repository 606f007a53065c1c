/*
 * Turns one vector toward another along the arc between them and makes vector sets orthonormal.
 * Rotation splits each input into a unit direction and a length, turns the direction about an axis
 * perpendicular to both, and scales the result by a separately computed length. Vectors too short
 * to have a direction, and nearly parallel pairs, fall back to straight-line movement.
 */
#include "Runtime/Math/Vector3Rotation.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Scalar.h"

#include <cmath>

namespace
{
Vector3f RotateAboutAxis(const Vector3f& v, const Vector3f& axis, float angle)
{
    Matrix3x3f rotation;
    AxisAngleToMatrix3x3(axis, angle, rotation);
    return rotation.MultiplyVector3(v);
}
} // namespace

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (currentLength > 0.00001f && targetLength > 0.00001f)
    {
        Vector3f a = current / currentLength;
        Vector3f b = target / targetLength;
        float d = Dot(a, b);
        // Within about 0.26 degrees the cross product is too short to give a reliable axis, so the
        // step is linear.
        if (d > 0.99999f)
            return StepTowards(current, target, maxMagnitudeDelta);

        Vector3f axis;
        float angle;
        if (d < -0.99999f)
        {
            // Opposite directions: any perpendicular axis turns one into the other.
            axis = AnyPerpendicular(a);
            angle = maxRadiansDelta;
        }
        else
        {
            axis = NormalizeVector3(CrossProduct(a, b));
            float between = std::acos(d);
            // Capping at the angle between them stops the turn on target: with 90 degrees between
            // and a limit of 30, three calls arrive.
            angle = maxRadiansDelta < between ? maxRadiansDelta : between;
        }
        Vector3f direction = RotateAboutAxis(a, axis, angle);
        return direction * StepTowardsFloat(currentLength, targetLength, maxMagnitudeDelta);
    }
    return StepTowards(current, target, maxMagnitudeDelta);
}

Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    float aLength = Magnitude(a);
    float bLength = Magnitude(b);
    if (aLength < 0.00001f || bLength < 0.00001f)
        return LerpVector3(a, b, t);

    // Lengths 2 and 4 at t = 0.5 give 3; for perpendicular inputs the direction then turns 45
    // degrees.
    float length = aLength * (1.0f - t) + bLength * t;
    float d = Dot(a, b) / (aLength * bLength);
    if (d > 0.99999f)
        return LerpVector3(a, b, t);

    Vector3f aDirection = a / aLength;
    Vector3f axis;
    float angle;
    if (d < -0.99999f)
    {
        axis = AnyPerpendicular(aDirection);
        angle = t * kPI;
    }
    else
    {
        axis = NormalizeVector3(CrossProduct(a, b));
        angle = t * std::acos(d);
    }
    return RotateAboutAxis(aDirection, axis, angle) * length;
}

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    float aLength = Magnitude(a);
    a = aLength > 0.00001f ? a / aLength : Vector3f{1.0f, 0.0f, 0.0f};

    // Needs a to be unit already: with a = (1,0,0), b = (3,4,0) loses 3 along a, leaving (0,4,0).
    b -= Dot(a, b) * a;
    float bLength = Magnitude(b);
    b = bLength < 0.00001f ? AnyPerpendicular(a) : b / bLength;
}

void OrthoNormalize3(Vector3f& a, Vector3f& b, Vector3f& c)
{
    float aLength = Magnitude(a);
    a = aLength > 0.00001f ? a / aLength : Vector3f{1.0f, 0.0f, 0.0f};

    b -= Dot(a, b) * a;
    float bLength = Magnitude(b);
    b = bLength > 0.00001f ? b / bLength : AnyPerpendicular(a);

    float ac = Dot(a, c);
    float bc = Dot(b, c);
    c = c - ac * a - bc * b;
    float cLength = Magnitude(c);
    // For c in the plane of a and b, their cross product serves, already unit length because they
    // are perpendicular units.
    c = cLength > 0.00001f ? c / cLength : CrossProduct(a, b);
}
