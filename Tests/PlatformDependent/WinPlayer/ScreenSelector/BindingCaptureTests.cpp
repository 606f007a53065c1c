#include "PlatformDependent/WinPlayer/ScreenSelector/BindingCapture.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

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
} // namespace
