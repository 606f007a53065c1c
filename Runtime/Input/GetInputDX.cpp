/*
 * Carries mouse and joystick input from an InputDeviceLayer to the input manager, with its state
 * held in the single gInput. Initialisation opens the layer and records its joysticks. Each
 * UpdateDirectInput then reads the devices through a ManagerFeed, which passes button changes
 * straight to the manager but gathers movement, axes and hats in gInput. Those gathered values are
 * scaled and written to the manager afterwards, unless the player is paused. When no layer could
 * be opened, device reads return at once and the joystick list stays empty.
 */
#include "Runtime/Input/GetInputDX.h"

#include "PlatformDependent/Win/InputDeviceLayer.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/VirtualKeyTable.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int kMaxJoysticks = kMaxInputJoysticks;
constexpr int kMaxHats = 4;
constexpr int kMaxMouseButtons = 4;

// The last reported state of one joystick and its mapping to the manager's columns and key codes.
// Its place in gInput.joysticks plus one is its joystick number.
struct JoystickState
{
    std::string name;
    int axisValues[kJoystickAxisSlotCount] = {};
    // The starting -1 has its low 16 bits all set, so a hat reads as centred until its first
    // report.
    int hatValues[kMaxHats] = {-1, -1, -1, -1};
    // -1 for an axis the joystick lacks.
    int axisColumns[kJoystickAxisSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The number of axis columns; the hat columns start here.
    int nextColumn = 0;
    int hatCount = 0;
    int buttonCount = 0;
    int buttonKeyCodes[kJoystickButtonsPerJoystick] = {};
};

struct DirectInputState
{
    bool initialized = false;
    void* window = nullptr;
    bool fullScreen = false;
    // Null when no device layer could be opened; callers test this rather than the initialized
    // flag.
    std::unique_ptr<InputDeviceLayer> layer;
    std::vector<JoystickState> joysticks;
    // Key codes of "joystick button N", which every joystick's button N sets besides its own code.
    int anyJoystickButtonCodes[kJoystickButtonsPerJoystick] = {};
    int cursorX = -1;
    int cursorY = -1;
    int clientHeight = 0;
    bool hasCursor = false;
    // Wrapping 16-bit sums of this read's mouse movement.
    std::int16_t accumulatedX = 0;
    std::int16_t accumulatedY = 0;
    std::int16_t accumulatedWheel = 0;
    // Read from the layer once, at initialisation.
    bool swapMouseButtons = false;
    bool focusLost = false;
};

DirectInputState gInput;

void ZeroAccumulators()
{
    gInput.accumulatedX = 0;
    gInput.accumulatedY = 0;
    gInput.accumulatedWheel = 0;
}

JoystickState MakeJoystickState(const InputJoystickDescription& description, int number)
{
    JoystickState joystick;
    joystick.name = description.name;
    // The clamps keep later hat and button indices inside the fixed arrays.
    joystick.hatCount = std::clamp(description.hatCount, 0, kMaxHats);
    joystick.buttonCount = std::clamp(description.buttonCount, 0, static_cast<int>(kJoystickButtonsPerJoystick));
    // Joysticks beyond the ninth have no button names, hence code 0.
    for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        joystick.buttonKeyCodes[button] = KeyNameToCode(FormatString("joystick %d button %d", number, button));
    // Axes that exist are packed without gaps: with only slots 0, 1 and 5 present they get columns
    // 0, 1 and 2, nextColumn ends at 3, and the first hat takes columns 3 and 4.
    for (int axis = 0; axis < kJoystickAxisSlotCount; ++axis)
        if (description.hasAxis[axis])
            joystick.axisColumns[axis] = joystick.nextColumn++;
    return joystick;
}

// Hands the layer's reports to the input manager (when there is one) and the mouse
// accumulators.
class ManagerFeed : public InputDeviceReceiver
{
public:
    explicit ManagerFeed(InputManager* input) : m_Input(input) {}

    void MouseButton(int button, bool down) override
    {
        if (button < 0 || button >= kMaxMouseButtons)
            return;
        // Flipping the lowest bit exchanges buttons 0 and 1; buttons 2 and 3 are never swapped.
        if (gInput.swapMouseButtons && button < 2)
            button ^= 1;
        SetKey(kMouseButton0 + button, down);
    }

    void MouseMotion(int x, int y, int wheel) override
    {
        // A read may report several movements, so they are summed here and reach the manager
        // together. The casts make overflow wrap: 32767 plus 1 becomes -32768.
        gInput.accumulatedX = static_cast<std::int16_t>(gInput.accumulatedX + static_cast<std::int16_t>(x));
        gInput.accumulatedY = static_cast<std::int16_t>(gInput.accumulatedY + static_cast<std::int16_t>(y));
        // Only the wheel's direction counts: a report of 120 or of 30 adds 1, a negative one
        // subtracts 1.
        gInput.accumulatedWheel = static_cast<std::int16_t>(gInput.accumulatedWheel + (wheel > 0) - (wheel < 0));
    }

    void JoystickAxis(int joystick, JoystickAxisSlot axis, int value) override
    {
        // The value is kept until the next report, since UpdateDirectInput writes the stored axes
        // again in every unpaused frame. Reports for an unknown joystick or slot are ignored.
        if (JoystickState* state = Find(joystick); state != nullptr && axis >= 0 && axis < kJoystickAxisSlotCount)
            state->axisValues[axis] = value;
    }

    void JoystickHat(int joystick, int hat, int value) override
    {
        if (JoystickState* state = Find(joystick); state != nullptr && hat >= 0 && hat < state->hatCount)
            state->hatValues[hat] = value;
    }

    void JoystickButton(int joystick, int button, bool down) override
    {
        JoystickState* state = Find(joystick);
        // Buttons from 20 on have no key codes.
        if (state == nullptr || button < 0 || button >= kJoystickButtonsPerJoystick)
            return;
        SetKey(state->buttonKeyCodes[button], down);
        SetKey(gInput.anyJoystickButtonCodes[button], down);
    }

private:
    // Takes the layer's zero-based joystick index, which is one less than the number the manager
    // uses. Joysticks past kMaxJoysticks were never stored and give null.
    static JoystickState* Find(int joystick)
    {
        if (joystick < 0 || joystick >= static_cast<int>(gInput.joysticks.size()))
            return nullptr;
        return &gInput.joysticks[static_cast<std::size_t>(joystick)];
    }

    void SetKey(int keyCode, bool down)
    {
        // Code 0 stands for "no button" in every axis: a joystick without button names
        // must not make those read as held.
        if (m_Input != nullptr && keyCode != 0)
            m_Input->SetKeyState(keyCode, down);
    }

    InputManager* m_Input;
};

// A hat is two columns after the joystick's axes: (cos, sin) of its direction, so
// north is (0, 1) and east (1, 0).
void SetJoystickHat(InputManager& input, int joystickNumber, const JoystickState& joystick, int hat)
{
    const int column = joystick.nextColumn + hat;
    const int value = joystick.hatValues[hat];
    // Low 16 bits all set mean the hat is centred, so both columns go to 0; the angle formula
    // below would turn the value into a false direction.
    if ((value & 0xFFFF) == 0xFFFF)
    {
        input.SetJoystickAxisValue(joystickNumber, column, 0.0f);
        input.SetJoystickAxisValue(joystickNumber, column + 1, 0.0f);
        return;
    }
    // Hat values are hundredths of a degree clockwise from north, while cos and sin count
    // anticlockwise from east. A value of 4500 (north-east) gives 45 degrees and about (0.71,
    // 0.71).
    const float degrees = 90.0f - static_cast<float>(value) / 100.0f;
    const float radians = degrees * 3.14159265358979f / 180.0f;
    input.SetJoystickAxisValue(joystickNumber, column, std::cos(radians));
    input.SetJoystickAxisValue(joystickNumber, column + 1, std::sin(radians));
}
} // namespace

void InitializeDirectInput(void* window)
{
    InitializeDirectInput(window, CreateInputDeviceLayer());
}

void InitializeDirectInput(void* window, std::unique_ptr<InputDeviceLayer> layer)
{
    if (gInput.initialized)
        ErrorString("diInstance != NULL");
    if (gInput.window != nullptr || window == nullptr)
        ErrorString("diWindow != NULL || window == NULL");

    // A layer left from an earlier call is closed before the new one opens on the window.
    if (gInput.layer != nullptr)
        gInput.layer->Close();
    // Set before the layer is opened, so IsDirectInputInitialized returns true even when only the
    // keyboard works.
    gInput.initialized = true;
    gInput.window = window;
    gInput.joysticks.clear();
    BuildVirtualKeyTable();
    gInput.layer = std::move(layer);
    if (gInput.layer == nullptr || !gInput.layer->Open(window))
    {
        // Keyboard input only.
        gInput.layer.reset();
        return;
    }

    for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        gInput.anyJoystickButtonCodes[button] = KeyNameToCode(FormatString("joystick button %d", button));
    for (const InputJoystickDescription& description : gInput.layer->GetJoysticks())
    {
        if (static_cast<int>(gInput.joysticks.size()) == kMaxJoysticks)
            break;
        // The number is the count before the insertion plus one, so the first joystick is number
        // 1.
        gInput.joysticks.push_back(MakeJoystickState(description, static_cast<int>(gInput.joysticks.size()) + 1));
    }
    gInput.cursorX = -1;
    gInput.cursorY = -1;
    gInput.hasCursor = false;
    ZeroAccumulators();
    gInput.swapMouseButtons = gInput.layer->AreMouseButtonsSwapped();
}

bool IsDirectInputInitialized()
{
    return gInput.initialized;
}

void ShutdownDirectInput()
{
    gInput.initialized = false;
    gInput.window = nullptr;
    if (gInput.layer != nullptr)
        gInput.layer->Close();
    gInput.layer.reset();
    gInput.joysticks.clear();
    gInput.focusLost = false;
}

void SetDirectInputWindow(bool fullScreen, void* window)
{
    gInput.fullScreen = fullScreen;
    gInput.window = window;
    if (gInput.layer == nullptr)
        return;
    // After the layer has moved to the new window, one read without a receiver drops what it
    // reported up to then.
    gInput.layer->SetWindow(window, fullScreen);
    ReadDirectInputDevices(false, nullptr);
}

void SetDirectInputDialogWindow(void* window)
{
    SetDirectInputWindow(false, window);
}

void ReadDirectInputDevices(bool process, InputManager* input)
{
    if (gInput.layer == nullptr)
        return;
    // The cursor and client height are refreshed even when the device reports are being dropped.
    gInput.hasCursor = gInput.layer->GetCursor(gInput.cursorX, gInput.cursorY, gInput.clientHeight);
    // Each read starts from zero, so movement gathered while the player is paused is discarded by
    // the next read instead of appearing as a jump on resuming.
    ZeroAccumulators();
    ManagerFeed feed(input);
    gInput.layer->Read(process ? &feed : nullptr);
}

void UpdateDirectInput(bool playerPaused)
{
    InputManager* input = GetInputManager();
    if (gInput.focusLost)
    {
        // The flag is lowered first so that the drop and the clearing happen once. They must come
        // before the processing read below, or stale reports would reach the manager.
        gInput.focusLost = false;
        ReadDirectInputDevices(false, input);
        ZeroAccumulators();
        if (input != nullptr)
            input->ClearInputState();
    }

    // Button changes reach the manager inside this call, which is why they still update when the
    // pause check returns.
    ReadDirectInputDevices(true, input);
    if (playerPaused || input == nullptr)
        return;

    // Without a cursor the manager keeps its last position. The y axis is flipped to grow upward:
    // in a client area 600 high, a cursor y of 100 becomes 500.
    if (gInput.hasCursor)
        input->m_MousePosition = Vector2f{static_cast<float>(gInput.cursorX),
                                          static_cast<float>(gInput.clientHeight - gInput.cursorY)};
    // Movement is halved and y negated to point up, so a sum of (10, 4) becomes (5, -2); the wheel
    // steps stay unscaled.
    input->m_MouseDelta = Vector3f{gInput.accumulatedX * 0.5f, -gInput.accumulatedY * 0.5f,
                                   static_cast<float>(gInput.accumulatedWheel)};

    for (std::size_t index = 0; index < gInput.joysticks.size(); ++index)
    {
        const JoystickState& joystick = gInput.joysticks[index];
        const int number = static_cast<int>(index) + 1;
        // Stored axis values are in thousandths: 500 is written as 0.5. Slots the joystick lacks
        // have no column and are skipped.
        for (int axis = 0; axis < kJoystickAxisSlotCount; ++axis)
            if (joystick.axisColumns[axis] >= 0)
                input->SetJoystickAxisValue(number, joystick.axisColumns[axis],
                                            static_cast<float>(joystick.axisValues[axis]) / 1000.0f);
        for (int hat = 0; hat < joystick.hatCount; ++hat)
            SetJoystickHat(*input, number, joystick, hat);
    }
}

void ResetInputAxes()
{
    InputManager* input = GetInputManager();
    ReadDirectInputDevices(false, input);
    ZeroAccumulators();
    if (input != nullptr)
        input->ClearInputState();
}

// Unlike ResetInputAxes, this does not read the devices.
void ClearDirectInputState()
{
    ZeroAccumulators();
    if (InputManager* input = GetInputManager())
        input->ClearInputState();
}

void DiscardDirectInputFrame()
{
    InputManager* input = GetInputManager();
    ReadDirectInputDevices(false, input);
    if (input != nullptr)
        input->NextFrame();
}

void AcquireDirectInputDevices()
{
    if (gInput.layer != nullptr)
        gInput.layer->Acquire();
}

void UnacquireDirectInputDevices()
{
    if (gInput.layer != nullptr)
        gInput.layer->Unacquire();
}

// Only sets a flag; the dropping and clearing wait for the next UpdateDirectInput, and a shutdown
// before then cancels them.
void MarkDirectInputFocusLost()
{
    gInput.focusLost = true;
}

int GetDirectInputClientHeight()
{
    return gInput.clientHeight;
}

// Entry i names joystick number i + 1.
std::vector<std::string> GetJoystickNames()
{
    std::vector<std::string> names;
    for (const JoystickState& joystick : gInput.joysticks)
        names.push_back(joystick.name);
    return names;
}
