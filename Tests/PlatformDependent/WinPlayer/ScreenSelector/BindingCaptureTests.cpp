#include "PlatformDependent/WinPlayer/ScreenSelector/BindingCapture.h"

#include "PlatformDependent/Win/SdlInputDeviceLayer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace
{
class BindingCaptureTest : public testing::Test
{
protected:
    BindingCaptureTest()
    {
        RegisterAllClasses();
        m_Object = CreateObjectOfClass(InputManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
        // The capture reads the devices into the player's input manager.
        SetManagerInContext(ManagerContext::kInputManager, m_Object);
    }
    ~BindingCaptureTest() override
    {
        SetManagerInContext(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(m_Object);
    }

    InputManager& Input() { return static_cast<InputManager&>(*m_Object); }

    Object* m_Object = nullptr;
};

TEST(BindingCapturePrompt, NamesTheDirectionAndHowToCancel)
{
    InputAxis axis;
    axis.m_Name = "Fire";
    axis.descriptiveName = "Shoot";
    EXPECT_EQ(CapturePromptText(axis, InputRow{0, false}), "Press a button or key for:\r\nShoot");
    axis.type = InputAxis::kJoystickAxis;
    EXPECT_EQ(CapturePromptText(axis, InputRow{0, false}), "Move the joystick axis for:\r\nShoot or press escape");
}

TEST_F(BindingCaptureTest, AKeyCaptureEndsWithTheFirstKeyDown)
{
    // A key held before the prompt opened is no choice.
    Input().SetKeyState(98, true);
    BindingCapture capture(Input(), false);
    EXPECT_EQ(capture.Step(), BindingCapture::kWaiting);
    Input().SetKeyState(97, true);
    EXPECT_EQ(capture.Step(), BindingCapture::kCaptured);
    EXPECT_EQ(capture.Key(), 97);
}

TEST_F(BindingCaptureTest, AJoystickCaptureTakesTheAxisMovedFromItsRestOrIsCancelled)
{
    Input().SetJoystickAxisValue(2, 3, 0.5f);
    {
        BindingCapture capture(Input(), true);
        Input().SetJoystickAxisValue(2, 3, 0.7f);
        EXPECT_EQ(capture.Step(), BindingCapture::kWaiting);
        Input().SetJoystickAxisValue(2, 3, 0.9f);
        ASSERT_EQ(capture.Step(), BindingCapture::kCaptured);
        EXPECT_EQ(capture.Joystick(), 2);
        EXPECT_EQ(capture.JoystickAxis(), 3);
    }
    for (const int cancelKey : {27, 323})
    {
        BindingCapture capture(Input(), true);
        Input().SetKeyState(cancelKey, true);
        EXPECT_EQ(capture.Step(), BindingCapture::kCancelled) << cancelKey;
        Input().SetKeyState(cancelKey, false);
    }
}

// The dialog's capture reads joysticks through SDL before any SDL window exists: the
// device layer opens for the dialog's own window with SDL's joystick subsystem alone.
TEST_F(BindingCaptureTest, AVirtualJoystickMovedPastTheThresholdIsCapturedWithoutSdlVideo)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 0, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // Axis 2 rests off centre when the prompt opens.
    SDL_JoystickSetVirtualAxis(pad, 2, 16384);

    int dialogWindow = 0;
    OpenDialogInputDevices(&dialogWindow, std::make_unique<SdlInputDeviceLayer>());
    AcquireDirectInputDevices();
    const struct
    {
        int axis;
        Sint16 value;
        BindingCapture::State expected;
    } moves[] = {
        // 0.2 from rest is too little, on a centred axis and on the one resting at 0.5.
        {0, 6554, BindingCapture::kWaiting},
        {2, 22938, BindingCapture::kWaiting},
        // 0.4 from where it rested is enough, though nearer the centre.
        {2, 3277, BindingCapture::kCaptured},
    };
    {
        BindingCapture capture(Input(), true);
        for (const auto& move : moves)
        {
            SDL_JoystickSetVirtualAxis(pad, move.axis, move.value);
            EXPECT_EQ(capture.Step(), move.expected) << move.axis << " " << move.value;
        }
        EXPECT_EQ(capture.Joystick(), 1);
        EXPECT_EQ(capture.JoystickAxis(), 2);
    }

    ShutdownDirectInput();
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    SDL_Quit();
}
} // namespace
