/*
 * Checks the input manager without any device layer: tests write keys, mouse movement and joystick
 * values straight into it and read back axes, buttons and key edges. Two calls drive time.
 * UpdateAxes turns the current input into axis values for a given number of seconds, and NextFrame
 * drops what belongs to one frame only, such as presses, releases and mouse movement. Many tests
 * reach an axis by its position in the default table, so the order of that table matters well
 * beyond the test that spells it out.
 */
#include "Runtime/Input/TimeManager.h"
#include "Tests/Runtime/Input/InputManagerFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <climits>
#include <cmath>

namespace
{
// Key codes that the default axes answer to: the first two drive "Horizontal" down and up, the
// third is the key of "Jump".
constexpr int kLeft = 276;
constexpr int kRight = 275;
constexpr int kSpace = 32;

TEST_F(InputManagerTest, DefaultAxesAreTheSeventeenOfTheTable)
{
    // One row of the default table. Buttons are given by name and compared through KeyCodeToName,
    // so the rows do not depend on numeric key codes.
    struct Expected
    {
        const char* name;
        int type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
        int axis;
    };
    // Type 0 reads keys, 1 mouse movement, 2 a joystick and 3 window movement. Names repeat on
    // purpose: "Horizontal" exists for keys and for the joystick, and a lookup by name weighs all
    // of them. Other tests use fixed positions: 0 is the keyboard "Horizontal", 5 "Jump", 6 "Mouse
    // X" and 11 the joystick "Horizontal".
    const Expected expected[] = {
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
    const std::vector<InputAxis>& axes = input->GetAxes();
    // Has to stop the test on a mismatch, because the loop indexes the expected rows by the size
    // of the actual list.
    ASSERT_EQ(axes.size(), std::size(expected));
    for (std::size_t i = 0; i < axes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const InputAxis& a = axes[i];
        const Expected& e = expected[i];
        EXPECT_EQ(a.m_Name, e.name);
        EXPECT_EQ(a.type, e.type);
        EXPECT_EQ(KeyCodeToName(a.positiveButton), e.positive);
        EXPECT_EQ(KeyCodeToName(a.negativeButton), e.negative);
        EXPECT_EQ(KeyCodeToName(a.altPositiveButton), e.altPositive);
        EXPECT_EQ(KeyCodeToName(a.altNegativeButton), e.altNegative);
        EXPECT_FLOAT_EQ(a.gravity, e.gravity);
        EXPECT_FLOAT_EQ(a.dead, e.dead);
        EXPECT_FLOAT_EQ(a.sensitivity, e.sensitivity);
        EXPECT_EQ(a.snap, e.snap);
        EXPECT_EQ(a.invert, e.invert);
        EXPECT_EQ(a.axis, e.axis);
        // Joystick number 0 reads row 0 of the value table, the row that follows whichever
        // joystick wrote last.
        EXPECT_EQ(a.joyNum, 0);
        EXPECT_TRUE(a.descriptiveName.empty() && a.descriptiveNegativeName.empty());
    }
}

TEST_F(InputManagerTest, ResetRestoresTheDefaultsAndConsistencyCheckClearsState)
{
    input->GetAxes().clear();
    // One blank axis is left in the list, so 17 and not 18 shows that Reset replaces the list and
    // does not append to it.
    input->GetAxes().emplace_back();
    input->Reset();
    EXPECT_EQ(input->GetAxes().size(), 17u);

    input->SetKeyState(kSpace, true);
    input->SetJoystickAxisValue(1, 0, 0.5f);
    input->m_MousePosition = {10, 20};
    // The check drops held keys and joystick values but leaves the mouse position alone.
    input->CheckConsistency();
    EXPECT_FALSE(input->GetAnyKey());
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 0.0f);
    EXPECT_EQ(input->m_MousePosition, (Vector2f{10, 20}));
}

TEST_F(InputManagerTest, TapWithinOneFrameReadsAsDownPressedAndReleased)
{
    input->SetKeyState(kSpace, true);
    // The release comes before the frame ends. The key must still read as held until NextFrame, or
    // code that polls once a frame would miss a quick tap.
    input->SetKeyState(kSpace, false);
    EXPECT_TRUE(input->GetKeyState(kSpace));
    EXPECT_TRUE(input->GetKeyDown(kSpace));
    EXPECT_TRUE(input->GetKeyUp(kSpace));
    EXPECT_TRUE(input->GetButton("Jump"));
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    EXPECT_TRUE(input->GetButtonUp("Jump"));

    input->NextFrame();
    EXPECT_FALSE(input->GetKeyState(kSpace));
    EXPECT_FALSE(input->GetKeyDown(kSpace));
    EXPECT_FALSE(input->GetKeyUp(kSpace));
    EXPECT_FALSE(input->GetAnyKey());
}

TEST_F(InputManagerTest, RepeatedDownForAHeldKeyIsNoNewPress)
{
    input->SetKeyState(kSpace, true);
    input->NextFrame();
    // Windows repeats key-down messages while a key is held. Only the change from up to down
    // counts as a press, so this call must leave no trace.
    input->SetKeyState(kSpace, true);
    EXPECT_TRUE(input->GetKeyState(kSpace));
    EXPECT_FALSE(input->GetKeyDown(kSpace));
    EXPECT_FALSE(input->GetAnyKeyDown());
    EXPECT_TRUE(input->GetAnyKey());
    // An "up" for a key that is not held records no release either.
    input->SetKeyState(kLeft, false);
    EXPECT_FALSE(input->GetKeyUp(kLeft));
}

TEST_F(InputManagerTest, KeyCodesOutsideTheTableAreIgnored)
{
    // Covers a negative code, codes just past the table and the extremes of int. Writes must be
    // dropped and reads must answer false, in both directions, without touching memory outside the
    // table.
    for (int code : {-1, 530, 531, 4096, 100000, INT_MAX, INT_MIN})
    {
        SCOPED_TRACE(code);
        input->SetKeyState(code, true);
        EXPECT_FALSE(input->GetKeyState(code));
        EXPECT_FALSE(input->GetKeyDown(code));
        input->SetKeyState(code, false);
        EXPECT_FALSE(input->GetKeyUp(code));
    }
    EXPECT_FALSE(input->GetAnyKey());
    EXPECT_FALSE(input->GetAnyKeyDown());

    // An axis whose data names codes outside the table reads them as up.
    InputAxis& jump = input->GetAxes()[5];
    // Axis data can hold numbers that never passed through SetKeyState, so reading an axis needs
    // the same range check.
    jump.positiveButton = 100000;
    jump.altPositiveButton = -7;
    EXPECT_FALSE(input->GetButton("Jump"));
    EXPECT_FALSE(input->GetButtonDown("Jump"));
    input->UpdateAxes(0.1f);
    EXPECT_EQ(jump.value, 0.0f);
}

TEST_F(InputManagerTest, MouseAndJoystickButtonsAreKeysLikeAnyOther)
{
    input->SetKeyState(kMouseButton0 + 1, true);
    EXPECT_TRUE(input->GetAnyKey());
    EXPECT_TRUE(input->GetButton("Fire2"));
    // Released and carried into a new frame, so that the any-key check below can only be met by
    // the joystick button.
    input->SetKeyState(kMouseButton0 + 1, false);
    input->NextFrame();

    input->SetKeyState(KeyNameToCode("joystick button 3"), true);
    EXPECT_TRUE(input->GetAnyKey());
    EXPECT_TRUE(input->GetButtonDown("Jump"));
}

TEST_F(InputManagerTest, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    int code = -1;
    EXPECT_FALSE(input->GetFirstKeyDown(code));

    // Sets the shared key and the joystick's own key for one press, the way a device does. The
    // answer must be the one that names the joystick.
    input->SetKeyState(KeyNameToCode("joystick button 2"), true);
    input->SetKeyState(KeyNameToCode("joystick 2 button 2"), true);
    ASSERT_TRUE(input->GetFirstKeyDown(code));
    EXPECT_EQ(code, KeyNameToCode("joystick 2 button 2"));

    // Pressed last and yet the answer, so the result is not simply the earliest press.
    input->SetKeyState(kMouseButton0, true);
    ASSERT_TRUE(input->GetFirstKeyDown(code));
    EXPECT_EQ(code, kMouseButton0);
}

TEST_F(InputManagerTest, HorizontalRisesAndFallsAtThreePerSecondWithinOne)
{
    const InputAxis& horizontal = input->GetAxes()[0];
    input->SetKeyState(kRight, true);
    // Sensitivity 3 for 0.1 s gives 0.3. The raw reading ignores the ramp and is 1 at once.
    RunFrames(1, 0.1f);
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.3f, 1e-6f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1.0f);
    // Five more frames would add 1.5 and reach 1.8; the value stops at exactly 1.
    RunFrames(5, 0.1f);
    EXPECT_EQ(horizontal.value, 1.0f);

    input->SetKeyState(kRight, false);
    // With no key held, gravity 3 takes over: 1 - 3 * 0.1 = 0.7. Later frames stop at zero and do
    // not run on into negative values.
    RunFrames(1, 0.1f);
    EXPECT_NEAR(horizontal.value, 0.7f, 1e-6f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
    RunFrames(5, 0.1f);
    EXPECT_EQ(horizontal.value, 0.0f);
}

TEST_F(InputManagerTest, FrameUpdateTakesTheTimeManagersDeltaTime)
{
    input->SetKeyState(kRight, true);
    input->m_MouseDelta = {10, 0, 0};
    // No time manager: keys do not move the value, the mouse still reads.
    input->UpdateAxes();
    EXPECT_EQ(input->GetAxes()[0].value, 0.0f);
    // Mouse movement is already a distance per frame, so it is scaled by sensitivity alone, 10 *
    // 0.1 = 1, and needs no delta time.
    EXPECT_NEAR(input->GetAxis("Mouse X"), 1.0f, 1e-6f);

    Object* object =
        CreateObjectOfClass(TimeManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    ASSERT_NE(object, nullptr);
    TimeManager& time = static_cast<TimeManager&>(*object);
    SetManagerInContext(ManagerContext::kTimeManager, &time);
    // A capture rate of 10 makes the frame exactly 0.1 s.
    time.SetCaptureFramerate(10);
    time.Update();
    // The key is still held from the start of the test, so the first update with a real delta
    // gives 3 * 0.1 = 0.3.
    input->UpdateAxes();
    EXPECT_NEAR(input->GetAxes()[0].value, 0.3f, 1e-6f);
    // The fixture destroys only the input manager, so the test has to destroy the time manager
    // itself.
    DestroySingleObject(object);
}

TEST_F(InputManagerTest, OppositeKeySnapsToZeroAndBothKeysFreeze)
{
    const InputAxis& horizontal = input->GetAxes()[0];
    input->SetKeyState(kRight, true);
    // Two frames bring the value to 0.6, far enough from zero for the snap to be visible.
    RunFrames(2, 0.1f);
    input->SetKeyState(kRight, false);
    input->SetKeyState(kLeft, true);
    RunFrames(1, 0.1f);
    // Snapping uses up this frame: the value lands on exactly 0, where plain movement would have
    // left 0.3. The raw value has already turned to -1, and the climb to -0.3 starts one frame
    // later.
    EXPECT_EQ(horizontal.value, 0.0f);
    EXPECT_EQ(horizontal.rawValue, -1.0f);
    RunFrames(1, 0.1f);
    EXPECT_NEAR(horizontal.value, -0.3f, 1e-6f);

    input->SetKeyState(kRight, true);
    // With both keys held the raw reading cancels to 0, yet gravity does not act. Otherwise a
    // single frame would have brought -0.3 back to zero.
    RunFrames(3, 0.1f);
    EXPECT_NEAR(horizontal.value, -0.3f, 1e-6f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputManagerTest, JoystickAxisClampsThenAppliesTheDeadZone)
{
    struct Case
    {
        float stored;
        float sensitivity;
        float dead;
        float expected;
    };
    // Outside the dead zone the rest is stretched to the full range: (0.595 - 0.19) / (1 - 0.19) =
    // 0.5. A reading of 0.75 at sensitivity 2 ends at the limit of 1. With a dead zone of 1, a
    // stored 1.0 lies on its edge and gives 0, while 3.0 lies beyond it and gives 1.
    const Case cases[] = {
        {0.1f, 1, 0.19f, 0.0f},       {-0.1f, 1, 0.19f, 0.0f},     {0.595f, 1, 0.19f, 0.5f},
        {-0.595f, 1, 0.19f, -0.5f},   {0.75f, 2, 0.19f, 1.0f},     {-0.75f, 2, 0.19f, -1.0f},
        {1.0f, 1, 0.19f, 1.0f},       {0.5f, 1, 0.0f, 0.5f},
        // A dead zone that covers the whole range leaves nothing outside it.
        {1.0f, 1, 1.0f, 0.0f},        {-1.0f, 1, 1.0f, 0.0f},      {0.5f, 1, 1.0f, 0.0f},
        {1.0f, 1, 2.5f, 0.0f},        {3.0f, 1, 1.0f, 1.0f},
    };
    InputAxis& joystick = input->GetAxes()[11];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << " x " << c.sensitivity << " dead " << c.dead);
        joystick.sensitivity = c.sensitivity;
        joystick.dead = c.dead;
        input->SetJoystickAxisValue(1, 0, c.stored);
        input->UpdateAxes(0.02f);
        // A dead zone of 1 makes the divisor 1 - 1 zero, and 0 / 0 would be NaN, which would then
        // spread into whatever uses the axis.
        EXPECT_FALSE(std::isnan(joystick.value));
        EXPECT_NEAR(joystick.value, c.expected, 1e-5f);
        // The raw value is the stored number itself, before sensitivity, limit and dead zone.
        EXPECT_EQ(joystick.rawValue, c.stored);
    }
}

TEST_F(InputManagerTest, InvertedJoystickVerticalAndNonKeyRawReadings)
{
    // Written for joystick 2 but read by an axis that listens to any joystick, by way of row 0.
    input->SetJoystickAxisValue(2, 1, 0.5f);
    input->m_MouseDelta = {10, -4, 1};
    input->UpdateAxes(0.02f);
    // (0.5 - 0.19) / 0.81 = 0.38271605, negated because this axis is inverted.
    EXPECT_NEAR(AxisNamed("Vertical", InputAxis::kJoystickAxis).value, -0.38271605f, 1e-6f);
    EXPECT_NEAR(input->GetAxis("Vertical"), -0.38271605f, 1e-6f);

    // Axes other than keys report their scaled value as the raw reading.
    EXPECT_NEAR(input->GetAxis("Mouse X"), 1.0f, 1e-6f);
    EXPECT_NEAR(input->GetAxisRaw("Mouse X"), 1.0f, 1e-6f);
    EXPECT_NEAR(input->GetAxis("Mouse Y"), -0.4f, 1e-6f);
    EXPECT_NEAR(input->GetAxis("Mouse ScrollWheel"), 0.1f, 1e-6f);

    // The mouse axis falls to zero because NextFrame clears the movement and the update then
    // recomputes the value from it.
    input->NextFrame();
    input->UpdateAxes(0.02f);
    EXPECT_EQ(input->GetAxis("Mouse X"), 0.0f);
}

TEST_F(InputManagerTest, AxisWithTheGreatestMagnitudeWins)
{
    // Keyboard "Horizontal" at 0.3 against the joystick twin at -0.5.
    input->SetKeyState(kRight, true);
    input->SetJoystickAxisValue(1, 0, -0.595f);
    input->UpdateAxes(0.1f);
    // The joystick gives -(0.595 - 0.19) / 0.81 = -0.5. Magnitudes are compared without sign, but
    // the winner keeps its own.
    EXPECT_NEAR(input->GetAxis("Horizontal"), -0.5f, 1e-5f);
    // Raw: the key's 1 beats the joystick's value.
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1.0f);
}

TEST_F(InputManagerTest, JoystickTableRowsAndColumns)
{
    input->SetJoystickAxisValue(1, 3, 0.25f);
    input->SetJoystickAxisValue(2, 3, -0.75f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 3), 0.25f);
    EXPECT_EQ(input->GetJoystickAxisValue(2, 3), -0.75f);
    // Row 0 follows whichever joystick wrote the column last.
    EXPECT_EQ(input->GetJoystickAxisValue(0, 3), -0.75f);

    // A missing row still reaches row 0; a missing column reaches nothing.
    input->SetJoystickAxisValue(10, 4, 0.5f);
    EXPECT_EQ(input->GetJoystickAxisValue(0, 4), 0.5f);
    input->SetJoystickAxisValue(1, 20, 0.5f);
    input->SetJoystickAxisValue(-1, -1, 0.5f);
    // Reading outside the table gives 0 for a bad row, a bad column or both. The pair of int
    // extremes also guards against mixing the two into one index before they are checked.
    for (auto [row, column] : {std::pair{10, 0}, {1, 20}, {-1, 0}, {0, -1}, {INT_MAX, INT_MIN}})
        EXPECT_EQ(input->GetJoystickAxisValue(row, column), 0.0f);

    InputAxis& joystick = input->GetAxes()[11];
    joystick.joyNum = 10;
    // With no dead zone, the zero below can only come from the joystick number, which has no row
    // in the table.
    joystick.dead = 0;
    input->UpdateAxes(0.02f);
    EXPECT_EQ(joystick.value, 0.0f);
}

TEST_F(InputManagerTest, UnknownAxisTypeKeepsItsValueAndOnlyInverts)
{
    InputAxis& axis = input->GetAxes()[0];
    // Type 7 is none of the four in the default table, so no input feeds this axis. The value put
    // in by hand is expected to stay at 0.25, with invert off as well as on.
    axis.type = 7;
    axis.value = 0.25f;
    input->UpdateAxes(0.1f);
    EXPECT_EQ(axis.value, 0.25f);
    axis.invert = true;
    input->UpdateAxes(0.1f);
    EXPECT_EQ(axis.value, 0.25f);
}

TEST_F(InputManagerTest, WindowMovementAxesScaleTheWindowDelta)
{
    input->m_WindowMovementDelta = {5, -20};
    input->UpdateAxes(0.02f);
    EXPECT_NEAR(input->GetAxis("Window Shake X"), 0.5f, 1e-6f);
    // -20 * 0.1 = -2: window movement is scaled but not limited to one, unlike key and joystick
    // axes.
    EXPECT_NEAR(input->GetAxis("Window Shake Y"), -2.0f, 1e-6f);
}

TEST_F(InputManagerTest, UnknownNamesGiveNothingAndLogNothing)
{
    CapturedOutput output;
    // The key of "Jump" is held, so the lower-case "jump" below fails on its spelling alone: names
    // are case-sensitive.
    input->SetKeyState(kSpace, true);
    EXPECT_EQ(input->GetAxis("No Such Axis"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("No Such Axis"), 0.0f);
    EXPECT_FALSE(input->GetButton("jump"));
    EXPECT_FALSE(input->GetButtonDown("No Such Axis"));
    EXPECT_FALSE(input->GetButtonUp("No Such Axis"));
    EXPECT_EQ(output.Text(), "");
}

TEST_F(InputManagerTest, ButtonDownAndUpCountOnlyKeyAxes)
{
    // A mouse-movement axis that names a button: GetButton sees it, down and up do not.
    InputAxis& mouse = input->GetAxes()[6];
    mouse.positiveButton = kSpace;
    // Space now belongs to two axes, "Jump" and the altered "Mouse X", so the same press and
    // release can be compared on both.
    input->SetKeyState(kSpace, true);
    EXPECT_TRUE(input->GetButton("Mouse X"));
    EXPECT_FALSE(input->GetButtonDown("Mouse X"));
    input->SetKeyState(kSpace, false);
    EXPECT_FALSE(input->GetButtonUp("Mouse X"));
    EXPECT_TRUE(input->GetButtonUp("Jump"));
}

TEST_F(InputManagerTest, NextFrameAndClearInputStateKeepWhatTheyShould)
{
    input->SetKeyState(kRight, true);
    input->SetJoystickAxisValue(1, 0, 0.9f);
    input->m_MouseDelta = {1, 2, 3};
    input->m_WindowMovementDelta = {4, 5};
    input->m_MousePosition = {6, 7};
    input->m_InputString = "ab";
    input->m_QuitRequested = true;
    // Gives the axes a value to keep or lose in the steps that follow.
    input->UpdateAxes(0.1f);

    input->NextFrame();
    EXPECT_TRUE(input->GetKeyState(kRight));
    EXPECT_FALSE(input->GetKeyDown(kRight));
    EXPECT_EQ(input->m_MouseDelta, (Vector3f{0, 0, 0}));
    EXPECT_EQ(input->m_WindowMovementDelta, (Vector2f{0, 0}));
    EXPECT_EQ(input->m_MousePosition, (Vector2f{6, 7}));
    EXPECT_EQ(input->m_InputString, "");
    // Axis values change in UpdateAxes and not in NextFrame, so the last value can still be read
    // after the frame has ended.
    EXPECT_NE(input->GetAxis("Horizontal"), 0.0f);

    input->m_InputString = "c";
    input->m_MouseDelta = {1, 2, 3};
    input->ClearInputState();
    EXPECT_FALSE(input->GetKeyState(kRight));
    // No update runs in between, so ClearInputState has to zero the stored axis values itself and
    // not just the keys behind them.
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetJoystickAxisValue(0, 0), 0.0f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 0.0f);
    EXPECT_EQ(input->m_MouseDelta, (Vector3f{0, 0, 0}));
    EXPECT_EQ(input->m_MousePosition, (Vector2f{6, 7}));
    // Typed text, the mouse position and the quit request outlast the clearing. Of these, the text
    // is dropped by NextFrame instead.
    EXPECT_EQ(input->m_InputString, "c");
    EXPECT_TRUE(input->m_QuitRequested);
}

TEST_F(InputManagerTest, DescriptiveNamesOfBothDirections)
{
    struct Case
    {
        const char* name;
        const char* positive;
        const char* negative;
        int negativeButton;
        const char* expectedPositive;
        const char* expectedNegative;
    };
    // The negative direction uses its own name if there is one, otherwise the positive name, or
    // failing that the axis name, with "(-)". The positive direction gains "(+)" only if a
    // negative button is set and at least one descriptive name is missing: "Right" alone with a
    // button gives "Right (+)", but "Right" with "Left" stays plain.
    const Case cases[] = {
        {"Move", "", "", 0, "Move", "Move (-)"},
        {"Move", "", "", kLeft, "Move (+)", "Move (-)"},
        {"Move", "Right", "", kLeft, "Right (+)", "Right (-)"},
        {"Move", "Right", "", 0, "Right", "Right (-)"},
        {"Move", "Right", "Left", kLeft, "Right", "Left"},
        {"Move", "", "Left", kLeft, "Move (+)", "Left"},
    };
    for (const Case& c : cases)
    {
        InputAxis axis;
        axis.m_Name = c.name;
        axis.descriptiveName = c.positive;
        axis.descriptiveNegativeName = c.negative;
        axis.negativeButton = c.negativeButton;
        EXPECT_EQ(axis.GetDescriptiveName(false), c.expectedPositive);
        EXPECT_EQ(axis.GetDescriptiveName(true), c.expectedNegative);
    }
}

TEST_F(InputManagerTest, ManagerSitsInSlotOne)
{
    EXPECT_EQ(GetInputManager(), input);
    EXPECT_STREQ(input->GetName(), "InputManager");
    EXPECT_TRUE(input->IsDerivedFrom(GlobalGameManager::kClassID));
    DestroySingleObject(input);
    // Cleared so that TearDown does not destroy the manager a second time. The slot itself must be
    // emptied by the destruction, which the next line checks.
    input = nullptr;
    EXPECT_EQ(GetInputManager(), nullptr);
}
} // namespace
