// The internal calls as they are registered: every name the script API binds, in
// registration order, and no other.

#include "Runtime/Export/Generated/ScriptBindingTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The names of the list, one a line; "#" lines and blank lines are left out.
std::vector<std::string> ReadNameList(const char* path)
{
    std::vector<std::string> names;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        if (!line.empty() && line.front() != '#')
            names.push_back(line);
    }
    return names;
}

// The names of one list that the other lacks.
std::vector<std::string> Lacking(std::vector<std::string> names, std::vector<std::string> in)
{
    std::sort(names.begin(), names.end());
    std::sort(in.begin(), in.end());
    std::vector<std::string> lacking;
    std::set_difference(names.begin(), names.end(), in.begin(), in.end(), std::back_inserter(lacking));
    return lacking;
}

TEST(ScriptBindingTable, EveryCallIsRegisteredUnderTheNameScriptsBindInRegistrationOrder)
{
    const std::vector<std::string> expected = ReadNameList(SCRIPT_BINDING_NAMES);
    ASSERT_FALSE(expected.empty()) << SCRIPT_BINDING_NAMES;
    std::vector<std::string> registered;
    for (const ScriptBindingTableEntry& entry : GetScriptBindingTable())
    {
        registered.push_back(entry.fullName);
        EXPECT_EQ(std::string(entry.fullName), std::string("QuarnEngine.") + entry.className + "::" + entry.method);
    }

    EXPECT_EQ(Lacking(expected, registered), std::vector<std::string>{}) << "not registered";
    EXPECT_EQ(Lacking(registered, expected), std::vector<std::string>{}) << "registered under another name";
    const auto [first, second] = std::mismatch(registered.begin(), registered.end(), expected.begin(), expected.end());
    EXPECT_TRUE(first == registered.end() && second == expected.end())
        << "out of order at entry " << (first - registered.begin()) << ": "
        << (first != registered.end() ? *first : "(end)") << " where " << (second != expected.end() ? *second : "(end)")
        << " belongs";
}
} // namespace
