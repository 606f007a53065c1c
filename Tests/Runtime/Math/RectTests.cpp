/*
 * Checks the half-open containment, the in-place intersection and the reset of Rectf, which is
 * given as x, y, width and height.
 */
#include "Runtime/Math/Rect.h"

#include <gtest/gtest.h>

TEST(Rect, ContainsExcludesTheRightAndTopEdges)
{
    const Rectf rect{1.0f, 2.0f, 3.0f, 4.0f};
    struct Case
    {
        float px, py;
        bool expected;
    };
    // The rectangle spans x from 1 to 4 and y from 2 to 6; the lower edges belong to it.
    const Case cases[] = {
        {1.0f, 2.0f, true},  {3.9f, 5.9f, true},  {2.0f, 4.0f, true},
        {4.0f, 3.0f, false}, {2.0f, 6.0f, false}, {0.99f, 3.0f, false}, {2.0f, 1.99f, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(rect.Contains(c.px, c.py), c.expected) << c.px << ", " << c.py;
        EXPECT_EQ(rect.Contains(Vector2f{c.px, c.py}), c.expected) << c.px << ", " << c.py;
    }
}

TEST(Rect, Intersect)
{
    struct Case
    {
        const char* name;
        Rectf a, b, expected;
    };
    // Overlap runs from the larger start to the smaller end: x from 2 to 4, y from 1 to 3. Apart
    // in x, that would be 3 to 1, so the width is held at 0.
    const Case cases[] = {
        {"overlap", {0, 0, 4, 4}, {2, 1, 4, 2}, {2, 1, 2, 2}},
        {"inside", {0, 0, 10, 10}, {2, 3, 1, 1}, {2, 3, 1, 1}},
        {"touching", {0, 0, 2, 2}, {2, 0, 2, 2}, {2, 0, 0, 2}},
        {"apart in x", {0, 0, 1, 1}, {3, 0, 1, 1}, {3, 0, 0, 1}},
        {"apart in y", {0, 0, 1, 1}, {0, -5, 1, 1}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        Rectf rect = c.a;
        rect.Intersect(c.b);
        EXPECT_EQ(rect, c.expected) << c.name;
    }
}

TEST(Rect, Reset)
{
    Rectf rect{1.0f, 2.0f, 3.0f, 4.0f};
    rect.Reset();
    EXPECT_EQ(rect, (Rectf{0.0f, 0.0f, 0.0f, 0.0f}));
}
