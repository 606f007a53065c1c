/*
 * Builds the sample object, provides temporary folders and runs serialized-dump through the shell.
 * RunDump adds --values and passes on to RunDumpWith, which redirects both output streams into
 * files of a temporary folder, waits for the tool and reads them back. JSON is parsed only after a
 * successful run whose output starts with a brace.
 */
#include "Tests/Tools/ToolTestSupport.h"

#include "Runtime/Serialize/ObjectTransfer.h"
#include "Tests/TestSupport/TypelessBytesTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// The order of the calls is the order of the stored fields, so moving one changes the layout of
// the written object.
template <class TransferFunction>
void ToolSample::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Align();
    transfer.Transfer(m_Float, "m_Float");
    transfer.Transfer(m_Double, "m_Double");
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Pointer, "m_Pointer");
    TransferTypelessBytes(transfer, "m_Blob", m_Blob);
    transfer.Transfer(m_Small, "m_Small");
    transfer.Transfer(m_Unsigned, "m_Unsigned");
    transfer.Align();
}

IMPLEMENT_OBJECT_CLASS(ToolSample)
IMPLEMENT_OBJECT_SERIALIZE(ToolSample)

SampleHandle MakeToolSample()
{
    ToolSample::RegisterClass();
    return SampleHandle(
        static_cast<ToolSample*>(ProduceObject<ToolSample>(&GetDefaultAllocator(), ObjectCreationMode::Registered)));
}

TemporaryFolder::TemporaryFolder()
{
    static std::atomic<int> counter{0};
    // The process ID separates test processes running at once, and the counter separates folders
    // within one process.
    m_Path = (std::filesystem::temp_directory_path() /
              ("quarn-tools-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
                 .string();
    std::filesystem::create_directories(m_Path);
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

namespace
{
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

DumpResult RunDump(const std::string& file)
{
    return RunDumpWith({"--values", file});
}

DumpResult RunDumpWith(const std::vector<std::string>& arguments)
{
    TemporaryFolder captured;
    std::string command = std::string("'") + SERIALIZED_DUMP_PATH + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " > '" + captured.Path("out") + "' 2> '" + captured.Path("err") + "'";
    DumpResult result;
    const int status = std::system(command.c_str());
    // system returns a wait status, not the exit code, so it has to be unpacked; -1 marks a shell
    // that did not exit normally.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadText(captured.Path("out"));
    result.errors = ReadText(captured.Path("err"));
    // --help also exits with 0 but prints plain text, so json stays null there.
    if (result.exitCode == 0 && !result.output.empty() && result.output[0] == '{')
    {
        // With exceptions off, malformed text yields a discarded value, which the next line
        // reports as a test failure.
        result.json = nlohmann::json::parse(result.output, nullptr, false);
        EXPECT_FALSE(result.json.is_discarded()) << result.output;
    }
    return result;
}
