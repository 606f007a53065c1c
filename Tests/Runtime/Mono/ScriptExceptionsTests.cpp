// Exceptions raised into scripts, exceptions logged from scripts, and the log hook that
// gives engine messages the script's stack.

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <fstream>
#include <optional>

namespace
{
using ScriptExceptionsTest = BindingScriptsTest;

// One call of the script log callback, with its three arguments stored unchanged.
struct ScriptLogEntry
{
    std::string message;
    std::string stackTrace;
    int kind;
};
// Shared by all captures, because the callback is a plain function that gets no pointer to the
// capture it works for. Building a new LogCapture empties it, so references into an earlier
// capture's entries end there.
std::vector<ScriptLogEntry> gScriptLog;

void RecordScriptLog(const std::string& message, const std::string& stackTrace, int kind)
{
    gScriptLog.push_back({message, stackTrace, kind});
}

// What the log writer receives while it runs: the entries as scripts see them and the
// printed text. Finish ends the capture, so that failures print where they are seen.
class LogCapture
{
public:
    // Clears what an earlier capture left behind before the callback goes in, so the counts a test
    // checks start at zero. With the default null hook, messages reach the log without a script
    // stack being added; tests that need one pass ExtractScriptStackTraceForLog.
    explicit LogCapture(LogPreprocessCallback hook = nullptr)
    {
        gScriptLog.clear();
        m_Output.emplace();
        SetScriptLogCallback(RecordScriptLog);
        SetLogPreprocessCallback(hook);
    }
    ~LogCapture() { Finish(); }
    // Can be called more than once: the first call takes the text and later ones return the stored
    // copy, which lets the destructor call it after a test already has. The entries outlive it,
    // since they are cleared by the next constructor and not here. Both callbacks go back to null,
    // whichever capture installed them, so finish one capture before starting the next.
    std::string Finish()
    {
        SetScriptLogCallback(nullptr);
        SetLogPreprocessCallback(nullptr);
        // The text has to be copied out before the reset, which destroys the object holding it.
        if (m_Output)
        {
            m_Printed = m_Output->Text();
            m_Output.reset();
        }
        return m_Printed;
    }
    const std::vector<ScriptLogEntry>& Entries() const { return gScriptLog; }

private:
    std::optional<CapturedOutput> m_Output;
    std::string m_Printed;
};

// The test scripts as their stack traces name them: relative to the project folder.
std::string SourceFile()
{
    return "Assemblies/BindingScripts.cs";
}

// Finds the number of the first line that contains the text, counting from 1, so expected
// locations follow the script when it is edited. A match on the third line gives 3. Text that is
// not found, or a file that does not open, gives -1. An earlier line with the same text would win,
// so pass something distinctive.
int SourceLine(const std::string& text)
{
    std::ifstream file(std::string(MONO_TEST_SOURCE_FOLDER) + "/" + SourceFile());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        if (line.find(text) != std::string::npos)
            return number;
    }
    return -1;
}

// The scripts catch the exception themselves and return "type|message", so both the class and the
// text are compared in one string. Nothing after the bar means an empty message. Integers are
// passed by address, as Mono expects for value types.
TEST_F(ScriptExceptionsTest, RaisersThrowTheirExceptionIntoTheCallingScript)
{
    std::int32_t value = 5;
    std::int32_t index = 3;
    EXPECT_EQ(CallForString("Probe", "CatchNullReference"), "System.NullReferenceException|");
    EXPECT_EQ(CallForString("Probe", "CatchNullReferenceFormatted", {&value}), "System.NullReferenceException|value 5");
    EXPECT_EQ(CallForString("Probe", "CatchIndexOutOfRange", {&index}), "System.IndexOutOfRangeException|index 3");
    EXPECT_EQ(CallForString("Probe", "CatchSystem", {Text("ArgumentException"), Text("bad argument")}),
              "System.ArgumentException|bad argument");
    EXPECT_EQ(CallForString("Probe", "CatchEngine", {Text("rule broken")}), "QuarnEngine.QuarnException|rule broken");
    // A class the core library lacks would end the runtime: System.Exception stands in.
    EXPECT_EQ(CallForString("Probe", "CatchSystem", {Text("NoSuchException"), Text("text")}), "System.Exception|text");
}

// Asks for 10000 characters and expects 5119 to arrive, so an overlong message is shortened and
// still raised.
TEST_F(ScriptExceptionsTest, MessagesAreCutToTheBuffer)
{
    std::int32_t length = 10000;
    EXPECT_EQ(CallFor<std::int32_t>("Probe", "EngineMessageLength", {&length}), 5119);
}

// Both scripts hand back a number, so besides the count itself the checks need managed code to run
// on to a normal return after the native raise.
TEST_F(ScriptExceptionsTest, ARaiseLeavesTheBindingAndResumesInTheHandler)
{
    EXPECT_EQ(CallFor<std::int32_t>("Probe", "StepsAfterRaise"), 2);
    // Many raises in a row: any stack left poisoned or unbalanced shows within a few.
    std::int32_t count = 500;
    EXPECT_EQ(CallFor<std::int32_t>("Probe", "RaiseMany", {&count}), 500);
}

// The rows fix how one location is picked from a trace. The first path inside the project wins,
// even after engine frames, as in row three, which gives Assets/Game.cs and 7. An absolute path
// under the base folder counts as inside. If no path is inside, the first one is used, as in row
// four. The result is true in the two rows where the trace starts with a location outside the
// project. Backslashes come back as forward slashes.
TEST_F(ScriptExceptionsTest, StackTraceLocations)
{
    const std::string base = GetBaseFolder();
    struct Case
    {
        std::string trace;
        bool result;
        std::string file;
        int line;
    };
    const Case cases[] = {
        {"Game:Update() (at Assets/Scripts/Player.cs:42)\n", false, "Assets/Scripts/Player.cs", 42},
        {"Game:Update() (at Assets\\Sub\\Enemy.cs:3)\n", false, "Assets/Sub/Enemy.cs", 3},
        {"Engine:Call() (at /src/engine/Call.cs:10)\nGame:Update() (at Assets/Game.cs:7)\n", true, "Assets/Game.cs", 7},
        {"Engine:Call() (at /src/engine/Call.cs:10)\nOther:Call() (at /src/other.cs:11)\n", true, "/src/engine/Call.cs",
         10},
        {"Game:Update() (at " + base + "/Assets/A.cs:5)\nMore:Thing() (at B.cs:6)\n", false, base + "/Assets/A.cs", 5},
        {"Game:Update()\n", false, "kept", 99},
        {"Game:Update() (at Assets/NoLine.cs)\n", false, "kept", 99},
    };
    for (const Case& c : cases)
    {
        // Marker values: a trace without a complete "file:line" location has to leave both outputs
        // as they were, which the last two rows check.
        std::string file = "kept";
        int line = 99;
        EXPECT_EQ(ParseStackTraceLocation(c.trace, line, file), c.result) << c.trace;
        EXPECT_EQ(file, c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}

TEST_F(ScriptExceptionsTest, ScriptExceptionsAreLoggedWithTheirScriptLocation)
{
    MonoObject* exception = nullptr;
    MonoMethod* thrower = FindMethod(ScriptsImage(), "BindingScripts", "Probe", "Throw", 0);
    ASSERT_NE(thrower, nullptr);
    // The throw happens before the capture begins, so the single entry expected below can come
    // from nothing but LogScriptException.
    InvokeStatic(thrower, nullptr, &exception);
    ASSERT_NE(exception, nullptr);

    LogCapture capture;
    // No hook is installed here, so the stack trace in the entry comes from the exception itself
    // and not from the stack at the time of logging. The prefix goes in front of the class name,
    // which appears without its namespace.
    LogScriptException(exception, nullptr, "Prefix: ");
    const std::string printed = capture.Finish();
    ASSERT_EQ(capture.Entries().size(), 1u);
    const ScriptLogEntry& entry = capture.Entries()[0];
    EXPECT_EQ(entry.message, "Prefix: InvalidOperationException: script failure");
    EXPECT_EQ(entry.kind, kLogKindException);
    EXPECT_NE(entry.stackTrace.find("BindingScripts.Probe:Throw()"), std::string::npos) << entry.stackTrace;
    // The line is looked up in the script source by the text of the throw statement, so that
    // statement must stay on one line and keep this wording.
    const std::string location = "(Filename: " + SourceFile() + " Line: " +
                                 std::to_string(SourceLine("throw new InvalidOperationException(\"script failure\")")) +
                                 ")";
    EXPECT_NE(printed.find(location), std::string::npos) << location;
}

TEST_F(ScriptExceptionsTest, AnExceptionWhoseTextCannotBeExtractedIsReportedOnce)
{
    LogCapture capture;
    // A managed string is a valid object but no exception, so the cast is sound while reading an
    // exception's text from it has to fail. The failure is logged with the plain log kind, not as
    // an exception.
    LogScriptExceptionForObject(nullptr, reinterpret_cast<MonoObject*>(mono_string_new_wrapper("not an exception")));
    capture.Finish();
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Couldn't extract exception string from exception");
    EXPECT_EQ(capture.Entries()[0].kind, kLogKindLog);
}

TEST_F(ScriptExceptionsTest, ScriptLogMessagesNameTheScriptLocation)
{
    // The hook is what supplies the stack here: a plain log call has no exception to take a trace
    // from.
    LogCapture capture(ExtractScriptStackTraceForLog);
    Call("Probe", "LogFromScript", {Text("hello from a script")});
    const std::string printed = capture.Finish();
    ASSERT_EQ(capture.Entries().size(), 1u);
    const ScriptLogEntry& entry = capture.Entries()[0];
    EXPECT_EQ(entry.message, "hello from a script");
    EXPECT_EQ(entry.kind, kLogKindLog);
    EXPECT_NE(entry.stackTrace.find("BindingScripts.Probe:LogFromScript(String)"), std::string::npos);
    // A message from a script carries no engine location after its trace.
    EXPECT_EQ(entry.stackTrace.find("\n["), std::string::npos) << entry.stackTrace;
    // The expected line is that of the Debug.Log call in the script, not of a frame inside the
    // engine's own logging code. SourceLine stops at the first match, so the closing brace in the
    // search text has to stay as the script has it.
    const std::string location =
        "(Filename: " + SourceFile() + " Line: " + std::to_string(SourceLine("Debug.Log(text); }")) + ")";
    EXPECT_NE(printed.find(location), std::string::npos) << location;
}

// An error reported by native code that a script called gets two parts in its trace: the script
// frames, then a last line in square brackets with the native source position.
TEST_F(ScriptExceptionsTest, EngineMessagesRaisedFromScriptsGetTheScriptStackAndTheEngineLocation)
{
    LogCapture capture(ExtractScriptStackTraceForLog);
    Call("Probe", "ReportThroughEngine", {Text("engine complaint")});
    capture.Finish();
    ASSERT_EQ(capture.Entries().size(), 1u);
    const std::string& trace = capture.Entries()[0].stackTrace;
    EXPECT_EQ(capture.Entries()[0].kind, kLogKindError);
    EXPECT_NE(trace.find("BindingScripts.Probe:ReportThroughEngine(String)"), std::string::npos) << trace;
    // Stops before the line number, so edits to the native file do not break the test; the closing
    // bracket is checked separately.
    const std::string engineLocation = "\n[..\\..\\Tests\\Runtime\\Mono\\ProbeInternalCalls line ";
    EXPECT_NE(trace.find(engineLocation), std::string::npos) << trace;
    EXPECT_EQ(trace.back(), ']');

    // Without script code on the stack the hook leaves the entry alone.
    LogCapture plain(ExtractScriptStackTraceForLog);
    // Building the second capture emptied the shared entries, so the trace reference above is dead
    // from here on and must not be read again.
    ErrorString("engine only");
    plain.Finish();
    ASSERT_EQ(plain.Entries().size(), 1u);
    EXPECT_EQ(plain.Entries()[0].stackTrace, "");
}

TEST_F(ScriptExceptionsTest, ScriptLogLevelsBecomeLogKinds)
{
    LogCapture capture;
    // A reference argument is passed as the object pointer itself, so a null pointer means a null
    // context for the script.
    MonoObject* context = nullptr;
    Call("Probe", "LogWarningWithContext", {Text("careful"), context});
    Call("Probe", "LogErrorLevel7", {Text("broken")});
    const std::string printed = capture.Finish();
    ASSERT_EQ(capture.Entries().size(), 2u);
    EXPECT_EQ(capture.Entries()[0].kind, kLogKindWarning);
    EXPECT_EQ(capture.Entries()[1].kind, kLogKindError);
    EXPECT_NE(printed.find("(Filename: ..\\..\\Runtime\\Export\\Generated\\BaseClass Line: 0)"),
              std::string::npos);
}
TEST_F(ScriptExceptionsTest, TracesWithoutScriptFilesNameTheScriptFrame)
{
    struct Case
    {
        const char* trace;
        std::string file;
        int line;
    };
    const Case cases[] = {
        // The engine without its symbols, and a script built without debug information.
        {"QuarnEngine.Debug:Log(Object)\nHello:Update()\n", "Hello:Update()", 0},
        // Engine frames with files, then the script; the class library's frames call it.
        {"QuarnEngine.Debug:Log(Object) (at /QuarnEngine/Debug.cs:17)\nGame.Player:Jump(Single)\n"
         "System.Reflection.MonoMethod:Invoke(Object)\n",
         "Game.Player:Jump(Single)", 0},
        {"Caused by InvalidOperationException: wrapped\nGame:Fail()\n", "Game:Fail()", 0},
        // A script file anywhere in the trace names the location as before.
        {"Game:Update() (at Assets/Game.cs:7)\n", "Assets/Game.cs", 7},
        {"Plugin:Call()\nGame:Update() (at Assets/Game.cs:7)\n", "Assets/Game.cs", 7},
        // Only engine frames: the engine's location, or none.
        {"QuarnEngine.SetupCoroutine:InvokeMember(Object) (at /QuarnEngine/SetupCoroutine.cs:12)\n",
         "/QuarnEngine/SetupCoroutine.cs", 12},
        {"QuarnEngine.Debug:Log(Object)\n", "kept", 99},
        {"", "kept", 99},
    };
    for (const Case& c : cases)
    {
        std::string file = "kept";
        int line = 99;
        ParseScriptLocation(c.trace, line, file);
        EXPECT_EQ(file, c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}

// Scripts built without debug information in a domain of their own.
class NoDebugScriptsTest : public testing::Test
{
protected:
    // The domain is loaded once for the suite. The result is kept and checked in SetUp, where a
    // failed fatal assertion keeps the test body from running against missing scripts.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/NoDebugScripts.dll"});
    }
    static void TearDownTestSuite() { s_Manager.reset(); }
    void SetUp() override { ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded); }

    MonoImage* ScriptsImage() const { return s_Manager->GetScriptImage(2); }

    static inline std::unique_ptr<MonoManager> s_Manager;
    static inline int s_ReloadResult = -1;
};

TEST_F(NoDebugScriptsTest, LogsAndExceptionsNameTheScriptClassAndMethod)
{
    LogCapture capture(ExtractScriptStackTraceForLog);
    CallStaticExpectingSuccess(ScriptsImage(), "NoDebugScripts", "Logger", "Say",
                               {StdStringToScriptString("said without symbols")});
    std::string printed = capture.Finish();
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_NE(capture.Entries()[0].stackTrace.find("NoDebugScripts.Logger:Say(String)\n"), std::string::npos)
        << capture.Entries()[0].stackTrace;
    EXPECT_NE(printed.find("said without symbols"), std::string::npos) << printed;
    // With no file in the trace, the script frame stands in the Filename position and the line is
    // 0.
    EXPECT_NE(printed.find("(Filename: NoDebugScripts.Logger:Say(String) Line: 0)"), std::string::npos) << printed;

    MonoObject* exception = nullptr;
    MonoMethod* fail = FindMethod(ScriptsImage(), "NoDebugScripts", "Logger", "Fail", 0);
    ASSERT_NE(fail, nullptr);
    // Runs between the two captures, so nothing logged while the script throws can end up in
    // either of them.
    InvokeStatic(fail, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    // Built without the hook, so the frame named below has to come from the trace stored in the
    // exception.
    LogCapture thrown;
    LogScriptException(exception, nullptr, "");
    printed = thrown.Finish();
    EXPECT_NE(printed.find("(Filename: NoDebugScripts.Logger:Fail() Line: 0)"), std::string::npos) << printed;
}
} // namespace
