/*
 * Moves input bindings and the graphics choice between the player preferences and memory, and
 * turns axes into rows and cell texts. Bindings are loaded into the input manager's axes first;
 * MakeInputRows then lists those axes, InputCellText reads a cell through its row, and a captured
 * key or joystick axis changes the axis and is stored at once. The graphics choice is read once
 * for the first selection and written back as a whole. Reading and writing meet only in the
 * preference names, which both sides must build alike.
 */
#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorModel.h"

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Utilities/FormatString.h"

#include <cmath>
#include <limits>

namespace
{
const char* const kQualityPreference = "QuarnGraphicsQuality";
// The axis name follows the prefix directly, and only the joystick prefixes end in a space:
// "Fire1" gives "__Input Key PosFire1" but "__Input Joystick Number Fire1". A changed prefix would
// orphan bindings already stored.
const char* const kKeyPositivePrefix = "__Input Key Pos";
const char* const kKeyNegativePrefix = "__Input Key Neg";
const char* const kKeyAltPositivePrefix = "__Input Key Alt Pos";
const char* const kKeyAltNegativePrefix = "__Input Key Alt Neg";
const char* const kJoystickNumberPrefix = "__Input Joystick Number ";
const char* const kJoystickAxisPrefix = "__Input Joystick Axis ";

// Must equal the number of entries in QualityLevelNames(), since a stored level is an index into
// that list.
constexpr int kQualityLevelCount = 6;
// A joystick axis has to move this far from where it rested to count as chosen.
constexpr float kJoystickCaptureThreshold = 0.3f;

constexpr int kRightMouseKey = 324;
constexpr int kMiddleMouseKey = 325;

std::string JoystickText(const InputAxis& axis)
{
    return "Joystick " + std::to_string(axis.joyNum) + " axis " + std::to_string(axis.axis);
}

// An absent preference, or a name that KeyNameToCode turns into 0, leaves the button as it was.
void ReadKeyPreference(const std::string& name, int& button)
{
    const std::string stored = PlayerPrefsRegistry::GetString(name, "");
    if (stored.empty())
        return;
    if (const int code = KeyNameToCode(stored))
        button = code;
}

void ReadDigitPreference(const std::string& name, int& value)
{
    int parsed = 0;
    if (ParseDecimalDigits(PlayerPrefsRegistry::GetString(name, ""), parsed))
        value = parsed;
}
} // namespace

std::string FormatResolutionLine(int width, int height)
{
    // A square size is not rotated: 768 x 1024 gets the suffix, 1024 x 1024 does not.
    return FormatString("%i x %i%s", width, height, height > width ? " (rotated)" : "");
}

const std::vector<std::string>& QualityLevelNames()
{
    static const std::vector<std::string> names = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    return names;
}

std::vector<InputRow> MakeInputRows(const std::vector<InputAxis>& axes)
{
    std::vector<InputRow> rows;
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const InputAxis& axis = axes[i];
        if (axis.type != InputAxis::kKeyOrButton && axis.type != InputAxis::kJoystickAxis)
            continue;
        // The row keeps the axis's index in the full list, not its row number. A key axis with a
        // negative button, a skipped axis and a joystick axis without one give (0, false), (0,
        // true), (2, false). Rows must be made again if the axes are reordered.
        rows.push_back(InputRow{static_cast<int>(i), false});
        if (axis.negativeButton != 0)
            rows.push_back(InputRow{static_cast<int>(i), true});
    }
    return rows;
}

std::string DialogKeyName(int keyCode)
{
    // These three names are for display only. Preferences are written with KeyCodeToName, whose
    // names ReadKeyPreference can turn back into codes.
    switch (keyCode)
    {
    case kLeftMouseKey: return "Left Mouse";
    case kRightMouseKey: return "Right Mouse";
    case kMiddleMouseKey: return "Middle Mouse";
    default: return KeyCodeToName(keyCode);
    }
}

std::string InputCellText(const InputAxis& axis, const InputRow& row, int column)
{
    if (column == kInputColumnControl)
        return axis.GetDescriptiveName(row.negative);
    // Both rows of a joystick axis show the same text, because the joystick number and axis have
    // no separate negative value.
    if (axis.type == InputAxis::kJoystickAxis)
        return column == kInputColumnPrimary ? JoystickText(axis) : std::string();
    if (column == kInputColumnPrimary)
        return DialogKeyName(row.negative ? axis.negativeButton : axis.positiveButton);
    return DialogKeyName(row.negative ? axis.altNegativeButton : axis.altPositiveButton);
}

bool ParseDecimalDigits(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    // Wider than int, so one more digit after the largest int still fits: 2147483647 grows to at
    // most 21474836479. Further digits are then ignored but still checked, so "99999999999x" is
    // refused while "99999999999" gives 2147483647. On a refusal value is untouched.
    long long result = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        // Saturates: a stored text of any length never overflows.
        if (result <= std::numeric_limits<int>::max())
            result = result * 10 + (c - '0');
    }
    value = result > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(result);
    return true;
}

void LoadInputPreferences(InputManager& input)
{
    // The axes are changed in place through the reference; those of other types are passed over.
    for (InputAxis& axis : input.GetAxes())
    {
        if (axis.type == InputAxis::kKeyOrButton)
        {
            ReadKeyPreference(kKeyPositivePrefix + axis.m_Name, axis.positiveButton);
            ReadKeyPreference(kKeyNegativePrefix + axis.m_Name, axis.negativeButton);
            ReadKeyPreference(kKeyAltPositivePrefix + axis.m_Name, axis.altPositiveButton);
            ReadKeyPreference(kKeyAltNegativePrefix + axis.m_Name, axis.altNegativeButton);
        }
        else if (axis.type == InputAxis::kJoystickAxis)
        {
            ReadDigitPreference(kJoystickNumberPrefix + axis.m_Name, axis.joyNum);
            ReadDigitPreference(kJoystickAxisPrefix + axis.m_Name, axis.axis);
        }
    }
}

void StoreInputPreferences(const InputAxis& axis)
{
    if (axis.type == InputAxis::kKeyOrButton)
    {
        PlayerPrefsRegistry::SetString(kKeyPositivePrefix + axis.m_Name, KeyCodeToName(axis.positiveButton));
        PlayerPrefsRegistry::SetString(kKeyNegativePrefix + axis.m_Name, KeyCodeToName(axis.negativeButton));
        PlayerPrefsRegistry::SetString(kKeyAltPositivePrefix + axis.m_Name, KeyCodeToName(axis.altPositiveButton));
        PlayerPrefsRegistry::SetString(kKeyAltNegativePrefix + axis.m_Name, KeyCodeToName(axis.altNegativeButton));
    }
    else if (axis.type == InputAxis::kJoystickAxis)
    {
        PlayerPrefsRegistry::SetString(kJoystickNumberPrefix + axis.m_Name, std::to_string(axis.joyNum));
        PlayerPrefsRegistry::SetString(kJoystickAxisPrefix + axis.m_Name, std::to_string(axis.axis));
    }
}

// The full-screen flag is read first because the closest-resolution search weighs entries
// differently for full screen and window. The stored quality is taken unchecked here;
// StoreScreenSelectorChoice does the range check.
ScreenSelectorChoice ReadScreenSelectorChoice(const ScreenSelectorDefaults& defaults,
                                              const std::function<int(int, int, bool)>& closestResolution)
{
    ScreenSelectorChoice choice;
    const bool fullScreen = PlayerPrefsRegistry::GetInt(kScreenFullscreenPreference, defaults.fullScreen ? 1 : 0) != 0;
    const int width = PlayerPrefsRegistry::GetInt(kScreenWidthPreference, defaults.width);
    const int height = PlayerPrefsRegistry::GetInt(kScreenHeightPreference, defaults.height);
    choice.resolutionIndex = closestResolution(width, height, fullScreen);
    choice.qualityIndex = PlayerPrefsRegistry::GetInt(kQualityPreference, defaults.qualityLevel);
    choice.windowed = !fullScreen;
    return choice;
}

void StoreScreenSelectorChoice(const std::vector<ScreenSelectorResolution>& resolutions,
                               const ScreenSelectorChoice& choice, int defaultQualityLevel)
{
    // With nothing selected (-1) or an index past the end, the stored width and height stay as
    // they are while quality and full screen are still written.
    if (choice.resolutionIndex >= 0 && choice.resolutionIndex < static_cast<int>(resolutions.size()))
    {
        PlayerPrefsRegistry::SetInt(kScreenWidthPreference, resolutions[choice.resolutionIndex].width);
        PlayerPrefsRegistry::SetInt(kScreenHeightPreference, resolutions[choice.resolutionIndex].height);
    }
    const bool qualityListed = choice.qualityIndex >= 0 && choice.qualityIndex < kQualityLevelCount;
    // Levels 0 to 5 are stored as chosen; -1 or 6 becomes the default level, which is not itself
    // checked.
    PlayerPrefsRegistry::SetInt(kQualityPreference, qualityListed ? choice.qualityIndex : defaultQualityLevel);
    PlayerPrefsRegistry::SetInt(kScreenFullscreenPreference, choice.windowed ? 0 : 1);
}

void StoreScreenSelectorDefaults(const ScreenSelectorDefaults& defaults)
{
    PlayerPrefsRegistry::SetInt(kScreenWidthPreference, defaults.width);
    PlayerPrefsRegistry::SetInt(kScreenHeightPreference, defaults.height);
    PlayerPrefsRegistry::SetInt(kScreenFullscreenPreference, defaults.fullScreen ? 1 : 0);
    PlayerPrefsRegistry::SetInt(kQualityPreference, defaults.qualityLevel);
}

// The axis passed in must be the one row.axisIndex names, as only row.negative is looked at here.
// The row picks the direction and the column the main or alternative button, so a negative row's
// secondary cell sets altNegativeButton. A refusal changes and stores nothing.
bool ApplyCapturedKey(InputAxis& axis, const InputRow& row, int column, int keyCode)
{
    if (axis.type != InputAxis::kKeyOrButton)
        return false;
    if (column == kInputColumnPrimary)
        (row.negative ? axis.negativeButton : axis.positiveButton) = keyCode;
    else if (column == kInputColumnSecondary)
        (row.negative ? axis.altNegativeButton : axis.altPositiveButton) = keyCode;
    else
        return false;
    StoreInputPreferences(axis);
    return true;
}

bool ApplyCapturedJoystickAxis(InputAxis& axis, int column, int joystick, int joystickAxis)
{
    if (axis.type != InputAxis::kJoystickAxis || column != kInputColumnPrimary)
        return false;
    axis.axis = joystickAxis;
    axis.joyNum = joystick;
    StoreInputPreferences(axis);
    return true;
}

// Both arrays hold rows * columns values, one joystick after another, so with 20 columns joystick
// 2's axis 3 is at 43. Comparing with the baseline keeps an axis that rests away from zero from
// being chosen: resting at -1 and still at -1 counts as 0 moved. If axes move by 0.4 and 0.6, the
// second wins. The two results are left unset when nothing moved enough.
bool FindMovedJoystickAxis(const float* baseline, const float* current, int rows, int columns, int& joystick,
                           int& axis)
{
    float largest = 0.0f;
    bool found = false;
    // Row 0 stands for any joystick: only a given joystick can be chosen.
    for (int row = 1; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const float moved = std::fabs(current[row * columns + column] - baseline[row * columns + column]);
            if (moved >= kJoystickCaptureThreshold && moved > largest)
            {
                largest = moved;
                joystick = row;
                axis = column;
                found = true;
            }
        }
    }
    return found;
}
