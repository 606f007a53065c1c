#pragma once
// The global manager that turns raw input into what the game reads: named virtual axes
// and buttons, the state of every key, mouse button and joystick button, the mouse,
// joystick axis values and the text typed during the frame. Only its axes are saved;
// the rest is written each frame by the devices and window messages and read by the
// game.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <string>
#include <vector>

class InputManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, 13)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Row 0 of the joystick table stands for any joystick, rows 1 to 9 for joysticks 1 to 9.
    static constexpr int kJoystickRowCount = 10;
    static constexpr int kJoystickAxisCount = 20;

    InputManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~InputManager() override;

    void CheckConsistency() override;
    void Reset() override;

    // Down now, or went down during this frame (a tap within one frame reads as down).
    // Codes outside the key table read as up.
    bool GetKeyState(int keyCode) const;
    bool GetKeyDown(int keyCode) const;
    bool GetKeyUp(int keyCode) const;
    bool GetAnyKey() const;
    bool GetAnyKeyDown() const;
    // The first code that went down this frame, skipping the any-joystick buttons.
    bool GetFirstKeyDown(int& keyCode) const;

    // Lookups over every axis of that name; an unknown name gives 0 or false.
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;
    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;
    bool GetButtonUp(const std::string& name) const;

    // The one writer of the key sets. A repeated "down" for a held key is no new press;
    // codes outside the key table are ignored.
    void SetKeyState(int keyCode, bool down);
    // Also writes row 0, which therefore holds the joystick written last in the frame.
    void SetJoystickAxisValue(int joystick, int axis, float value);
    // 0 for a row or column that does not exist.
    float GetJoystickAxisValue(int joystick, int axis) const;

    // Once per frame while playing, over the time manager's frame delta time (0 without
    // a time manager).
    void UpdateAxes();
    void UpdateAxes(float deltaTime);
    // The end of every frame: forgets this frame's presses, releases, movement and text.
    void NextFrame();
    // Forgets everything held and every axis value; keeps the mouse position, the typed
    // text and the quit request.
    void ClearInputState();

    // The default axes appended to the current ones.
    void CreateDefaultAxes();
    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    // Mouse movement of this frame (x right, y up) and wheel notches in z.
    Vector3f m_MouseDelta;
    // Client-area pixels, origin bottom-left, y up.
    Vector2f m_MousePosition;
    Vector2f m_WindowMovementDelta;
    // UTF-8 text typed during this frame.
    std::string m_InputString;
    bool m_QuitRequested = false;

private:
    std::vector<InputAxis> m_Axes;
    DynamicBitset m_HeldKeys;
    DynamicBitset m_PressedKeys;
    DynamicBitset m_ReleasedKeys;
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount] = {};
};

// The input manager in its manager slot, or null.
InputManager* GetInputManager();

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The axes hold no object references.
    if (transfer.IsRemappingPPtrs())
        return;
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
}
