/*
 * Checks the text form of a GUID, the bits NewGUID must fix, and what a DateTime hands to a
 * transfer object.
 */
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/GUID.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

TEST(GUIDToString, WritesEachWordFromItsLowestDigit)
{
    struct Case
    {
        GUID guid;
        const char* text;
    };
    // Each 32-bit word gives eight digits, lowest four bits first, so 0xA0 becomes 0a000000.
    const Case cases[] = {
        {GUID{{0, 0, 0, 0}}, "00000000000000000000000000000000"},
        {GUID{{1, 0, 0, 0}}, "10000000000000000000000000000000"},
        {GUID{{0x12345678, 0, 0, 0xF}}, "876543210000000000000000f0000000"},
        {GUID{{0xDEADBEEF, 0xFFFFFFFF, 0xA0, 0x80000000}}, "feebdaedffffffff0a00000000000008"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUIDToString(c.guid), c.text);
}

TEST(NewGUID, IsRandomVersion4)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        const GUID guid = NewGUID();
        // The version sits in the top four bits of the second word, which the text shows as that
        // word's last digit.
        EXPECT_EQ(guid.data[1] >> 28, 4u);
        // The two top bits of the low byte must read 10, so that byte lies between 0x80 and 0xBF.
        EXPECT_EQ(guid.data[2] & 0xC0u, 0x80u);
        const std::string text = GUIDToString(guid);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

namespace
{
// Keeps name and bit width as text, so one vector comparison checks order, names and sizes
// together.
struct RecordingTransfer
{
    std::vector<std::string> fields;
    template <class T>
    void Transfer(T& value, const char* name)
    {
        fields.push_back(std::string(name) + ":" + std::to_string(sizeof(value) * 8));
    }
    // A field stored under a type name of its own also records that name.
    template <class T>
    void TransferWithTypeString(T& value, const char* name, const char* typeName)
    {
        fields.push_back(std::string(name) + ":" + std::to_string(sizeof(value) * 8) + ":" + typeName);
    }
};
} // namespace

TEST(DateTime, NewOneIsZeroAndTransfersItsFieldsInOrder)
{
    // Declared without an initialiser, so the zeros must come from DateTime itself.
    DateTime date;
    EXPECT_EQ(date, (DateTime{0, 0, 0}));
    RecordingTransfer transfer;
    date.Transfer(transfer);
    EXPECT_EQ(transfer.fields, (std::vector<std::string>{"highSeconds:16", "fraction:16", "lowSeconds:32:UInt32"}));
    EXPECT_STREQ(DateTime::kTypeName, "DateTime");
}
