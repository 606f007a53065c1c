/*
 * Checks the logic behind the screen selector dialog without opening it: the texts of its lists,
 * the parsing and joystick detection it relies on, and how choices and key bindings travel to the
 * stored preferences and back. The list tests call plain functions on values built in place. The
 * preference tests use a fixture that redirects the configuration folder and sets fixed company
 * and product names, and that deletes the stored entries afterwards, so one test's values do not
 * reach the next.
 */
#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorDialog.h"

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Gives the preferences a fixed company and product name while the fixture has it installed.
bool TestNames(std::string& companyName, std::string& productName)
{
    companyName = "Selector Company";
    productName = "Selector Product";
    return true;
}

class ScreenSelectorTest : public testing::Test
{
protected:
    ScreenSelectorTest()
    {
        // Set before the test body touches a preference, so that a configuration path taken from
        // this variable leads into the temporary folder.
        m_Environment.Set("XDG_CONFIG_HOME", m_Config.Path().c_str());
        SetPlayerPrefsNamesFunction(TestNames);
    }
    ~ScreenSelectorTest() override
    {
        // Deletes while the names function and the changed environment are still in place; the
        // members restore the environment only after this body has ended.
        PlayerPrefsRegistry::DeleteAll();
        SetPlayerPrefsNamesFunction(nullptr);
    }

    TemporaryFolder m_Config;
    // Declared after the folder, so the variable gets its previous value back before the folder
    // object is destroyed.
    ScopedEnvironment m_Environment;
};

// Sets just the name and the two main buttons; the type and the alternative buttons keep the
// defaults of InputAxis, which the tests use as a key axis without alternatives.
InputAxis KeyAxis(const std::string& name, int positive, int negative)
{
    InputAxis axis;
    axis.m_Name = name;
    axis.positiveButton = positive;
    axis.negativeButton = negative;
    return axis;
}

TEST(ScreenSelectorLists, ResolutionLinesAndQualityNames)
{
    EXPECT_EQ(FormatResolutionLine(1024, 768), "1024 x 768");
    EXPECT_EQ(FormatResolutionLine(768, 1024), "768 x 1024 (rotated)");
    EXPECT_EQ(FormatResolutionLine(600, 600), "600 x 600");
    EXPECT_EQ(QualityLevelNames(),
              (std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
}

TEST(ScreenSelectorLists, TheDialogShowsForItsSetting)
{
    // Setting 0 hides the dialog even with the modifier, 1 shows it regardless, 2 shows it only
    // with the modifier, and an unknown value such as 7 hides it.
    const struct
    {
        int setting;
        bool modifier, shown;
    } cases[] = {{0, false, false}, {0, true, false}, {1, false, true}, {1, true, true},
                 {2, false, false}, {2, true, true}, {7, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ShouldShowScreenSelector(c.setting, c.modifier), c.shown) << c.setting << " " << c.modifier;
}

TEST(ScreenSelectorLists, InputRowsAndCells)
{
    std::vector<InputAxis> axes;
    axes.push_back(KeyAxis("Horizontal", 275, 276));
    axes.back().altPositiveButton = 100;
    axes.push_back(KeyAxis("Fire1", 323, 0));
    InputAxis mouse;
    mouse.m_Name = "Mouse X";
    mouse.type = InputAxis::kMouseMovement;
    axes.push_back(mouse);
    InputAxis stick;
    stick.m_Name = "Stick";
    stick.descriptiveName = "Steer";
    stick.type = InputAxis::kJoystickAxis;
    stick.joyNum = 2;
    stick.axis = 5;
    axes.push_back(stick);

    // Horizontal has two buttons and gives two rows, Fire1 has no negative button and gives one,
    // the mouse axis gives none and the stick gives one. That makes four rows, and the axis
    // indices jump from 1 to 3.
    const std::vector<InputRow> rows = MakeInputRows(axes);
    ASSERT_EQ(rows.size(), 4u);
    const struct
    {
        int axis;
        bool negative;
        const char* control;
        const char* primary;
        const char* secondary;
    } expected[] = {
        {0, false, "Horizontal (+)", "right", "d"},
        {0, true, "Horizontal (-)", "left", ""},
        {1, false, "Fire1", "Left Mouse", ""},
        {3, false, "Steer", "Joystick 2 axis 5", ""},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].axisIndex, expected[i].axis) << i;
        EXPECT_EQ(rows[i].negative, expected[i].negative) << i;
        const InputAxis& axis = axes[rows[i].axisIndex];
        EXPECT_EQ(InputCellText(axis, rows[i], kInputColumnControl), expected[i].control) << i;
        EXPECT_EQ(InputCellText(axis, rows[i], kInputColumnPrimary), expected[i].primary) << i;
        EXPECT_EQ(InputCellText(axis, rows[i], kInputColumnSecondary), expected[i].secondary) << i;
    }
    EXPECT_EQ(DialogKeyName(324), "Right Mouse");
    EXPECT_EQ(DialogKeyName(325), "Middle Mouse");
    // The three named mouse buttons end at 325; the next code falls back to a numbered name.
    EXPECT_EQ(DialogKeyName(326), "mouse 3");
}

TEST(ScreenSelectorLists, DigitTextsSaturateAndRefuseAnythingElse)
{
    const struct
    {
        const char* text;
        bool accepted;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"0012", true, 12},
        {"2147483647", true, std::numeric_limits<int>::max()},
        {"2147483648", true, std::numeric_limits<int>::max()},
        {"99999999999999999999999999999999999999", true, std::numeric_limits<int>::max()},
        {"", false, -1},
        {"-1", false, -1},
        {"1 ", false, -1},
        {"1a", false, -1},
    };
    for (const auto& c : cases)
    {
        // Starts at -1 so that the refused cases also prove that the output is left untouched.
        int value = -1;
        EXPECT_EQ(ParseDecimalDigits(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ScreenSelectorLists, AJoystickAxisCountsWhenItMovedFarEnoughFromItsRest)
{
    constexpr int kRows = 3, kColumns = 4;
    float baseline[kRows * kColumns] = {};
    float current[kRows * kColumns] = {};
    // The tables are flat, one row per joystick: row 1, axis 2 is element 1 * 4 + 2 = 6.
    baseline[1 * kColumns + 2] = 0.5f;
    current[1 * kColumns + 2] = 0.75f;  // moved 0.25: too little
    int joystick = -1, axis = -1;
    EXPECT_FALSE(FindMovedJoystickAxis(baseline, current, kRows, kColumns, joystick, axis));
    // Row 0 (any joystick) never counts.
    current[0 * kColumns + 1] = 1.0f;
    EXPECT_FALSE(FindMovedJoystickAxis(baseline, current, kRows, kColumns, joystick, axis));

    // The moves are now 0.5 and 0.9 in row 2 and 0.9 in row 1, with the 1.0 of row 0 still set but
    // ignored. Row 1 wins the tie, and axis 2 with its 0.25 is passed over.
    current[2 * kColumns + 0] = -0.5f;
    current[2 * kColumns + 3] = 0.9f;
    current[1 * kColumns + 1] = 0.9f;
    ASSERT_TRUE(FindMovedJoystickAxis(baseline, current, kRows, kColumns, joystick, axis));
    // The largest move; the first found of equal ones.
    EXPECT_EQ(joystick, 1);
    EXPECT_EQ(axis, 1);
}

TEST_F(ScreenSelectorTest, StoredBindingsApplyWhenKnownAndEditsAreStoredAtOnce)
{
    InputAxis horizontal = KeyAxis("Horizontal", 275, 276);
    const InputRow negativeRow{0, true};
    // The negative row with the secondary column selects the alternative negative button. The edit
    // stores all four keys of the axis, not just the changed one, and an unset button is stored as
    // an empty text.
    EXPECT_TRUE(ApplyCapturedKey(horizontal, negativeRow, kInputColumnSecondary, 97));
    EXPECT_EQ(horizontal.altNegativeButton, 97);
    EXPECT_EQ(PlayerPrefsRegistry::GetString("__Input Key Alt Neg" + std::string("Horizontal"), "?"), "a");
    EXPECT_EQ(PlayerPrefsRegistry::GetString("__Input Key Pos" + std::string("Horizontal"), "?"), "right");
    EXPECT_EQ(PlayerPrefsRegistry::GetString("__Input Key Neg" + std::string("Horizontal"), "?"), "left");
    EXPECT_EQ(PlayerPrefsRegistry::GetString("__Input Key Alt Pos" + std::string("Horizontal"), "?"), "");
    // The control column only names the row, so a key cannot be assigned there.
    EXPECT_FALSE(ApplyCapturedKey(horizontal, negativeRow, kInputColumnControl, 98));

    InputAxis stick;
    stick.m_Name = "Stick";
    stick.type = InputAxis::kJoystickAxis;
    // A joystick axis refuses keys and takes a captured axis in the primary column alone.
    EXPECT_FALSE(ApplyCapturedKey(stick, InputRow{}, kInputColumnPrimary, 97));
    EXPECT_FALSE(ApplyCapturedJoystickAxis(stick, kInputColumnSecondary, 3, 4));
    EXPECT_TRUE(ApplyCapturedJoystickAxis(stick, kInputColumnPrimary, 3, 4));
    EXPECT_EQ(PlayerPrefsRegistry::GetString("__Input Joystick Number Stick", ""), "3");
    EXPECT_EQ(PlayerPrefsRegistry::GetString("__Input Joystick Axis Stick", ""), "4");

    RegisterAllClasses();
    Object* object =
        CreateObjectOfClass(InputManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    ASSERT_NE(object, nullptr);
    InputManager& input = static_cast<InputManager&>(*object);
    std::vector<InputAxis>& axes = input.GetAxes();
    axes = {KeyAxis("Horizontal", 275, 276), stick, KeyAxis("Other", 1, 2)};
    // Replaces the captured 3 and 4, so the values checked after loading can only come from the
    // preferences.
    axes[1].joyNum = 1;
    axes[1].axis = 1;
    // An unknown key name must leave the button at 1, while "space" becomes 32. The oversized axis
    // number saturates at the largest int instead of being refused.
    PlayerPrefsRegistry::SetString("__Input Key PosOther", "no such key");
    PlayerPrefsRegistry::SetString("__Input Key NegOther", "space");
    PlayerPrefsRegistry::SetString("__Input Joystick Axis Stick", "99999999999999");
    LoadInputPreferences(input);
    EXPECT_EQ(axes[0].altNegativeButton, 97);
    EXPECT_EQ(axes[0].positiveButton, 275);
    EXPECT_EQ(axes[1].joyNum, 3);
    EXPECT_EQ(axes[1].axis, std::numeric_limits<int>::max());
    EXPECT_EQ(axes[2].positiveButton, 1);
    EXPECT_EQ(axes[2].negativeButton, 32);
    DestroySingleObject(object);
}

TEST_F(ScreenSelectorTest, PlayStoresTheChoiceAndTheDefaultsWhenNotShown)
{
    ScreenSelectorDefaults defaults;
    defaults.width = 800;
    defaults.height = 600;
    defaults.fullScreen = false;
    defaults.qualityLevel = 3;
    StoreScreenSelectorDefaults(defaults);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenWidthPreference, 0), 800);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenHeightPreference, 0), 600);
    // The fallback 7 differs from the expected 0, so a missing entry would fail the check; the
    // same holds for the last check of this test.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenFullscreenPreference, 7), 0);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("QuarnGraphicsQuality", 0), 3);

    // The first selection comes from the stored values.
    PlayerPrefsRegistry::SetInt("QuarnGraphicsQuality", 5);
    int askedWidth = 0, askedHeight = 0;
    bool askedFullScreen = true;
    // The callback receives the stored size and mode, and the index it returns becomes the
    // selected resolution. The windowed flag is the opposite of the stored full screen value.
    const ScreenSelectorChoice read =
        ReadScreenSelectorChoice(defaults, [&](int width, int height, bool fullScreen) {
            askedWidth = width;
            askedHeight = height;
            askedFullScreen = fullScreen;
            return 1;
        });
    EXPECT_EQ(askedWidth, 800);
    EXPECT_EQ(askedHeight, 600);
    EXPECT_FALSE(askedFullScreen);
    EXPECT_EQ(read.resolutionIndex, 1);
    EXPECT_EQ(read.qualityIndex, 5);
    EXPECT_TRUE(read.windowed);

    const std::vector<ScreenSelectorResolution> resolutions = {{640, 480}, {1280, 1024}};
    ScreenSelectorChoice choice;
    choice.resolutionIndex = 1;
    choice.qualityIndex = 9;
    choice.windowed = false;
    // The last argument is the level stored when the chosen one, here 9, is out of range.
    StoreScreenSelectorChoice(resolutions, choice, 2);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenWidthPreference, 0), 1280);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenHeightPreference, 0), 1024);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenFullscreenPreference, 0), 1);
    // Outside the six levels: the default level.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("QuarnGraphicsQuality", 0), 2);

    // Nothing selected: the stored size stays.
    choice.resolutionIndex = -1;
    choice.windowed = true;
    // An index of -1 skips only the size; the window mode is still stored and changes from 1 to 0.
    StoreScreenSelectorChoice(resolutions, choice, 2);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenWidthPreference, 0), 1280);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kScreenFullscreenPreference, 7), 0);
}
} // namespace
