/*
 * Computes an axis's value for one frame from the input manager's state. Update switches on the
 * axis type: keys move the previous value gradually, while mouse, joystick and window readings
 * replace it. Since the key path builds on the last value, inversion is undone before the step and
 * applied again after it.
 */
#include "Runtime/Input/InputAxis.h"

#include "Runtime/Input/InputManager.h"

#include <algorithm>

namespace
{
// Rescales what lies outside the dead zone to the whole range; the value has been
// clamped to [-1, 1] already.
float ApplyDeadZone(float v, float dead)
{
    if (v > -dead && v < dead)
        return 0.0f;
    // A dead zone of 1 or more leaves nothing outside it (and would divide by zero).
    if (dead >= 1.0f)
        return 0.0f;
    // The rest of the range is stretched so the output starts at 0 at the zone's edge and still
    // reaches 1: with dead 0.2, an input of 0.6 gives 0.4 / 0.8 = 0.5.
    if (v > 0.0f)
        return (v - dead) / (1.0f - dead);
    return -((-v - dead) / (1.0f - dead));
}

// With both directions held, no branch below runs: the value stays where it is and the raw value
// is 0.
void UpdateKeyAxis(InputAxis& a, const InputManager& input, float dt)
{
    const bool positive = input.GetKeyState(a.positiveButton) || input.GetKeyState(a.altPositiveButton);
    const bool negative = input.GetKeyState(a.negativeButton) || input.GetKeyState(a.altNegativeButton);
    float v = a.value;
    a.rawValue = 0.0f;
    if (positive && !negative)
    {
        // Snapping spends this frame on the jump to 0; the climb starts with the next.
        if (a.snap && v < 0.0f)
            v = 0.0f;
        else
            v = v + a.sensitivity * dt;
        // While still on the opposite side, gravity helps too: from -0.5 with both rates 3 and dt
        // 0.1, the value goes to -0.2 and then 0.1.
        if (v < 0.0f)
            v = v + a.gravity * dt;
        v = std::min(v, 1.0f);
        a.rawValue = 1.0f;
    }
    else if (negative && !positive)
    {
        if (a.snap && v > 0.0f)
            v = 0.0f;
        else
            v = v - a.sensitivity * dt;
        if (v > 0.0f)
            v = v - a.gravity * dt;
        v = std::max(v, -1.0f);
        a.rawValue = -1.0f;
    }
    else if (!positive && !negative && a.gravity != 0.0f)
    {
        if (v > 0.0f)
        {
            // The fall stops at 0 rather than overshooting to the other side. A gravity of 0 skips
            // this branch, so a released axis keeps its value.
            v = v - a.gravity * dt;
            if (v < 0.0f)
                v = 0.0f;
        }
        else if (v < 0.0f)
        {
            v = v + a.gravity * dt;
            if (v > 0.0f)
                v = 0.0f;
        }
    }
    a.value = v;
}
} // namespace

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The stored value stays inverted between frames; this undoes it.
    if (invert)
        value = -value;

    switch (type)
    {
    case kKeyOrButton:
        UpdateKeyAxis(*this, input, deltaTime);
        break;
    case kMouseMovement:
    {
        const Vector3f& delta = input.m_MouseDelta;
        rawValue = axis == 0 ? delta.x : axis == 1 ? delta.y : delta.z;
        // The delta already covers one frame, so it is not multiplied by deltaTime, nor is it
        // clamped to [-1, 1].
        value = rawValue * sensitivity;
        break;
    }
    case kJoystickAxis:
    {
        rawValue = input.GetJoystickAxisValue(joyNum, axis);
        const float v = rawValue * sensitivity;
        // The clamp comes before the dead zone.
        if (v > 1.0f)
            value = 1.0f;
        else if (v < -1.0f)
            value = -1.0f;
        else
            value = ApplyDeadZone(v, dead);
        break;
    }
    case kWindowMovement:
    {
        const Vector2f& delta = input.m_WindowMovementDelta;
        rawValue = axis == 0 ? delta.x : delta.y;
        value = rawValue * sensitivity;
        break;
    }
    default:
        break;
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

std::string InputAxis::GetDescriptiveName(bool negative) const
{
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    // The "(+)" suffix appears only if a negative button exists and has no name of its own: "Move"
    // becomes "Move (+)".
    const bool hasNegative = negativeButton != 0;
    if (descriptiveName.empty())
        return hasNegative ? m_Name + " (+)" : m_Name;
    return hasNegative && descriptiveNegativeName.empty() ? descriptiveName + " (+)" : descriptiveName;
}
