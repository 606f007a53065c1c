/*
 * Joins an ordered snippet list into one vs_2_0 text in two passes over the entries. The first
 * pass numbers the inputs and records over which entries each named value is live; registers are
 * then given out from those spans. The second pass copies each snippet's text, swaps its
 * placeholders for the chosen registers and constants, and appends it. List order becomes program
 * order, so the entry that produces a value must stand before the entries that read it.
 */
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include <vector>

namespace
{
// The vs_2_0 temporaries r0 to r11, shared by named values and scratch registers.
constexpr int kTemporaryRegisters = 12;

struct InputPlaceholder
{
    const char* placeholder;
    const char* declaration;
};

// By input bit: position, normal, first and second UV, colour.
constexpr InputPlaceholder kInputs[5] = {
    {"$IPOS", "dcl_position"},
    {"$INOR", "dcl_normal"},
    {"$IUV0", "dcl_texcoord0"},
    {"$IUV1", "dcl_texcoord1"},
    {"$ICOL", "dcl_color"},
};

// A named value and the entries it is live in, both ends included. The name carries the "$O_"
// prefix so that it can be searched for directly in the text; reg stays -1 until one is assigned.
struct SnippetValue
{
    std::string name;
    int firstUse;
    int lastUse;
    int reg;
};

int FindSnippetValue(const std::vector<SnippetValue>& values, const std::string& name)
{
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (values[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

bool IsNameCharacter(char c)
{
    return c == '$' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A name "$" + digit stands for that word of the entry's data text.
int DataWordIndex(const std::string& name)
{
    if (name.size() == 2 && name[0] == '$' && name[1] >= '0' && name[1] <= '9')
        return name[1] - '0';
    return -1;
}

// With data "UV0 UV1", index 1 gives "UV1"; an index past the last word gives an empty string.
std::string DataWord(const char* data, int index)
{
    if (data == nullptr)
        return std::string();
    const char* cursor = data;
    std::string word = NextSnippetToken(cursor);
    for (int i = 0; i < index && !word.empty(); ++i)
        word = NextSnippetToken(cursor);
    return word;
}

std::vector<std::string> Names(const char* text)
{
    std::vector<std::string> names;
    if (text == nullptr)
        return names;
    const char* cursor = text;
    for (std::string name = NextSnippetToken(cursor); !name.empty(); name = NextSnippetToken(cursor))
        names.push_back(name);
    return names;
}

// A register's name: its file's letter ('r' temporary, 'v' input) and its number. Built by
// appending: gcc 12 warns falsely (-Wrestrict, inside the string's copy) about a one-letter
// literal plus a temporary string when it inlines that at -O2 and above.
std::string RegisterName(int reg, char file = 'r')
{
    std::string name(1, file);
    name += std::to_string(reg);
    return name;
}
} // namespace

// An empty pattern would match at each position without end, hence the early return. Skipping the
// inserted text keeps a replacement that contains the pattern from being replaced again.
void ReplaceAllOccurrences(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (pattern.empty())
        return;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at))
    {
        text.replace(at, pattern.size(), replacement);
        at += replacement.size();
    }
}

// Only one separator is skipped, so two blanks in a row yield an empty name and end the list
// early. The terminating zero is not passed, so further calls keep returning an empty name.
std::string NextSnippetToken(const char*& cursor)
{
    std::string name;
    while (IsNameCharacter(*cursor))
        name += *cursor++;
    if (!name.empty() && *cursor != '\0')
        ++cursor;
    return name;
}

std::uint32_t PatchVertexShaderText(const VertexShaderSnippetList& list, std::string& output)
{
    output.clear();
    output.reserve(1024);
    const int count = list.GetCount();

    int inputRegisters[5] = {-1, -1, -1, -1, -1};
    std::vector<int> declarationOrder;
    std::vector<SnippetValue> values;
    std::uint32_t needs = 0;
    for (int i = 0; i < count; ++i)
    {
        const VertexShaderSnippetEntry& entry = list.GetEntry(i);
        const VertexShaderSnippet& snippet = *entry.snippet;
        for (int bit = 0; bit < 5; ++bit)
        {
            // Inputs are numbered v0, v1 and so on in the order they are first read; a later
            // reader of the same input reuses its number.
            if ((snippet.inputMask & (1u << bit)) != 0 && inputRegisters[bit] < 0)
            {
                inputRegisters[bit] = static_cast<int>(declarationOrder.size());
                declarationOrder.push_back(bit);
            }
        }
        for (const std::string& name : Names(snippet.outputNames))
        {
            // A value written again keeps its register and only lives longer: DIFF is set by the
            // start snippet and then added to by the light loops.
            const int found = FindSnippetValue(values, "$O_" + name);
            if (found < 0)
                values.push_back({"$O_" + name, i, i, -1});
            else
                values[found].lastUse = i;
        }
        for (std::string name : Names(snippet.inputNames))
        {
            // "$0" names no value itself; the entry's data word does, so that word's span is the
            // one to extend.
            const int word = DataWordIndex(name);
            if (word >= 0)
                name = DataWord(entry.data, word);
            const int found = FindSnippetValue(values, "$O_" + name);
            if (found >= 0)
                values[found].lastUse = i;
        }
        needs |= snippet.needsMask;
    }

    // Occupancy by entry and register; values take the lowest register free over their span.
    std::vector<std::uint8_t> occupied(static_cast<std::size_t>(VertexShaderSnippetList::kMaxEntries) *
                                           kTemporaryRegisters,
                                       0);
    auto isOccupied = [&occupied](int entry, int reg) {
        return occupied[static_cast<std::size_t>(entry) * kTemporaryRegisters + reg] != 0;
    };
    // Spans include both ends, so a value read in an entry never shares a register with one first
    // written there. Take CNOR, CPOS, VIEW, REFL and SPHR made by entries 0 to 4, with a copy of
    // SPHR as entry 5. CNOR (0-3) gets r0, CPOS (1-2) r1 and VIEW (2-3) r2; REFL (3-4) takes r1
    // again and SPHR (4-5) r0.
    for (SnippetValue& value : values)
    {
        for (int reg = 0; reg < kTemporaryRegisters && value.reg < 0; ++reg)
        {
            bool free = true;
            for (int e = value.firstUse; e <= value.lastUse && free; ++e)
                free = !isOccupied(e, reg);
            if (!free)
                continue;
            value.reg = reg;
            for (int e = value.firstUse; e <= value.lastUse; ++e)
                occupied[static_cast<std::size_t>(e) * kTemporaryRegisters + reg] = 1;
        }
        if (value.reg < 0)
        {
            output.clear();
            return 0;
        }
    }

    output += "vs_2_0\n";
    for (int bit : declarationOrder)
        output += std::string(kInputs[bit].declaration) + " v" + std::to_string(inputRegisters[bit]) + "\n";

    for (int i = 0; i < count; ++i)
    {
        const VertexShaderSnippetEntry& entry = list.GetEntry(i);
        const VertexShaderSnippet& snippet = *entry.snippet;
        std::string text = snippet.text;
        for (int bit : declarationOrder)
            ReplaceAllOccurrences(text, kInputs[bit].placeholder, RegisterName(inputRegisters[bit], 'v'));
        for (const std::string& name : Names(snippet.inputNames))
        {
            const int word = DataWordIndex(name);
            if (word >= 0)
            {
                // With data "UV0", "$I_0" becomes the register that holds UV0.
                const int found = FindSnippetValue(values, "$O_" + DataWord(entry.data, word));
                if (found >= 0)
                    ReplaceAllOccurrences(text, "$I_" + std::to_string(word), RegisterName(values[found].reg));
            }
            else
            {
                const int found = FindSnippetValue(values, "$O_" + name);
                if (found >= 0)
                    ReplaceAllOccurrences(text, "$O_" + name, RegisterName(values[found].reg));
            }
        }
        if (snippet.outputNames != nullptr)
        {
            for (const SnippetValue& value : values)
                ReplaceAllOccurrences(text, value.name, RegisterName(value.reg));
        }
        // Scratch registers last for one entry, so they are not marked as occupied. Each search
        // starts above the previous pick, which keeps them distinct: with r0 and r2 occupied,
        // three scratches become r1, r3 and r4.
        int scratch = -1;
        for (int k = 0; k < snippet.temporaryCount; ++k)
        {
            int reg = scratch + 1;
            while (reg < kTemporaryRegisters && isOccupied(i, reg))
                ++reg;
            if (reg == kTemporaryRegisters)
            {
                output.clear();
                return 0;
            }
            scratch = reg;
            ReplaceAllOccurrences(text, "$TMP" + std::to_string(k), RegisterName(reg));
        }
        // The remainder keeps the unit to one digit, so index 3 turns "oT$PARAM" into "oT3".
        if (entry.index >= 0)
            ReplaceAllOccurrences(text, "$PARAM", std::to_string(entry.index % 10));
        if (snippet.hasParameters)
        {
            for (int k = 0; k < 4; ++k)
            {
                char constant[8];
                // Four constants per unit from c12: index 1 uses c16 to c19, and index 7 ends at
                // c43, just below the c44 group.
                const int number = (12 + 4 * entry.index + k) % 100;
                constant[0] = 'c';
                constant[1] = static_cast<char>('0' + number / 10);
                constant[2] = static_cast<char>('0' + number % 10);
                constant[3] = '\0';
                ReplaceAllOccurrences(text, "$TMPARAM" + std::to_string(k), constant);
            }
        }
        output += "\n";
        output += text;
    }
    return needs;
}
