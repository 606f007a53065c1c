/*
 * Checks that reported errors reach the log with their prefix and raise a flag that stays up until
 * it is cleared. The messages come from the entries collected by the fixture's log callback. The
 * flag is global, so each test lowers it before it ends.
 */
#include "External/vexil/Library/VexilErrors.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using VexilErrorsTest = VexilTest;

TEST_F(VexilErrorsTest, ASyntaxErrorIsOneErrorEntryOfTheErrorsFileAndRaisesTheFlag)
{
    ClearVexilErrorFlag();
    EXPECT_FALSE(HasVexilError());
    ReportShaderSyntaxError("Test/Foo", "Pas", 3);
    ASSERT_EQ(LoggedEntries().size(), 1u);
    EXPECT_EQ(LoggedEntries()[0].message, "Vexil error: Syntax error in Test/Foo: Pas at line 3");
    // The callback has already cut the folder and the extension from the reporting file's path.
    EXPECT_EQ(LoggedEntries()[0].file, "VexilErrors");
    EXPECT_EQ(LoggedEntries()[0].mode, kLogModeError);
    EXPECT_TRUE(HasVexilError());
    ClearVexilErrorFlag();
    EXPECT_FALSE(HasVexilError());
}

TEST_F(VexilErrorsTest, TheSameTextReportedTwiceIsLoggedTwice)
{
    ReportVexilError("twice");
    ReportVexilError("twice");
    // Equal texts are neither merged nor dropped.
    ASSERT_EQ(LoggedEntries().size(), 2u);
    EXPECT_EQ(LoggedEntries()[1].message, "Vexil error: twice");
    ClearVexilErrorFlag();
}

TEST_F(VexilErrorsTest, RefusedChannelBindingsAreVexilErrorsOnceTheShaderSystemRuns)
{
    ClearVexilErrorFlag();
    ChannelAssigns assigns;
    assigns.Bind(GetShaderChannelFromName("Normal"), 1);
    assigns.Bind(GetShaderChannelFromName("Position"), 2);
    ASSERT_EQ(LoggedEntries().size(), 2u);
    EXPECT_EQ(LoggedEntries()[0].message, "Vexil error: Invalid channel binding (NORMAL to 1)");
    EXPECT_EQ(LoggedEntries()[1].message, "Vexil error: Invalid channel binding (<none> to 2)");
    EXPECT_TRUE(HasVexilError());
    // A refused binding must leave nothing behind in the assignments.
    EXPECT_TRUE(assigns.IsEmpty());
    ClearVexilErrorFlag();
}
} // namespace
