#pragma once
// What the start-up configuration dialog shows and stores, apart from its widgets: the
// resolution and quality lists with their first selection, the input rows and their
// cells, the choices Play! stores, the stored input bindings and their edits, and the
// joystick rule of the capture prompt.

#include <functional>
#include <string>
#include <vector>

class InputManager;
struct InputAxis;

// The key code of the left mouse button, which a capture prompt never takes as a binding.
constexpr int kLeftMouseKey = 323;

struct ScreenSelectorResolution
{
    int width = 0;
    int height = 0;
};

// "%i x %i%s", with " (rotated)" for a portrait resolution.
std::string FormatResolutionLine(int width, int height);
// The six quality names in level order.
const std::vector<std::string>& QualityLevelNames();

// One line of the input list: an axis's positive direction, or its negative one.
struct InputRow
{
    int axisIndex = 0;
    bool negative = false;
};

// Axes of the key and joystick types in order, each with a second row when it has a
// negative button; mouse and window movement are not listed.
std::vector<InputRow> MakeInputRows(const std::vector<InputAxis>& axes);

enum InputColumn
{
    kInputColumnControl = 0,
    kInputColumnPrimary = 1,
    kInputColumnSecondary = 2,
};

// The cell's text: the descriptive name, the key names (mouse buttons by their own
// names) or the joystick text "Joystick N axis M".
std::string InputCellText(const InputAxis& axis, const InputRow& row, int column);
// A key's name as the list shows it.
std::string DialogKeyName(int keyCode);

// Applies the stored input preferences to the manager's axes: known key names replace
// buttons, decimal texts the joystick number and axis (saturating, never overflowing).
void LoadInputPreferences(InputManager& input);
// The four key preferences of a key-type axis, or the two joystick ones.
void StoreInputPreferences(const InputAxis& axis);

// The value of a text made only of decimal digits, saturated at the largest int; false
// for an empty text or one with any other character.
bool ParseDecimalDigits(const std::string& text, int& value);

// The first state of the dialog's graphics page, from the preferences and the player
// settings' defaults.
struct ScreenSelectorChoice
{
    int resolutionIndex = -1;
    int qualityIndex = 0;
    bool windowed = false;
};

struct ScreenSelectorDefaults
{
    int width = 1024;
    int height = 768;
    bool fullScreen = false;
    int qualityLevel = 0;
};

// closestResolution(width, height, fullScreen) gives the list index.
ScreenSelectorChoice ReadScreenSelectorChoice(const ScreenSelectorDefaults& defaults,
                                              const std::function<int(int, int, bool)>& closestResolution);

// Play!: the selected resolution (when one is), the quality (the default level when the
// selection is outside the six) and the full-screen flag.
void StoreScreenSelectorChoice(const std::vector<ScreenSelectorResolution>& resolutions, const ScreenSelectorChoice& choice,
                               int defaultQualityLevel);
// Not shown: the player settings' defaults become the stored mode and quality.
void StoreScreenSelectorDefaults(const ScreenSelectorDefaults& defaults);

// The capture's key result for the clicked cell: the button it replaces.
// False for a joystick row's secondary cell, the control column or another axis type.
bool ApplyCapturedKey(InputAxis& axis, const InputRow& row, int column, int keyCode);
bool ApplyCapturedJoystickAxis(InputAxis& axis, int column, int joystick, int joystickAxis);

// The joystick row (1 and up) and column whose value moved furthest from the baseline,
// by at least 0.3; the first found on ties. False when none did.
bool FindMovedJoystickAxis(const float* baseline, const float* current, int rows, int columns, int& joystick,
                           int& axis);
