/*
 * Builds the two-way table between key codes and their text names and answers lookups in both
 * directions. The names are filled in first, by code, from a fixed list and from numbered ranges;
 * the map from name to code is then derived from them. The table is built once, on first use, and
 * is constant afterwards.
 */
#include "Runtime/Input/KeyNameTable.h"

#include "Runtime/Utilities/FormatString.h"

#include <map>
#include <vector>

namespace
{
struct KeyNameTable
{
    // Indexed by key code; an empty string marks a code without a name.
    std::vector<std::string> names;
    std::map<std::string, int> codes;
};

// Writes only the code's slot, with no range check, so the names must already be sized. A second
// call for the same code replaces the first name.
void Name(KeyNameTable& table, int code, const std::string& name)
{
    table.names[static_cast<std::size_t>(code)] = name;
}

KeyNameTable MakeKeyNameTable()
{
    KeyNameTable table;
    table.names.resize(kKeyCodeCount);

    static const struct
    {
        int code;
        const char* name;
    } kNamedKeys[] = {
        {8, "backspace"},     {9, "tab"},          {12, "clear"},        {13, "return"},
        {19, "pause"},        {27, "escape"},      {32, "space"},        {127, "delete"},
        {266, "[.]"},         {267, "[/]"},        {268, "[*]"},         {269, "[-]"},
        {270, "[+]"},         {271, "enter"},      {272, "equals"},      {273, "up"},
        {274, "down"},        {275, "right"},      {276, "left"},        {277, "insert"},
        {278, "home"},        {279, "end"},        {280, "page up"},     {281, "page down"},
        {300, "numlock"},     {301, "caps lock"},  {302, "scroll lock"}, {303, "right shift"},
        {304, "left shift"},  {305, "right ctrl"}, {306, "left ctrl"},   {307, "right alt"},
        {308, "left alt"},    {309, "right cmd"},  {310, "left cmd"},    {311, "left super"},
        {312, "right super"}, {313, "alt gr"},     {314, "compose"},     {315, "help"},
        {316, "print screen"}, {317, "sys req"},   {318, "break"},       {319, "menu"},
        {320, "power"},       {321, "euro"},       {322, "undo"},
    };
    for (const auto& key : kNamedKeys)
        Name(table, key.code, key.name);

    // Printable characters name themselves; '%' and the upper-case letters do not.
    for (int code = 33; code <= 64; ++code)
        if (code != 37)
            Name(table, code, std::string(1, static_cast<char>(code)));
    for (int code = 91; code <= 122; ++code)
        Name(table, code, std::string(1, static_cast<char>(code)));

    // Code 160 becomes "world 0" and code 255 "world 95".
    for (int code = 160; code <= 255; ++code)
        Name(table, code, FormatString("world %d", code - 160));
    for (int digit = 0; digit <= 9; ++digit)
        Name(table, 256 + digit, FormatString("[%d]", digit));
    // The offset is 281 because the count starts at 1: "f1" is 282 and "f15" is 296.
    for (int key = 1; key <= 15; ++key)
        Name(table, 281 + key, FormatString("f%d", key));
    for (int button = 0; button <= 6; ++button)
        Name(table, kMouseButton0 + button, FormatString("mouse %d", button));
    // Fills codes 330 to 349, ending just below the buttons of joystick 1.
    for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        Name(table, kAnyJoystickButton0 + button, FormatString("joystick button %d", button));
    // Joystick 2 button 3 lands on 350 + 20 * 1 + 3 = 373. The last one, joystick 9 button 19,
    // lands on 529, the final slot of the table, so more joysticks or buttons also need a larger
    // kKeyCodeCount.
    for (int joystick = 1; joystick <= kMaxJoystickNumber; ++joystick)
        for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
            Name(table, kJoystickButton0 + kJoystickButtonsPerJoystick * (joystick - 1) + button,
                 FormatString("joystick %d button %d", joystick, button));

    // In ascending code order, so a name given twice would keep its lowest code.
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string& name = table.names[static_cast<std::size_t>(code)];
        // Unnamed codes stay out of the map, so looking up an empty name finds nothing.
        if (!name.empty())
            table.codes.emplace(name, code);
    }
    return table;
}

const KeyNameTable& GetKeyNameTable()
{
    // A function-local static is initialized once, on the first call, and references into it stay
    // valid from then on.
    static const KeyNameTable table = MakeKeyNameTable();
    return table;
}
} // namespace

void BuildKeyNameTable()
{
    GetKeyNameTable();
}

const std::string& KeyCodeToName(int keyCode)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNoName;
    if (!IsValidKeyCode(keyCode))
        return kNoName;
    return GetKeyNameTable().names[static_cast<std::size_t>(keyCode)];
}

// Code 0 has no name in the table, so a result of 0 cannot be confused with a match.
int KeyNameToCode(const std::string& name)
{
    const std::map<std::string, int>& codes = GetKeyNameTable().codes;
    auto found = codes.find(name);
    return found == codes.end() ? 0 : found->second;
}
