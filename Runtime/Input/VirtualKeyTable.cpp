#include "Runtime/Input/VirtualKeyTable.h"

#include <array>
#include <cstdint>

namespace
{
constexpr int kVirtualKeyCount = 256;

struct VirtualKeyRange
{
    int firstVirtualKey;
    int lastVirtualKey;
    int firstKeyCode;
};

// Each range maps its virtual keys onto consecutive key codes.
constexpr VirtualKeyRange kVirtualKeyRanges[] = {
    {8, 9, 8},        // backspace, tab
    {13, 13, 13},     // return
    {19, 19, 19},     // pause
    {27, 27, 27},     // escape
    {32, 32, 32},     // space
    {17, 17, 306},    // control: "left ctrl"
    {20, 20, 301},    // "caps lock"
    {33, 33, 280},    // page up
    {34, 34, 281},    // page down
    {35, 35, 279},    // end
    {36, 36, 278},    // home
    {37, 37, 276},    // left
    {38, 38, 273},    // up
    {39, 39, 275},    // right
    {40, 40, 274},    // down
    {44, 44, 317},    // print screen: "sys req"
    {45, 45, 277},    // insert
    {46, 46, 127},    // delete
    {48, 57, 48},     // digits
    {65, 90, 97},     // letters: the lower-case codes
    {91, 91, 310},    // left Windows key: "left cmd"
    {92, 92, 309},    // right Windows key: "right cmd"
    {93, 93, 319},    // application key: "menu"
    {96, 105, 256},   // keypad digits
    {106, 106, 268},  // keypad multiply
    {107, 107, 270},  // keypad add
    {109, 109, 269},  // keypad subtract
    {110, 110, 266},  // keypad decimal
    {111, 111, 267},  // keypad divide
    {112, 126, 282},  // F1 to F15
    {144, 144, 300},  // num lock
    {145, 145, 302},  // scroll lock
    {160, 160, 304},  // left shift
    {161, 161, 303},  // right shift
    {162, 162, 306},  // left control
    {163, 163, 305},  // right control
    {164, 164, 308},  // left alt
    {165, 165, 307},  // right alt
    {186, 186, 59},   // ";"
    {187, 187, 61},   // "="
    {188, 188, 44},   // ","
    {189, 189, 45},   // "-"
    {190, 190, 46},   // "."
    {191, 191, 47},   // "/"
    {192, 192, 96},   // "`"
    {219, 219, 91},   // "["
    {220, 220, 92},   // "\"
    {221, 221, 93},   // "]"
    {222, 222, 39},   // "'"
    {226, 226, 92},   // "\" of the extra key beside left shift
};

std::array<std::uint16_t, kVirtualKeyCount> gVirtualKeyTable = {};
} // namespace

void BuildVirtualKeyTable()
{
    gVirtualKeyTable.fill(0);
    for (const VirtualKeyRange& range : kVirtualKeyRanges)
        for (int key = range.firstVirtualKey; key <= range.lastVirtualKey; ++key)
            gVirtualKeyTable[static_cast<std::size_t>(key)] =
                static_cast<std::uint16_t>(range.firstKeyCode + key - range.firstVirtualKey);
}

int VirtualKeyToKeyCode(int virtualKey)
{
    if (virtualKey < 0 || virtualKey >= kVirtualKeyCount)
        return 0;
    return gVirtualKeyTable[static_cast<std::size_t>(virtualKey)];
}
