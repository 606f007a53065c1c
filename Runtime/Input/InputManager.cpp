/*
 * Records raw key, mouse and joystick state and answers questions about it by key code or by axis
 * name. SetKeyState and SetJoystickAxisValue take device input in, UpdateAxes hands the manager
 * and the frame's delta time to the axes, and the getters read the results. NextFrame has to come
 * after the last reader of a frame, because it drops the presses and releases. Several axes may
 * share a name, so the name lookups walk the list and combine the matches.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(InputManager)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

namespace
{

bool AnyBitSet(const DynamicBitset& bits)
{
    for (std::size_t i = 0; i < bits.WordCount(); ++i)
        if (bits.Words()[i] != 0)
            return true;
    return false;
}

bool ValidJoystickCell(int joystick, int axis)
{
    return joystick >= 0 && joystick < InputManager::kJoystickRowCount && axis >= 0 &&
           axis < InputManager::kJoystickAxisCount;
}

// One row of the built-in axis list. Keys are kept as text here and become key codes only when
// CreateDefaultAxes copies the row into an InputAxis.
struct DefaultAxis
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int axis;
};

// Keyboard and mouse first, then the joystick twins of the same names.
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "left cmd", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
    {"Window Shake X", 3, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Window Shake Y", 3, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
};
} // namespace

InputManager::InputManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    BuildKeyNameTable();
    CreateDefaultAxes();
    // One bit for each key code, so a code that passes IsValidKeyCode has a bit in all three sets.
    m_HeldKeys.Resize(kKeyCodeCount);
    m_PressedKeys.Resize(kKeyCodeCount);
    m_ReleasedKeys.Resize(kKeyCodeCount);
}

InputManager::~InputManager() = default;

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    // A key held through this call reads as up until the next "down" reaches SetKeyState, which
    // then counts as a new press.
    ClearInputState();
}

void InputManager::Reset()
{
    Super::Reset();
    // CreateDefaultAxes appends, so without this the 17 axes made by the constructor would be
    // doubled to 34.
    m_Axes.clear();
    CreateDefaultAxes();
}

void InputManager::CreateDefaultAxes()
{
    for (const DefaultAxis& entry : kDefaultAxes)
    {
        InputAxis axis;
        axis.m_Name = entry.name;
        axis.type = entry.type;
        // For the first "Horizontal" row the four lookups give 275 for "right", 276 for "left",
        // 100 for "d" and 97 for "a". An empty name gives 0.
        axis.positiveButton = KeyNameToCode(entry.positive);
        axis.negativeButton = KeyNameToCode(entry.negative);
        axis.altPositiveButton = KeyNameToCode(entry.altPositive);
        axis.altNegativeButton = KeyNameToCode(entry.altNegative);
        axis.gravity = entry.gravity;
        axis.dead = entry.dead;
        axis.sensitivity = entry.sensitivity;
        axis.snap = entry.snap;
        axis.invert = entry.invert;
        axis.axis = entry.axis;
        m_Axes.push_back(axis);
    }
}

bool InputManager::GetKeyState(int keyCode) const
{
    // The range test must come before the cast: a negative code would turn into a huge bit index.
    if (!IsValidKeyCode(keyCode))
        return false;
    const std::size_t bit = static_cast<std::size_t>(keyCode);
    return m_HeldKeys.Test(bit) || m_PressedKeys.Test(bit);
}

bool InputManager::GetKeyDown(int keyCode) const
{
    return IsValidKeyCode(keyCode) && m_PressedKeys.Test(static_cast<std::size_t>(keyCode));
}

bool InputManager::GetKeyUp(int keyCode) const
{
    return IsValidKeyCode(keyCode) && m_ReleasedKeys.Test(static_cast<std::size_t>(keyCode));
}

// Mouse and joystick buttons count as well, since they share the key code range. As in
// GetKeyState, a tap that has already ended still counts until NextFrame.
bool InputManager::GetAnyKey() const
{
    return AnyBitSet(m_HeldKeys) || AnyBitSet(m_PressedKeys);
}

bool InputManager::GetAnyKeyDown() const
{
    return AnyBitSet(m_PressedKeys);
}

// "First" means the lowest code, not the earliest press. When nothing went down, keyCode is left
// untouched.
bool InputManager::GetFirstKeyDown(int& keyCode) const
{
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        // The any-joystick codes double the buttons of a numbered joystick.
        if (code == kAnyJoystickButton0)
            code = kJoystickButton0;
        if (m_PressedKeys.Test(static_cast<std::size_t>(code)))
        {
            keyCode = code;
            return true;
        }
    }
    return false;
}

// Among axes of the same name the value furthest from zero wins and keeps its sign: 0.4 from one
// and -0.7 from another give -0.7. On a tie the earlier axis in the list stays.
float InputManager::GetAxis(const std::string& name) const
{
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
        if (axis.m_Name == name && std::fabs(axis.value) > std::fabs(result))
            result = axis.value;
    return result;
}

// Chooses by the same rule as GetAxis, but compares a reading taken from each axis now instead of
// its stored value.
float InputManager::GetAxisRaw(const std::string& name) const
{
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        const float reading = axis.GetRawReading();
        if (axis.m_Name == name && std::fabs(reading) > std::fabs(result))
            result = reading;
    }
    return result;
}

// True when a button of any axis with this name is down. With the default axes "Fire1" answers to
// left ctrl, mouse 0 and joystick button 0, which come from two separate entries.
bool InputManager::GetButton(const std::string& name) const
{
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name != name)
            continue;
        if (GetKeyState(axis.positiveButton) || GetKeyState(axis.negativeButton) ||
            GetKeyState(axis.altPositiveButton) || GetKeyState(axis.altNegativeButton))
            return true;
    }
    return false;
}

// Asks about each button on its own, so pressing a second button of the axis while the first is
// still held reads as down again.
bool InputManager::GetButtonDown(const std::string& name) const
{
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name != name || axis.type != InputAxis::kKeyOrButton)
            continue;
        if (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) || GetKeyDown(axis.altPositiveButton) ||
            GetKeyDown(axis.altNegativeButton))
            return true;
    }
    return false;
}

// Releasing one button is enough, even while another button of the same axis stays held, so
// GetButton can be true in the same frame.
bool InputManager::GetButtonUp(const std::string& name) const
{
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name != name || axis.type != InputAxis::kKeyOrButton)
            continue;
        if (GetKeyUp(axis.positiveButton) || GetKeyUp(axis.negativeButton) || GetKeyUp(axis.altPositiveButton) ||
            GetKeyUp(axis.altNegativeButton))
            return true;
    }
    return false;
}

// Turns up and down reports into the three sets. A down followed by an up within one frame leaves
// the key out of the held set but in both the pressed and released sets, so GetKeyDown, GetKeyUp
// and GetKeyState are all true until NextFrame.
void InputManager::SetKeyState(int keyCode, bool down)
{
    // Codes come from scripts and data too: nothing outside the table is written.
    if (!IsValidKeyCode(keyCode))
        return;
    const std::size_t bit = static_cast<std::size_t>(keyCode);
    if (down)
    {
        // The held bit still shows the state before this report. Setting it first would hide every
        // new press.
        if (!m_HeldKeys.Test(bit))
            m_PressedKeys.Set(bit);
        m_HeldKeys.Set(bit);
    }
    else
    {
        // An "up" for a key that is not held records no release, for example after
        // ClearInputState.
        if (m_HeldKeys.Test(bit))
            m_ReleasedKeys.Set(bit);
        m_HeldKeys.Reset(bit);
    }
}

void InputManager::SetJoystickAxisValue(int joystick, int axis, float value)
{
    if (ValidJoystickCell(joystick, axis))
        m_JoystickAxes[joystick][axis] = value;
    if (ValidJoystickCell(0, axis))
        m_JoystickAxes[0][axis] = value;
}

float InputManager::GetJoystickAxisValue(int joystick, int axis) const
{
    return ValidJoystickCell(joystick, axis) ? m_JoystickAxes[joystick][axis] : 0.0f;
}

void InputManager::UpdateAxes()
{
    // The delta time comes from the time manager's current record, so a call made inside a fixed
    // step would get the fixed delta instead of the frame's.
    const TimeManager* time = GetTimeManager();
    UpdateAxes(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::UpdateAxes(float deltaTime)
{
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Held keys, joystick cells, axis values and the mouse position carry over into the next frame;
// only what belongs to a single frame is dropped.
void InputManager::NextFrame()
{
    m_PressedKeys.SetAll(false);
    m_ReleasedKeys.SetAll(false);
    m_MouseDelta = Vector3f();
    m_WindowMovementDelta = Vector2f();
    m_InputString.clear();
}

// Held keys are dropped without a release: GetKeyUp does not report them, neither now nor when
// their "up" arrives later.
void InputManager::ClearInputState()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    m_HeldKeys.SetAll(false);
    m_PressedKeys.SetAll(false);
    m_ReleasedKeys.SetAll(false);
    for (auto& row : m_JoystickAxes)
        for (float& cell : row)
            cell = 0.0f;
    m_MouseDelta = Vector3f();
    m_WindowMovementDelta = Vector2f();
}

InputManager* GetInputManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kInputManager);
    // The slot holds a plain Object, so its class is checked before the static_cast.
    if (manager == nullptr || !manager->IsDerivedFrom(InputManager::kClassID))
        return nullptr;
    return static_cast<InputManager*>(manager);
}
