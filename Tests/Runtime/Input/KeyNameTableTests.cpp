/*
 * Pins down the table that maps key codes to names and back. Chosen pairs are checked in both
 * directions, then codes and names that must find nothing, where the answers are an empty name and
 * code 0. A last pass over the full code range proves that names are unique and that their number
 * is as expected.
 */
#include "Runtime/Input/KeyNameTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace
{
struct NamedKey
{
    int code;
    const char* name;
};

// Mostly the first and last entries of each block, where an offset error would show. Joystick n's
// button b is 350 + 20 * (n - 1) + b, so joystick 9 button 19 is 529.
constexpr NamedKey kNamedKeys[] = {
    {8, "backspace"},        {13, "return"},          {27, "escape"},           {32, "space"},
    {33, "!"},               {34, "\""},              {36, "$"},                {38, "&"},
    {48, "0"},               {64, "@"},               {91, "["},                {92, "\\"},
    {96, "`"},               {97, "a"},               {122, "z"},               {127, "delete"},
    {160, "world 0"},        {255, "world 95"},       {256, "[0]"},             {265, "[9]"},
    {266, "[.]"},            {270, "[+]"},            {271, "enter"},           {272, "equals"},
    {273, "up"},             {274, "down"},           {281, "page down"},       {282, "f1"},
    {296, "f15"},            {300, "numlock"},        {313, "alt gr"},          {322, "undo"},
    {323, "mouse 0"},        {329, "mouse 6"},        {330, "joystick button 0"}, {349, "joystick button 19"},
    {350, "joystick 1 button 0"}, {369, "joystick 1 button 19"}, {370, "joystick 2 button 0"},
    {529, "joystick 9 button 19"},
};

TEST(KeyNameTableTest, NamedCodesMapBothWays)
{
    for (const NamedKey& key : kNamedKeys)
    {
        SCOPED_TRACE(key.code);
        EXPECT_EQ(KeyCodeToName(key.code), key.name);
        EXPECT_EQ(KeyNameToCode(key.name), key.code);
    }
}

TEST(KeyNameTableTest, CodesWithoutNameAndOutsideTheTableAreEmpty)
{
    // Holds gaps inside the table, such as 297 and 299 between "f15" and "numlock", then both
    // sides of its range: -1, 530 and the int extremes.
    for (int code : {0, 1, 37, 65, 90, 123, 126, 128, 159, 297, 299, -1, 530, 100000, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(KeyCodeToName(code), "");
    }
}

TEST(KeyNameTableTest, NamesAreComparedExactly)
{
    // Case and trailing spaces count. "mouse 7" and "joystick 10 button 0" lie one past the last
    // valid number.
    for (const char* name : {"", "Space", "space ", "A", "LEFT", "mouse 7", "joystick 10 button 0", "%"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(KeyNameToCode(name), 0);
    }
}

TEST(KeyNameTableTest, EveryNameIsUniqueAndLeadsBackToItsCode)
{
    std::set<std::string> seen;
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string& name = KeyCodeToName(code);
        if (name.empty())
            continue;
        ++named;
        // insert() reports false for a name already seen under a lower code.
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(KeyNameToCode(name), code) << name;
    }
    // 8 specials, 31 + 32 characters, 96 world keys, 17 keypad, 9 navigation, 15 function
    // keys, 23 modifiers and system keys, 7 mouse buttons and 200 joystick buttons.
    EXPECT_EQ(named, 8 + 31 + 32 + 96 + 17 + 9 + 15 + 23 + 7 + 200);
}
} // namespace
