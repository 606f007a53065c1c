#pragma once
// The course of the character controller benchmark: 100 controllers (radius 0.5, height 2)
// in lanes 1.2 apart along z, each moved by the same vector every 0.02 s frame, over a
// floor of cycles 12 long along x. A cycle: 2 flat, three steps of 0.1 with treads of 1, 1
// flat, a 15° ramp up to 0.6, 1 flat, a ramp down to 0 over 3, then flat. Every piece is a
// static box, the ramps turned about z; Tools/bench/controller_course.gd builds the same.

#include <cmath>
#include <vector>

namespace controller_course
{
constexpr int kControllers = 100;
constexpr float kRadius = 0.5f;
constexpr float kHeight = 2.0f;
constexpr float kSlopeLimit = 45.0f;
constexpr float kStepOffset = 0.3f;
constexpr float kLaneSpacing = 1.2f;
constexpr int kCycles = 4;
constexpr float kCycleLength = 12.0f;
constexpr float kStepRise = 0.1f;
constexpr float kRampThickness = 0.2f;
constexpr float kCourseHalfWidth = 61.0f;
constexpr float kDt = 0.02f;
// Each frame's move: 5 m/s along x, pressed down at 2.5 m/s.
constexpr float kMoveX = 0.1f;
constexpr float kMoveY = -0.05f;
// Where the controllers start: x and the centre's height (the feet 0.1 above the floor).
constexpr float kStartX = -2.0f;
constexpr float kStartY = 1.1f;

inline float LaneZ(int controller)
{
    return (static_cast<float>(controller) - 0.5f * (kControllers - 1)) * kLaneSpacing;
}

// A box by its centre, half sizes and turn about z in degrees.
struct CourseBox
{
    float centre[3];
    float half[3];
    float degrees;
};

// A box whose top face runs from (x0, y0) to (x1, y1) in the x-y plane, across the course.
inline CourseBox Ramp(float x0, float y0, float x1, float y1)
{
    const float angle = std::atan2(y1 - y0, x1 - x0);
    const float length = std::hypot(x1 - x0, y1 - y0);
    const float h = 0.5f * kRampThickness;
    // Down from the middle of the top face along the face's normal (-sin, cos).
    return {{0.5f * (x0 + x1) + h * std::sin(angle), 0.5f * (y0 + y1) - h * std::cos(angle), 0.0f},
            {0.5f * length, h, kCourseHalfWidth},
            angle * 180.0f / 3.14159265f};
}

// A level box from x0 to x1 between heights bottom and top.
inline CourseBox Slab(float x0, float x1, float bottom, float top)
{
    return {{0.5f * (x0 + x1), 0.5f * (bottom + top), 0.0f},
            {0.5f * (x1 - x0), 0.5f * (top - bottom), kCourseHalfWidth},
            0.0f};
}

inline std::vector<CourseBox> CourseBoxes()
{
    std::vector<CourseBox> boxes;
    boxes.push_back(Slab(-5.0f, kCycles * kCycleLength + 5.0f, -1.0f, 0.0f));
    const float rampRun = 3.0f * kStepRise / std::tan(15.0f * 3.14159265f / 180.0f);
    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        const float x = cycle * kCycleLength;
        const float top = 3.0f * kStepRise;
        for (int step = 1; step <= 3; ++step)
            boxes.push_back(Slab(x + 1.0f + step, x + 8.12f, 0.0f, step * kStepRise));
        boxes.push_back(Ramp(x + 5.0f, top, x + 5.0f + rampRun, 2.0f * top));
        boxes.push_back(Slab(x + 5.0f + rampRun, x + 7.12f, top, 2.0f * top));
        boxes.push_back(Ramp(x + 7.12f, 2.0f * top, x + 10.12f, 0.0f));
    }
    return boxes;
}
} // namespace controller_course
