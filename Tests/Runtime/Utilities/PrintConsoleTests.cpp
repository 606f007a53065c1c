#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

// Once standard output has been found usable it is not tested before each print; a
// print after its descriptor went away must still leave no trace, whatever its length.
TEST(PrintConsole, TextPrintedWhileOutputIsGoneNeverAppears)
{
    CapturedOutput output;
    PrintConsole("first\n");
    const std::string longText(20000, 'L');
    int saved = dup(STDOUT_FILENO);
    close(STDOUT_FILENO);
    PrintConsole("%s\n", longText.c_str());
    PrintConsole("short\n");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    PrintConsole("kept\n");
    LogMessage("report", 0, "f", 1, kLogModeError, nullptr);
    EXPECT_EQ(output.Text(), "first\nkept\nreport\n \n(Filename: f Line: 1)\n\n");
    EXPECT_FALSE(std::ferror(stdout));
}
