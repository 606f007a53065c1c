/*
 * Checks logging by the exact text that reaches standard output, collected by CapturedOutput, and
 * by what the two hooks receive. The preprocess hook can replace the file, line and trace before a
 * report is written, while the script callback is told the message, trace and kind. Hooks stay set
 * after a test ends, so each test that installs one also holds a LogHooksReset. The remaining
 * tests cover the kind chosen for a mode, the source name shown in reports, and printing while the
 * output descriptor is closed.
 */
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Clears both hooks in its destructor, so they are gone even when a failed ASSERT returns from the
// test early.
struct LogHooksReset
{
    ~LogHooksReset()
    {
        SetLogPreprocessCallback(nullptr);
        SetScriptLogCallback(nullptr);
    }
};
} // namespace

TEST(LogMessage, WithoutHookUsesTwoLineFormat)
{
    CapturedOutput output;
    // A one-line message still gets the longer form here, with an empty trace line, just as
    // WriteLogMessage does for a trace that is empty but not null.
    LogMessage("Something failed", 0, "..\\..\\Runtime\\Camera\\Camera", 42, kLogModeError, nullptr);
    EXPECT_EQ(output.Text(), "Something failed\n \n(Filename: ..\\..\\Runtime\\Camera\\Camera Line: 42)\n\n");
}

TEST(WriteLogMessage, FormatsFollowErrorNumberAndNewline)
{
    struct Case
    {
        const char* message;
        const char* stackTrace;
        int errorNumber;
        const char* expected;
    };
    // The short form needs a null trace and a message without a newline. A newline in the message
    // or a non-null trace, even an empty one, gives the long form with its closing blank line. Any
    // error number but zero is shown, negative ones included. The percent sign in the last case
    // must come out as text and not be read as a conversion.
    const Case cases[] = {
        {"one line", nullptr, 0, "one line (Filename: f Line: 7)\n"},
        {"one line", nullptr, 12, "one line (Error: 12 Filename: f Line: 7)\n"},
        {"two\nlines", nullptr, 0, "two\nlines \n(Filename: f Line: 7)\n\n"},
        {"msg", "trace", 0, "msg\ntrace \n(Filename: f Line: 7)\n\n"},
        {"msg", "", -3, "msg\n \n(Error: -3 Filename: f Line: 7)\n\n"},
        {"100% done", nullptr, 0, "100% done (Filename: f Line: 7)\n"},
    };
    for (const Case& c : cases)
    {
        CapturedOutput output;
        WriteLogMessage(c.message, c.stackTrace, c.errorNumber, "f", 7, kLogModeScriptingException, nullptr);
        EXPECT_EQ(output.Text(), c.expected) << c.message;
    }
}

TEST(LogKindFromMode, FollowsTestOrder)
{
    // A mode can hold several bits, so the order of the tests decides: 0x20104 contains 0x4, which
    // alone means a log, yet counts as an exception.
    EXPECT_EQ(LogKindFromMode(0x20104), kLogKindException);
    EXPECT_EQ(LogKindFromMode(0x8011), kLogKindError);
    EXPECT_EQ(LogKindFromMode(0x1), kLogKindError);
    EXPECT_EQ(LogKindFromMode(0x2), kLogKindAssert);
    EXPECT_EQ(LogKindFromMode(0x4200), kLogKindWarning);
    EXPECT_EQ(LogKindFromMode(0x4), kLogKindLog);
    EXPECT_EQ(LogKindFromMode(0x4400), kLogKindLog);
    EXPECT_EQ(LogKindFromMode(0x4100), kLogKindError);
}

namespace
{
std::vector<std::string> gCallbackMessages;
std::vector<int> gCallbackKinds;

void RecordingCallback(const std::string& message, const std::string& stackTrace, int kind)
{
    // The bar separates the two parts, so "outer|" proves that the trace arrived empty.
    gCallbackMessages.push_back(message + "|" + stackTrace);
    gCallbackKinds.push_back(kind);
    // Re-entry from the callback on the same thread is dropped.
    LogMessage("inner", 0, "f", 1, kLogModeError, nullptr);
}

void ReplacingHook(const std::string&, std::string& stackTrace, int, std::string& file, int& line, int mode, Object*)
{
    // These arguments are references and carry the hook's result: the written report must show the
    // values assigned here.
    stackTrace = "Script.Update () (at Assets/Script.cs:12)";
    file = "Assets/Script.cs";
    line = 12;
    EXPECT_EQ(mode, kLogModeScriptingLog | kLogModeFromScript);
}
} // namespace

TEST(LogMessage, CallbackSeesReportFirstAndReentryIsDropped)
{
    LogHooksReset reset;
    gCallbackMessages.clear();
    gCallbackKinds.clear();
    SetScriptLogCallback(RecordingCallback);
    CapturedOutput output;
    LogMessage("outer", 0, "f", 3, kLogModeScriptingWarning | kLogModeFromScript, nullptr);
    // ASSERT rather than EXPECT, because the element accesses below need exactly this one entry.
    ASSERT_EQ(gCallbackMessages.size(), 1u);
    EXPECT_EQ(gCallbackMessages[0], "outer|");
    EXPECT_EQ(gCallbackKinds[0], kLogKindWarning);
    // The inner report is missing here too, so re-entry stops the writing as well as the callback.
    EXPECT_EQ(output.Text(), "outer\n \n(Filename: f Line: 3)\n\n");
}

TEST(LogMessage, PreprocessHookReplacesFileLineAndTrace)
{
    LogHooksReset reset;
    SetLogPreprocessCallback(ReplacingHook);
    CapturedOutput output;
    LogMessage("hello", 0, "..\\..\\Runtime\\Export\\Debug", 99, kLogModeScriptingLog | kLogModeFromScript, nullptr);
    EXPECT_EQ(output.Text(),
              "hello\nScript.Update () (at Assets/Script.cs:12) \n(Filename: Assets/Script.cs Line: 12)\n\n");
}

TEST(LogMessage, ReportsFromOtherThreadsAreAllWritten)
{
    CapturedOutput output;
    const int kThreads = 4;
    const int kReports = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            // The lambda can read kReports without capturing it because it is a constant
            // initialised from a literal.
            for (int i = 0; i < kReports; ++i)
                LogMessage("x", 0, "f", 1, kLogModeLog, nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::string text = output.Text();
    const std::string one = "x\n \n(Filename: f Line: 1)\n\n";
    size_t count = 0;
    // The search goes on behind each match, so no text counts twice.
    for (size_t at = text.find(one); at != std::string::npos; at = text.find(one, at + one.size()))
        ++count;
    // Both checks are needed: the count fails if reports are mixed into each other, and the size
    // fails if stray text stands between whole ones.
    EXPECT_EQ(count, size_t(kThreads * kReports));
    EXPECT_EQ(text.size(), one.size() * kThreads * kReports);
}

TEST(PrintConsole, PrintsNothingWithoutUsableOutputAndResumesAfter)
{
    CapturedOutput output;
    // The duplicate keeps the captured output open while descriptor 1 is closed, and dup2 later
    // puts it back under the same number. Text printed in between must not be held in a buffer and
    // turn up afterwards.
    int saved = dup(STDOUT_FILENO);
    close(STDOUT_FILENO);
    PrintConsole("lost %d\n", 1);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    PrintConsole("kept %d\n", 2);
    EXPECT_EQ(output.Text(), "kept 2\n");
}

TEST(SourceFileText, NamesTheFileAsTheBuildDoes)
{
    EXPECT_STREQ(QUARN_SOURCE_FILE, "..\\..\\Tests\\Runtime\\Utilities\\LogAssertTests");
    // As a static constexpr object the name is worked out at compile time, so a conversion that
    // cannot run there would not build.
    static constexpr logging_detail::SourceFileText kName("Runtime/Camera/Camera.cpp");
    EXPECT_STREQ(kName.text, "..\\..\\Runtime\\Camera\\Camera");
    // The dot in a.b belongs to a folder and must not be taken for the start of an extension.
    static constexpr logging_detail::SourceFileText kNoExtension("Runtime/a.b/File");
    EXPECT_STREQ(kNoExtension.text, "..\\..\\Runtime\\a.b\\File");
}

// Files of libraries that moved report from the folder they always reported from; a folder
// that only starts like a moved one does not.
TEST(SourceFileText, NamesMovedFilesAsTheyWereNamed)
{
    // A moved folder can vanish from the name, as Loading does here, be renamed, as Behaviours to
    // Player, or gain a parent, as WebStream gains Network.
    static constexpr logging_detail::SourceFileText kLoading("Runtime/Misc/Loading/GameObjectUtility.cpp");
    EXPECT_STREQ(kLoading.text, "..\\..\\Runtime\\Misc\\GameObjectUtility");
    static constexpr logging_detail::SourceFileText kBehaviours("Runtime/Misc/Behaviours/BehaviourManager.h");
    EXPECT_STREQ(kBehaviours.text, "..\\..\\Runtime\\Misc\\Player\\BehaviourManager");
    static constexpr logging_detail::SourceFileText kLines("Runtime/Filters/Misc/LineRenderers/LineRenderer.cpp");
    EXPECT_STREQ(kLines.text, "..\\..\\Runtime\\Filters\\Misc\\LineRenderer");
    static constexpr logging_detail::SourceFileText kRegistry("Runtime/RenderRegistry/RenderManager.cpp");
    EXPECT_STREQ(kRegistry.text, "..\\..\\Runtime\\Camera\\RenderRegistry\\RenderManager");
    static constexpr logging_detail::SourceFileText kStream("Runtime/WebStream/WebStream.cpp");
    EXPECT_STREQ(kStream.text, "..\\..\\Runtime\\Network\\WebStream\\WebStream");
    static constexpr logging_detail::SourceFileText kSkinning("Runtime/Filters/Skinning/SkinMeshJob.cpp");
    EXPECT_STREQ(kSkinning.text, "..\\..\\Runtime\\Filters\\Deformation\\Skinning\\SkinMeshJob");
    // Not every folder under Runtime/Misc is mapped: this one keeps its name.
    static constexpr logging_detail::SourceFileText kPlayerLoop("Runtime/Misc/PlayerLoop/PlayerLoop.cpp");
    EXPECT_STREQ(kPlayerLoop.text, "..\\..\\Runtime\\Misc\\PlayerLoop\\PlayerLoop");
    // WebStreams begins with all of WebStream, so the match has to reach the end of the folder
    // name.
    static constexpr logging_detail::SourceFileText kLookalike("Runtime/WebStreams/Stream.cpp");
    EXPECT_STREQ(kLookalike.text, "..\\..\\Runtime\\WebStreams\\Stream");
}

TEST(ErrorString, ReportsThisFileAndLine)
{
    CapturedOutput output;
    ErrorString("bad thing");
    // Minus one points at the ErrorString call, which must stay on the line directly above.
    const int line = __LINE__ - 1;
    std::string expected = "bad thing\n \n(Filename: ..\\..\\Tests\\Runtime\\Utilities\\LogAssertTests Line: ";
    expected.append(std::to_string(line)).append(")\n\n");
    EXPECT_EQ(output.Text(), expected);
}
