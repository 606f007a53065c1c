/*
 * Checks rotation, spherical blending and orthonormalising of Vector3f. RotateTowards and
 * Vector3Slerp treat direction and length separately, turning one along the arc while the other
 * changes linearly. The tables concentrate on input without a unique plane of rotation, where
 * AnyPerpendicular supplies the axis or a straight step replaces the turn.
 */
#include "Runtime/Math/Vector3Rotation.h"

#include "Tests/Runtime/Math/MathTestUtility.h"

#include <gtest/gtest.h>

TEST(Vector3Rotation, RotateTowards)
{
    struct Case
    {
        const char* name;
        Vector3f current, target;
        // The turn and the change of length have separate limits; neither uses up the other.
        float maxRadians, maxMagnitude;
        Vector3f expected;
    };
    // In the limited turn the length becomes 2.5, and 2.5 · cos 45° = 1.7678 for x and y. A zero
    // vector has no direction to turn, so it moves straight toward the target by maxMagnitude.
    const Case cases[] = {
        // A quarter turn limited to 45 degrees; length 2 steps toward 3 by 0.5.
        {"limited turn", {2.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, 0.78539816f, 0.5f, {1.76776695f, 1.76776695f, 0.0f}},
        {"whole turn", {2.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, 10.0f, 10.0f, {0.0f, 3.0f, 0.0f}},
        // Opposite: turns about AnyPerpendicular((1, 0, 0)) = y by the full allowance.
        {"opposite", {1.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, 0.5f, 0.0f, {0.877582562f, 0.0f, -0.479425539f}},
        // Same direction: a straight step.
        {"parallel", {1.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 1.0f, 1.0f, {2.0f, 0.0f, 0.0f}},
        {"from zero", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 3.0f}, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(RotateTowards(c.current, c.target, c.maxRadians, c.maxMagnitude), c.expected, kTolerance)) << c.name;
}

TEST(Vector3Rotation, Vector3Slerp)
{
    struct Case
    {
        const char* name;
        Vector3f a, b;
        float t;
        Vector3f expected;
    };
    // A quarter of the way, the length is 0.75 · √2 + 0.25 · 3 = 1.8107 and the angle 22.5
    // degrees, so z = 1.8107 · sin 22.5° = 0.6929. From zero the blend is linear: 0.25 · 4 = 1.
    const Case cases[] = {
        // Direction along the arc, length 1.5 halfway between 1 and 2.
        {"right angle", {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 0.5f, {1.06066017f, 1.06066017f, 0.0f}},
        {"quarter way", {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 3.0f}, 0.25f, {1.18287076f, 1.18287076f, 0.692909649f}},
        // Opposite: half of π about AnyPerpendicular((1, 0, 0)) = y.
        {"opposite", {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.5f, {0.0f, 0.0f, -1.0f}},
        {"parallel", {1.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, 0.5f, {2.0f, 0.0f, 0.0f}},
        {"from zero", {0.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, 0.25f, {0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(Vector3Slerp(c.a, c.b, c.t), c.expected, kTolerance)) << c.name;
}

TEST(Vector3Rotation, OrthoNormalize)
{
    struct Case
    {
        const char* name;
        Vector3f a, b;
        Vector3f expectedA, expectedB;
    };
    // The first vector keeps its direction and the second gives way. In the general row a is
    // divided by 3, b loses its part along a, 5/3 of that unit vector, and the remainder (2.4444,
    // -1.1111, -0.1111) is normalised.
    const Case cases[] = {
        {"general", {1.0f, 2.0f, 2.0f}, {3.0f, 0.0f, 1.0f},
         {0.333333333f, 0.666666667f, 0.666666667f}, {0.909588054f, -0.413449115f, -0.0413449115f}},
        {"zero a becomes x", {0.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        // b parallel to a: AnyPerpendicular((0, 1, 0)) = (-1, 0, 0).
        {"parallel b", {0.0f, 3.0f, 0.0f}, {0.0f, -2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // The function changes its arguments in place, so it works on copies of the constant row.
        Vector3f a = c.a;
        Vector3f b = c.b;
        OrthoNormalize(a, b);
        EXPECT_TRUE(Near(a, c.expectedA, kTolerance)) << c.name;
        EXPECT_TRUE(Near(b, c.expectedB, kTolerance)) << c.name;
    }
}

TEST(Vector3Rotation, OrthoNormalize3)
{
    struct Case
    {
        const char* name;
        Vector3f a, b, c;
        Vector3f expectedA, expectedB, expectedC;
    };
    // In the general row c ends up along -(a × b), with a × b = (2, 5, -6), because c · (a × b) =
    // -25. The third vector keeps its own side, so the result may be left-handed. In the staircase
    // row (1, 1, 1) loses its x and y parts and becomes z.
    const Case cases[] = {
        {"general", {1.0f, 2.0f, 2.0f}, {3.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 5.0f},
         {0.333333333f, 0.666666667f, 0.666666667f}, {0.909588054f, -0.413449115f, -0.0413449115f},
         {-0.248069469f, -0.620173673f, 0.744208408f}},
        {"staircase", {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f},
         {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        // c in the plane of a and b: a × b.
        {"c in plane", {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 3.0f}, {2.0f, 0.0f, 3.0f},
         {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
        // b parallel to a: AnyPerpendicular((1, 0, 0)) = (0, 1, 0).
        {"parallel b", {1.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f},
         {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        Vector3f a = c.a;
        Vector3f b = c.b;
        Vector3f third = c.c;
        // The order of arguments matters: b is fitted to a, and the third vector to both.
        OrthoNormalize3(a, b, third);
        EXPECT_TRUE(Near(a, c.expectedA, kTolerance)) << c.name;
        EXPECT_TRUE(Near(b, c.expectedB, kTolerance)) << c.name;
        EXPECT_TRUE(Near(third, c.expectedC, kTolerance)) << c.name;
    }
}
