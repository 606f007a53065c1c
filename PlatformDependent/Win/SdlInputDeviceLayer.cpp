#include "PlatformDependent/Win/SdlInputDeviceLayer.h"

#include "PlatformDependent/Win/SdlMessageSource.h"

#include "Runtime/Utilities/LogAssert.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
constexpr int kMaxHats = 4;
constexpr int kMouseButtonCount = 5;
// What the devices may report between two reads (512 records for each of the 32 device
// slots); past it the buffer is dropped and the next read reports the whole state.
constexpr std::size_t kMaxBufferedRecords = 512 * 32;

enum RecordKind
{
    kRecordMouseButton,
    kRecordMouseMotion,
    kRecordJoystickAxis,
    kRecordJoystickHat,
    kRecordJoystickButton,
};

// One buffered report. Mouse motion: x, y and wheel in a, b and c; otherwise the
// joystick in device, the axis, hat or button in a and the value in b.
struct Record
{
    RecordKind kind;
    int device;
    int a;
    int b;
    int c;
};

struct OpenJoystick
{
    SDL_Joystick* joystick;
    SDL_JoystickID instance;
    int axisCount;
    int hatCount;
    int buttonCount;
};

// SDL's buttons as the physical buttons 0 (left), 1 (right), 2 (middle), 3 and 4.
int PhysicalMouseButton(Uint8 button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

Uint32 MouseButtonMask(int physicalButton)
{
    static constexpr Uint32 kMasks[kMouseButtonCount] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK,
                                                         SDL_BUTTON_X1MASK, SDL_BUTTON_X2MASK};
    return kMasks[physicalButton];
}

int WheelSign(const SDL_MouseWheelEvent& wheel)
{
    float amount = wheel.preciseY != 0.0f ? wheel.preciseY : static_cast<float>(wheel.y);
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        amount = -amount;
    return (amount > 0.0f) - (amount < 0.0f);
}

void PrintInputError(const char* step, const char* text)
{
    PrintConsole("Input: %s: %s\n", step, text);
}

// SDL's axis range (-32768 to 32767) as the layer's -1000 to 1000.
int ScaleSdlJoystickAxis(int value)
{
    const long scaled = std::lround(static_cast<double>(value) * 1000.0 / 32767.0);
    return static_cast<int>(std::clamp(scaled, -1000L, 1000L));
}

// An SDL hat position as hundredths of a degree clockwise from north; -1 when centred or
// when the bits name no single direction.
int SdlHatToHundredthsOfDegree(int hat)
{
    switch (hat)
    {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
    }
}
} // namespace

struct SdlInputDeviceLayer::State
{
    // Written only while the watch is not installed, so the watch reads them unlocked.
    std::vector<OpenJoystick> joysticks;
    std::vector<InputJoystickDescription> descriptions;
    bool watching = false;
    bool joystickSubsystem = false;
    // The message window's handle: the SDL window behind it may be made anew.
    void* window = nullptr;

    // The watch runs on whichever thread pushes an event: the rest is guarded.
    std::mutex mutex;
    std::vector<Record> pending;
    bool acquired = false;
    bool needsRefresh = false;
    Uint32 windowID = 0;
    bool hasCursor = false;
    int cursorX = 0;
    int cursorY = 0;

    int FindJoystick(SDL_JoystickID instance) const
    {
        for (std::size_t index = 0; index < joysticks.size(); ++index)
            if (joysticks[index].instance == instance)
                return static_cast<int>(index);
        return -1;
    }

    void Buffer(const Record& record)
    {
        if (!acquired)
            return;
        if (pending.size() == kMaxBufferedRecords)
        {
            pending.clear();
            needsRefresh = true;
        }
        if (!needsRefresh)
            pending.push_back(record);
    }

    void FollowCursor(Uint32 eventWindow, int x, int y)
    {
        if (windowID == 0 || eventWindow != windowID)
            return;
        hasCursor = true;
        cursorX = x;
        cursorY = y;
    }

    // Called with the event as SDL queues it.
    void Watch(const SDL_Event& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        switch (event.type)
        {
        case SDL_MOUSEMOTION:
            FollowCursor(event.motion.windowID, event.motion.x, event.motion.y);
            Buffer(Record{kRecordMouseMotion, -1, event.motion.xrel, event.motion.yrel, 0});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            FollowCursor(event.button.windowID, event.button.x, event.button.y);
            if (const int button = PhysicalMouseButton(event.button.button); button >= 0)
                Buffer(Record{kRecordMouseButton, -1, button, event.type == SDL_MOUSEBUTTONDOWN, 0});
            break;
        case SDL_MOUSEWHEEL:
            if (const int sign = WheelSign(event.wheel); sign != 0)
                Buffer(Record{kRecordMouseMotion, -1, 0, 0, sign});
            break;
        case SDL_JOYAXISMOTION:
            if (const int device = FindJoystick(event.jaxis.which); device >= 0 && event.jaxis.axis < kJoystickAxisSlotCount)
                Buffer(Record{kRecordJoystickAxis, device, event.jaxis.axis, ScaleSdlJoystickAxis(event.jaxis.value), 0});
            break;
        case SDL_JOYHATMOTION:
            if (const int device = FindJoystick(event.jhat.which); device >= 0 && event.jhat.hat < kMaxHats)
                Buffer(Record{kRecordJoystickHat, device, event.jhat.hat, SdlHatToHundredthsOfDegree(event.jhat.value), 0});
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (const int device = FindJoystick(event.jbutton.which); device >= 0)
                Buffer(Record{kRecordJoystickButton, device, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN, 0});
            break;
        default:
            break;
        }
    }

    static int SDLCALL WatchCallback(void* userData, SDL_Event* event)
    {
        static_cast<State*>(userData)->Watch(*event);
        return 0;
    }

    void SetWindow(void* handle)
    {
        window = handle;
        SDL_Window* newWindow = static_cast<SDL_Window*>(GetSdlWindow(handle));
        const Uint32 id = newWindow != nullptr ? SDL_GetWindowID(newWindow) : 0;
        int x = 0, y = 0;
        const bool pointerInside = newWindow != nullptr && SDL_GetMouseFocus() == newWindow;
        if (pointerInside)
            SDL_GetMouseState(&x, &y);
        std::lock_guard<std::mutex> lock(mutex);
        windowID = id;
        hasCursor = pointerInside;
        cursorX = x;
        cursorY = y;
        needsRefresh = true;
    }

    void ReportWholeState(InputDeviceReceiver& receiver) const
    {
        const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        for (int button = kMouseButtonCount - 1; button >= 0; --button)
            receiver.MouseButton(button, (buttons & MouseButtonMask(button)) != 0);
        for (std::size_t index = 0; index < joysticks.size(); ++index)
        {
            const OpenJoystick& open = joysticks[index];
            const int device = static_cast<int>(index);
            for (int axis = 0; axis < std::min(open.axisCount, static_cast<int>(kJoystickAxisSlotCount)); ++axis)
                receiver.JoystickAxis(device, static_cast<JoystickAxisSlot>(axis),
                                      ScaleSdlJoystickAxis(SDL_JoystickGetAxis(open.joystick, axis)));
            for (int hat = 0; hat < std::min(open.hatCount, kMaxHats); ++hat)
                receiver.JoystickHat(device, hat, SdlHatToHundredthsOfDegree(SDL_JoystickGetHat(open.joystick, hat)));
            for (int button = 0; button < open.buttonCount; ++button)
                receiver.JoystickButton(device, button, SDL_JoystickGetButton(open.joystick, button) != 0);
        }
    }
};

SdlInputDeviceLayer::SdlInputDeviceLayer() : m_State(std::make_unique<State>()) {}

SdlInputDeviceLayer::~SdlInputDeviceLayer()
{
    Close();
}

bool SdlInputDeviceLayer::Open(void* window)
{
    Close();
    // Without SDL's video (a window of another toolkit, such as the start-up dialog's)
    // only the joysticks report: the mouse follows SDL windows alone.
    // The shell handles losing activation itself: full screen is left only for the
    // OpenGL device, and the window is never minimised for it.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");

    State& state = *m_State;
    state.SetWindow(window);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        PrintInputError("SDL_InitSubSystem", SDL_GetError());
    else
    {
        state.joystickSubsystem = true;
        const int attached = SDL_NumJoysticks();
        for (int index = 0; index < attached && static_cast<int>(state.joysticks.size()) < kMaxInputJoysticks; ++index)
        {
            SDL_Joystick* joystick = SDL_JoystickOpen(index);
            if (joystick == nullptr)
            {
                // A joystick that fails is left out.
                PrintInputError("SDL_JoystickOpen", SDL_GetError());
                continue;
            }
            OpenJoystick open{joystick, SDL_JoystickInstanceID(joystick), SDL_JoystickNumAxes(joystick),
                              SDL_JoystickNumHats(joystick), SDL_JoystickNumButtons(joystick)};
            InputJoystickDescription description;
            const char* name = SDL_JoystickName(joystick);
            description.name = name != nullptr ? name : "";
            // SDL lists axes in the system's order: X, Y, Z, Rx, Ry, Rz, then two sliders.
            for (int axis = 0; axis < std::min(open.axisCount, static_cast<int>(kJoystickAxisSlotCount)); ++axis)
                description.hasAxis[axis] = true;
            description.hatCount = std::max(open.hatCount, 0);
            description.buttonCount = std::max(open.buttonCount, 0);
            state.joysticks.push_back(open);
            state.descriptions.push_back(description);
        }
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.pending.clear();
        state.acquired = true;
        state.needsRefresh = true;
    }
    SDL_AddEventWatch(&State::WatchCallback, &state);
    state.watching = true;
    return true;
}

void SdlInputDeviceLayer::Close()
{
    State& state = *m_State;
    if (state.watching)
        SDL_DelEventWatch(&State::WatchCallback, &state);
    state.watching = false;
    for (const OpenJoystick& open : state.joysticks)
        SDL_JoystickClose(open.joystick);
    state.joysticks.clear();
    state.descriptions.clear();
    if (state.joystickSubsystem)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    state.joystickSubsystem = false;
    state.window = nullptr;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pending.clear();
    state.acquired = false;
    state.needsRefresh = false;
    state.windowID = 0;
    state.hasCursor = false;
}

void SdlInputDeviceLayer::SetWindow(void* window, bool)
{
    // Event coordinates are the window's own in full screen as well.
    m_State->SetWindow(window);
}

void SdlInputDeviceLayer::Acquire()
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    if (!m_State->watching)
        return;
    m_State->acquired = true;
    m_State->needsRefresh = true;
}

void SdlInputDeviceLayer::Unacquire()
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->acquired = false;
    m_State->needsRefresh = true;
    m_State->pending.clear();
}

void SdlInputDeviceLayer::Read(InputDeviceReceiver* receiver)
{
    State& state = *m_State;
    if (!state.watching)
        return;
    // Brings the joysticks' reports in; their events reach the watch from here. Not under
    // the buffer's lock, which the watch takes.
    if (state.joystickSubsystem)
        SDL_JoystickUpdate();

    std::vector<Record> records;
    bool wholeState = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        records.swap(state.pending);
        if (!state.acquired || receiver == nullptr)
            return;
        wholeState = state.needsRefresh;
        state.needsRefresh = false;
    }
    if (wholeState)
    {
        state.ReportWholeState(*receiver);
        return;
    }
    for (const Record& record : records)
    {
        switch (record.kind)
        {
        case kRecordMouseButton: receiver->MouseButton(record.a, record.b != 0); break;
        case kRecordMouseMotion: receiver->MouseMotion(record.a, record.b, record.c); break;
        case kRecordJoystickAxis:
            receiver->JoystickAxis(record.device, static_cast<JoystickAxisSlot>(record.a), record.b);
            break;
        case kRecordJoystickHat: receiver->JoystickHat(record.device, record.a, record.b); break;
        case kRecordJoystickButton: receiver->JoystickButton(record.device, record.a, record.b != 0); break;
        }
    }
}

bool SdlInputDeviceLayer::GetCursor(int& x, int& y, int& clientHeight)
{
    State& state = *m_State;
    int width = 0;
    clientHeight = 0;
    if (SDL_Window* window = static_cast<SDL_Window*>(GetSdlWindow(state.window)))
        SDL_GetWindowSize(window, &width, &clientHeight);
    std::lock_guard<std::mutex> lock(state.mutex);
    x = state.cursorX;
    y = state.cursorY;
    return state.hasCursor;
}

const std::vector<InputJoystickDescription>& SdlInputDeviceLayer::GetJoysticks() const
{
    return m_State->descriptions;
}
