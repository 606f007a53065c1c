/*
 * Feeds scripted device reports to the DirectInput functions and checks what arrives in the input
 * manager. A test sets up a fake device layer, hands it over at initialisation, and queues
 * closures that act as device reports. UpdateDirectInput makes the layer replay that queue into a
 * receiver, after which the test reads keys, mouse and joystick values from the fixture's manager.
 * Initialisation state belongs to the process and not to a test object, so each test has to end
 * with a shutdown while its input manager still exists.
 */
#include "PlatformDependent/Win/InputDeviceLayer.h"
#include "Runtime/Input/GetInputDX.h"
#include "Tests/Runtime/Input/InputManagerFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <functional>

namespace
{
// A device layer that reports what the test queues, and counts what it is asked.
class ScriptedDeviceLayer : public InputDeviceLayer
{
public:
    // One queued report is a closure that calls the receiver as a device would, so a single entry
    // can carry several events in a fixed order.
    typedef std::function<void(InputDeviceReceiver&)> Report;

    // The comma operator counts the attempt before the result is returned, so a refused open is
    // counted as well.
    bool Open(void*) override { return ++opened, openSucceeds; }
    void Close() override { ++closed; }
    void SetWindow(void* newWindow, bool newFullScreen) override
    {
        window = newWindow;
        fullScreen = newFullScreen;
    }
    void Acquire() override { ++acquired; }
    void Unacquire() override { ++unacquired; }
    // Replays the queue in order, or throws it away when the receiver is null, which is how a
    // caller discards stale data. The queue ends up empty either way, so a report is delivered at
    // most once. A report must not push to the queue while it runs, since that could invalidate
    // the loop over it.
    void Read(InputDeviceReceiver* receiver) override
    {
        // Counts discarding calls, not discarded reports: a null read with an empty queue adds one
        // too.
        if (receiver == nullptr)
            ++dropped;
        for (const Report& report : pending)
            if (receiver != nullptr)
                report(*receiver);
        pending.clear();
    }
    bool GetCursor(int& x, int& y, int& height) override
    {
        x = cursorX;
        y = cursorY;
        height = clientHeight;
        // The coordinates are filled in even when there is no cursor; the caller has to go by the
        // return value.
        return hasCursor;
    }
    bool AreMouseButtonsSwapped() override { return swapped; }
    const std::vector<InputJoystickDescription>& GetJoysticks() const override { return joysticks; }

    // Has to be set before the layer is handed to InitializeDirectInput, because that is when Open
    // is called.
    bool openSucceeds = true;
    int opened = 0, closed = 0, acquired = 0, unacquired = 0, dropped = 0;
    void* window = nullptr;
    bool fullScreen = false;
    bool hasCursor = false;
    int cursorX = 0, cursorY = 0, clientHeight = 0;
    bool swapped = false;
    std::vector<InputJoystickDescription> joysticks;
    std::vector<Report> pending;
};

// Builds a description in which only the listed axis slots are marked as present. The order of the
// list has no effect, since each slot is a flag of its own.
InputJoystickDescription Joystick(const char* name, std::initializer_list<JoystickAxisSlot> axes, int hats, int buttons)
{
    InputJoystickDescription description;
    description.name = name;
    for (JoystickAxisSlot axis : axes)
        description.hasAxis[axis] = true;
    description.hatCount = hats;
    description.buttonCount = buttons;
    return description;
}

// Adds the device side to the manager fixture. Tests that need a layer of another type, or one
// that fails, skip the helper and call InitializeDirectInput themselves.
class DeviceInputTest : public InputManagerTest
{
protected:
    void TearDown() override
    {
        // Shut down first, while the input manager still exists; the base class destroys it next.
        // Some tests have already shut down by now, so a second shutdown has to be harmless.
        ShutdownDirectInput();
        InputManagerTest::TearDown();
    }

    // The layer stays alive until ShutdownDirectInput.
    ScriptedDeviceLayer& Initialize(std::function<void(ScriptedDeviceLayer&)> configure = nullptr)
    {
        auto layer = std::make_unique<ScriptedDeviceLayer>();
        // The reference is taken before the pointer is moved away. Moving a unique_ptr passes on
        // ownership but leaves the object where it is, so the reference stays valid.
        ScriptedDeviceLayer& result = *layer;
        // Configuring comes before initialisation so that the joysticks and the result of Open are
        // in place when the layer is first asked.
        if (configure)
            configure(result);
        InitializeDirectInput(&gWindow, std::move(layer));
        return result;
    }
};

TEST_F(DeviceInputTest, MachineWithoutDevicesAnswersWithNothing)
{
    EXPECT_FALSE(IsDirectInputInitialized());
    // Every call is safe before initialisation too.
    UpdateDirectInput();
    AcquireDirectInputDevices();
    UnacquireDirectInputDevices();

    InitializeDirectInput(&gWindow);
    EXPECT_TRUE(IsDirectInputInitialized());
    EXPECT_TRUE(GetJoystickNames().empty());
    SetDirectInputWindow(true, &gWindow);
    AcquireDirectInputDevices();

    // Values written straight into the manager show what an update without devices leaves alone:
    // the position and the held button survive, while the movement is zero.
    input->m_MousePosition = {12, 34};
    input->SetKeyState(kMouseButton0, true);
    UpdateDirectInput();
    EXPECT_EQ(input->m_MousePosition, (Vector2f{12, 34}));
    EXPECT_EQ(input->m_MouseDelta, (Vector3f{0, 0, 0}));
    for (int row = 0; row < InputManager::kJoystickRowCount; ++row)
        EXPECT_EQ(input->GetJoystickAxisValue(row, 0), 0.0f);
    EXPECT_TRUE(input->GetKeyState(kMouseButton0));

    // The button set by hand is still held here, so this shows that the reset clears keys even
    // with no device to read.
    ResetInputAxes();
    EXPECT_FALSE(input->GetAnyKey());

    ShutdownDirectInput();
    EXPECT_FALSE(IsDirectInputInitialized());
    EXPECT_TRUE(GetJoystickNames().empty());
}

TEST_F(DeviceInputTest, RepeatedOrWindowlessInitialisationIsReported)
{
    // Created before the first call so that the messages of both initialisations are caught.
    CapturedOutput output;
    // A null window triggers the first message. The call still counts as an initialisation, which
    // is why the next one triggers the second message.
    InitializeDirectInput(nullptr, std::make_unique<ScriptedDeviceLayer>());
    ScriptedDeviceLayer& second = Initialize();
    const std::string text = output.Text();
    EXPECT_NE(text.find("diWindow != NULL || window == NULL"), std::string::npos) << text;
    EXPECT_NE(text.find("diInstance != NULL"), std::string::npos) << text;
    EXPECT_NE(text.find("GetInputDX"), std::string::npos) << text;
    // The complaint does not stop the second call: its layer is opened, once.
    EXPECT_EQ(second.opened, 1);
    EXPECT_TRUE(IsDirectInputInitialized());
}

TEST_F(DeviceInputTest, LayerThatCannotOpenLeavesKeyboardOnly)
{
    auto layer = std::make_unique<ScriptedDeviceLayer>();
    layer->openSucceeds = false;
    // The pad is listed although Open fails, so the empty name list below shows that a layer that
    // did not open is not asked for its joysticks.
    layer->joysticks.push_back(Joystick("Pad", {kJoystickAxisX}, 0, 4));
    InitializeDirectInput(&gWindow, std::move(layer));
    EXPECT_TRUE(IsDirectInputInitialized());
    EXPECT_TRUE(GetJoystickNames().empty());
    // Keys are set on the manager directly, without the layer, so they must outlast an update that
    // has no devices to read.
    input->SetKeyState(' ', true);
    UpdateDirectInput();
    AcquireDirectInputDevices();
    EXPECT_TRUE(input->GetAnyKey());
}

TEST_F(DeviceInputTest, MouseButtonsMovementWheelAndCursor)
{
    ScriptedDeviceLayer& layer = Initialize([](ScriptedDeviceLayer& l) {
        l.hasCursor = true;
        l.cursorX = 100;
        l.cursorY = 30;
        l.clientHeight = 480;
    });
    layer.pending.push_back([](InputDeviceReceiver& r) {
        r.MouseButton(0, true);
        r.MouseButton(2, true);
        r.MouseButton(4, true);
        r.MouseMotion(10, 4, 120);
        r.MouseMotion(-2, 6, 120);
        r.MouseMotion(0, 0, -1);
    });
    UpdateDirectInput();
    EXPECT_TRUE(input->GetKeyDown(kMouseButton0));
    EXPECT_TRUE(input->GetKeyDown(kMouseButton0 + 2));
    // Button 4 is reported just like 0 and 2 but must not reach a key.
    EXPECT_FALSE(input->GetKeyState(kMouseButton0 + 4));
    // Half the device units, y up, one step per wheel report.
    EXPECT_EQ(input->m_MouseDelta, (Vector3f{4, -5, 1}));
    // The cursor's y counts down from the top and the manager's counts up from the bottom: 480 -
    // 30 = 450.
    EXPECT_EQ(input->m_MousePosition, (Vector2f{100, 450}));

    // Nothing new: the movement of the next frame is zero.
    input->NextFrame();
    // The queue was emptied by the previous read. Button 0 stays held all the same, because only a
    // release report would lift it.
    UpdateDirectInput();
    EXPECT_EQ(input->m_MouseDelta, (Vector3f{0, 0, 0}));
    EXPECT_TRUE(input->GetKeyState(kMouseButton0));
}

TEST_F(DeviceInputTest, SwappedMouseButtonsReportThePhysicalRightAsMouseZero)
{
    // Only the first two buttons trade places: physical 1 becomes key 0, while button 2 keeps its
    // number.
    ScriptedDeviceLayer& layer = Initialize([](ScriptedDeviceLayer& l) { l.swapped = true; });
    layer.pending.push_back([](InputDeviceReceiver& r) {
        r.MouseButton(1, true);
        r.MouseButton(2, true);
    });
    UpdateDirectInput();
    EXPECT_TRUE(input->GetKeyState(kMouseButton0));
    EXPECT_FALSE(input->GetKeyState(kMouseButton0 + 1));
    EXPECT_TRUE(input->GetKeyState(kMouseButton0 + 2));
}

TEST_F(DeviceInputTest, JoystickAxesHatsAndButtons)
{
    ScriptedDeviceLayer& layer = Initialize([](ScriptedDeviceLayer& l) {
        l.joysticks.push_back(Joystick("Stick", {kJoystickAxisX, kJoystickAxisY, kJoystickAxisRz}, 1, 32));
        l.joysticks.push_back(Joystick("Wheel", {kJoystickAxisX}, 0, 4));
    });
    EXPECT_EQ(GetJoystickNames(), (std::vector<std::string>{"Stick", "Wheel"}));

    // Joysticks are numbered from 0 here but from 1 in key names and table rows, so device 0 is
    // "joystick 1" and row 1. Axis reports run to 1000, so 500 becomes 0.5. The stick's three axes
    // fill columns 0 to 2 and its hat takes 3 and 4.
    layer.pending.push_back([](InputDeviceReceiver& r) {
        r.JoystickAxis(0, kJoystickAxisX, 500);
        r.JoystickAxis(0, kJoystickAxisY, -250);
        r.JoystickAxis(0, kJoystickAxisRz, 1000);
        r.JoystickHat(0, 0, 9000);
        r.JoystickButton(0, 3, true);
        r.JoystickButton(0, 25, true);
        r.JoystickAxis(1, kJoystickAxisX, -750);
    });
    UpdateDirectInput();
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(1, 1), -0.25f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(1, 2), 1.0f);
    // East: (1, 0) in the two columns after the axes.
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 3), 1.0f, 1e-6f);
    // The hat angle is in hundredths of a degree, so 9000 is 90 degrees clockwise from north. The
    // tolerance leaves room for rounding when the angle is turned into a direction.
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 4), 0.0f, 1e-6f);
    // The second joystick's X lands in row 2 and overwrites row 0.
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(2, 0), -0.75f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(0, 0), -0.75f);

    // One press sets two keys, that of the joystick itself and that of any joystick. The default
    // "Jump" axis listens to the second.
    EXPECT_TRUE(input->GetKeyDown(KeyNameToCode("joystick 1 button 3")));
    EXPECT_TRUE(input->GetKeyDown(KeyNameToCode("joystick button 3")));
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    int first = 0;
    ASSERT_TRUE(input->GetFirstKeyDown(first));
    // Both keys went down, but the one that tells which joystick it was is the answer.
    EXPECT_EQ(first, KeyNameToCode("joystick 1 button 3"));

    // North, then centred.
    layer.pending.push_back([](InputDeviceReceiver& r) { r.JoystickHat(0, 0, 0); });
    UpdateDirectInput();
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 3), 0.0f, 1e-6f);
    EXPECT_NEAR(input->GetJoystickAxisValue(1, 4), 1.0f, 1e-6f);
    layer.pending.push_back([](InputDeviceReceiver& r) { r.JoystickHat(0, 0, -1); });
    UpdateDirectInput();
    // A centred hat, reported as -1, has no direction to compute, so both columns are compared
    // with exactly zero.
    EXPECT_EQ(input->GetJoystickAxisValue(1, 3), 0.0f);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 4), 0.0f);
}

TEST_F(DeviceInputTest, ButtonsOfJoysticksBeyondTheNinthNeverHoldKeyCodeZero)
{
    ScriptedDeviceLayer& layer = Initialize([](ScriptedDeviceLayer& l) {
        for (int i = 0; i < 10; ++i)
            l.joysticks.push_back(Joystick("Pad", {kJoystickAxisX}, 0, 4));
    });
    // Index 9 is the tenth joystick, which has no keys of its own. Its press must reach the shared
    // "joystick button 1" and must not fall back to code 0, which stands for no button in an axis.
    layer.pending.push_back([](InputDeviceReceiver& r) { r.JoystickButton(9, 1, true); });
    UpdateDirectInput();
    EXPECT_FALSE(input->GetKeyState(0));
    // Axes whose buttons are all "none" stay released.
    EXPECT_FALSE(input->GetButton("Mouse X"));
    EXPECT_TRUE(input->GetKeyState(KeyNameToCode("joystick button 1")));
}

TEST_F(DeviceInputTest, WhilePausedButtonsUpdateButMouseAndJoystickAxesDoNot)
{
    ScriptedDeviceLayer& layer = Initialize([](ScriptedDeviceLayer& l) {
        l.hasCursor = true;
        l.cursorX = 5;
        l.cursorY = 5;
        l.clientHeight = 100;
        l.joysticks.push_back(Joystick("Stick", {kJoystickAxisX}, 0, 4));
    });
    layer.pending.push_back([](InputDeviceReceiver& r) {
        r.MouseButton(0, true);
        r.MouseMotion(8, 8, 1);
        r.JoystickAxis(0, kJoystickAxisX, 1000);
        r.JoystickButton(0, 0, true);
    });
    // One queue carries buttons and movement together, so the same read has to let the first
    // through and hold back the second.
    UpdateDirectInput(true);
    EXPECT_TRUE(input->GetKeyState(kMouseButton0));
    EXPECT_TRUE(input->GetKeyState(KeyNameToCode("joystick 1 button 0")));
    EXPECT_EQ(input->m_MouseDelta, (Vector3f{0, 0, 0}));
    // The layer does offer a cursor, which would give (5, 95), so the position is held back by the
    // pause and not for want of data.
    EXPECT_EQ(input->m_MousePosition, (Vector2f{0, 0}));
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 0.0f);

    // The axis state was kept and reaches the manager once playing again.
    UpdateDirectInput(false);
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 1.0f);
}

TEST_F(DeviceInputTest, LosingFocusDropsPendingDataAndClearsStateOnce)
{
    ScriptedDeviceLayer& layer = Initialize();
    layer.pending.push_back([](InputDeviceReceiver& r) { r.MouseButton(0, true); });
    UpdateDirectInput();
    ASSERT_TRUE(input->GetKeyState(kMouseButton0));

    // Marking the loss only leaves a note; the next update acts on it by reading with a null
    // receiver and clearing the keys.
    MarkDirectInputFocusLost();
    UnacquireDirectInputDevices();
    EXPECT_EQ(layer.unacquired, 1);
    // Reported while the window was inactive: dropped with the stale state.
    layer.pending.push_back([](InputDeviceReceiver& r) { r.MouseButton(1, true); });
    UpdateDirectInput();
    EXPECT_FALSE(input->GetAnyKey());
    EXPECT_GE(layer.dropped, 1);

    AcquireDirectInputDevices();
    EXPECT_EQ(layer.acquired, 1);
    // Set by hand, with no device report behind it, so a second clearing in the next update would
    // show up as a lost key.
    input->SetKeyState(kMouseButton0 + 2, true);
    layer.pending.push_back([](InputDeviceReceiver& r) { r.MouseButton(0, true); });
    UpdateDirectInput();
    EXPECT_TRUE(input->GetKeyState(kMouseButton0));
    // Cleared once only: state set after the focus came back stays.
    EXPECT_TRUE(input->GetKeyState(kMouseButton0 + 2));
}

TEST_F(DeviceInputTest, ResetDiscardAndWindowChangesDropPendingData)
{
    ScriptedDeviceLayer& layer = Initialize();
    input->SetKeyState(kMouseButton0, true);
    input->SetJoystickAxisValue(1, 0, 0.5f);
    layer.pending.push_back([](InputDeviceReceiver& r) { r.MouseButton(1, true); });
    ResetInputAxes();
    EXPECT_FALSE(input->GetAnyKey());
    EXPECT_EQ(input->GetJoystickAxisValue(1, 0), 0.0f);
    EXPECT_TRUE(layer.pending.empty());

    input->SetKeyState(kMouseButton0, true);
    input->m_InputString = "x";
    layer.pending.push_back([](InputDeviceReceiver& r) { r.MouseButton(1, true); });
    DiscardDirectInputFrame();
    // Discarding ends the frame for the manager: the press edge and the typed text go, but a key
    // that is held stays held.
    EXPECT_FALSE(input->GetKeyDown(kMouseButton0));
    EXPECT_TRUE(input->GetKeyState(kMouseButton0));
    EXPECT_FALSE(input->GetKeyState(kMouseButton0 + 1));
    EXPECT_EQ(input->m_InputString, "");

    int dialog = 0;
    layer.pending.push_back([](InputDeviceReceiver& r) { r.MouseButton(2, true); });
    SetDirectInputWindow(true, &gWindow);
    EXPECT_TRUE(layer.fullScreen);
    SetDirectInputDialogWindow(&dialog);
    // The dialog becomes the layer's window and full screen is switched off, although it was on
    // just before.
    EXPECT_EQ(layer.window, &dialog);
    EXPECT_FALSE(layer.fullScreen);
    EXPECT_FALSE(input->GetKeyState(kMouseButton0 + 2));

    ClearDirectInputState();
    // Button 0 has been held since before the discard, so there is a key to clear here.
    EXPECT_FALSE(input->GetAnyKey());
}

TEST_F(DeviceInputTest, ShutdownClosesTheLayer)
{
    // Watched through a second handle: the layer itself is gone after the shutdown.
    int closed = 0;
    // Counts into a variable of the test, since the layer's own counters die with it. The variable
    // must outlive the layer, so the shutdown has to happen inside the test body; the one in
    // TearDown would come after the variable is gone.
    class ClosingLayer : public ScriptedDeviceLayer
    {
    public:
        explicit ClosingLayer(int& count) : m_Count(count) {}
        void Close() override { ++m_Count; }

    private:
        int& m_Count;
    };
    auto layer = std::make_unique<ClosingLayer>(closed);
    layer->joysticks.push_back(Joystick("Stick", {kJoystickAxisX}, 0, 2));
    InitializeDirectInput(&gWindow, std::move(layer));
    EXPECT_EQ(GetJoystickNames().size(), 1u);
    ShutdownDirectInput();
    // Exactly one: the shutdown must neither skip closing nor repeat it.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(IsDirectInputInitialized());
    EXPECT_TRUE(GetJoystickNames().empty());
}
} // namespace
