/*
 * Runs a function in a forked child whose standard output and error go to two unnamed temporary
 * files, then reads these back in the parent. Files rather than pipes mean that a child with much
 * output cannot block on a reader. The folder and file helpers below give tests a scratch place on
 * disk.
 */
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/TestSupport/ChildProgress.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// The child's writes moved the file offset it shares with the parent, so reading has to start with
// a rewind.
std::string ReadDescriptorFile(FILE* file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    return text;
}
} // namespace

ChildResult RunInChild(const std::function<int()>& body, std::chrono::milliseconds limit)
{
    ChildResult result;
    FILE* output = std::tmpfile();
    FILE* error = std::tmpfile();
    if (output == nullptr || error == nullptr)
        return result;

    // Text still buffered at the fork would be copied into the child and written a second time,
    // into the captured output.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(fileno(output), STDOUT_FILENO);
        dup2(fileno(error), STDERR_FILENO);
        const int code = body();
        // _exit skips the flush of stdio, as well as exit handlers and static destructors, so the
        // body's buffered output is written here.
        std::fflush(nullptr);
        _exit(code);
    }

    if (child > 0)
    {
        int status = 0;
        if (!WaitForChildEnd(child, limit, status))
        {
            result.timedOut = true;
            // The kill is followed by waitpid so that the child is reaped and can write nothing
            // more before the files are read.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        else if (WIFEXITED(status))
        {
            result.exited = true;
            result.exitCode = WEXITSTATUS(status);
        }
    }
    result.output = ReadDescriptorFile(output);
    result.error = ReadDescriptorFile(error);
    std::fclose(output);
    std::fclose(error);
    return result;
}

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "winplayer-test-XXXXXX").string();
    // mkdtemp fills in the X characters in place. On failure the path stays empty, which tells the
    // destructor to remove nothing.
    if (mkdtemp(pattern.data()) != nullptr)
        m_Path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    if (!m_Path.empty())
    {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}
