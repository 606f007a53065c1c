#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"

#include "Tests/TestSupport/ChildProgress.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Under the build tree, so that the player can be hard-linked rather than copied.
std::string MakeRunFolder()
{
    const fs::path root = fs::path(PLAYER_TEST_RUN_FOLDER);
    std::error_code ignored;
    fs::create_directories(root, ignored);
    std::string pattern = (root / "game-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    return pattern;
}

// The children run Mono, which leaks by design and owns SIGSEGV: leak reports must not
// replace the exit codes the tests check, and the sanitizer must leave SIGSEGV to Mono.
//
// Windowed children draw through Mesa's llvmpipe, which compiles every shader it is given
// into machine code; a demo's first frame spends seconds of the child's processor time on
// it, much of it in allocations the sanitizer watches. Mesa keeps what it compiled in a
// shader cache under the user's cache folder, which tests that give their child a scratch
// $XDG_CACHE_HOME (for the game's download cache) would leave empty every run: all children
// share one cache under the build tree instead, which keeps the user's own folder out of
// the tests too. Mesa checks each entry against the shader and its own build.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        if (text.rfind("ASAN_OPTIONS=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0 ||
            text.rfind("WAYLAND_DISPLAY=", 0) == 0 || text.rfind("MESA_SHADER_CACHE_DIR=", 0) == 0)
            continue;
        environment.push_back(text);
    }
    environment.push_back("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1");
    environment.push_back(std::string("MESA_SHADER_CACHE_DIR=") + PLAYER_TEST_SHADER_CACHE);
    return environment;
}
} // namespace

PlayerTestGame::PlayerTestGame(const std::string& executableName) : m_Folder(MakeRunFolder())
{
    if (m_Folder.empty())
        return;
    m_ExecutablePath = m_Folder + "/" + executableName;
    std::error_code error;
    fs::create_hard_link(TEST_PLAYER_PATH, m_ExecutablePath, error);
    if (error)
        fs::copy_file(TEST_PLAYER_PATH, m_ExecutablePath, error);
}

PlayerTestGame::~PlayerTestGame()
{
    if (!m_Folder.empty())
    {
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
}

bool PlayerTestGame::WriteData(const Json& description, std::string& error)
{
    return WriteDataFolderFromJson(description, DataFolder(), error);
}

bool PlayerTestGame::LinkDataEntries(const std::string& builtDataFolder, std::string& error,
                                     const std::vector<std::string>& leftOut)
{
    std::error_code code;
    fs::create_directory(DataFolder(), code);
    for (const fs::directory_entry& entry : fs::directory_iterator(builtDataFolder, code))
    {
        if (std::find(leftOut.begin(), leftOut.end(), entry.path().filename().string()) != leftOut.end())
            continue;
        fs::create_symlink(entry.path(), fs::path(DataFolder()) / entry.path().filename(), code);
        if (code)
            break;
    }
    if (code)
        error = builtDataFolder + ": " + code.message();
    return !code;
}

void PlayerTestGame::LinkScriptRuntime(const std::vector<std::string>& leftOut)
{
    const fs::path runtime = PLAYER_TEST_SCRIPT_RUNTIME;
    const fs::path data = DataFolder();
    std::error_code ignored;
    fs::create_directories(data / "lib", ignored);
    fs::create_directory_symlink(runtime / "quarn", data / "quarn", ignored);
    fs::create_directory_symlink(runtime / "etc", data / "etc", ignored);
    for (const fs::directory_entry& entry : fs::directory_iterator(runtime / "lib", ignored))
    {
        const std::string name = entry.path().filename().string();
        bool skip = false;
        for (const std::string& left : leftOut)
            skip = skip || left == name;
        if (!skip)
            fs::create_symlink(entry.path(), data / "lib" / name, ignored);
    }
}

PlayerProcess::PlayerProcess(const std::string& executablePath, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& extraEnvironment)
{
    m_OutputPath = executablePath + ".stdout";
    m_ErrorPath = executablePath + ".stderr";
    // An extra variable replaces an inherited one of the same name: the child would read
    // the first of two.
    std::vector<std::string> environment;
    for (std::string& entry : ChildEnvironment())
    {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                          [&](const std::string& extra) { return extra.rfind(name, 0) == 0; });
        if (!replaced)
            environment.push_back(std::move(entry));
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    std::vector<char*> argv;
    std::string program = executablePath;
    argv.push_back(program.data());
    std::vector<std::string> ownArguments = arguments;
    for (std::string& argument : ownArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Spawned rather than forked: the child shares this process's memory until it runs the
    // program, so neither the test's page tables are copied for it nor each page the test
    // writes afterwards faults as copy-on-write. The output files are opened in the child;
    // when they or the program cannot be, no child runs (Started() is false).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        m_Pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

PlayerProcess::~PlayerProcess()
{
    if (m_Pid > 0 && !m_Ended)
    {
        kill(m_Pid, SIGKILL);
        int status = 0;
        waitpid(m_Pid, &status, 0);
    }
}

void PlayerProcess::Signal(int signalNumber)
{
    if (m_Pid > 0 && !m_Ended)
        kill(m_Pid, signalNumber);
}

bool PlayerProcess::Poll()
{
    if (m_Pid <= 0 || m_Ended)
        return m_Ended;
    int status = 0;
    if (waitpid(m_Pid, &status, WNOHANG) != m_Pid)
        return false;
    m_Ended = true;
    if (WIFEXITED(status))
    {
        m_Exited = true;
        m_ExitCode = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
        m_Signal = WTERMSIG(status);
    return true;
}

bool PlayerProcess::WaitForFileText(const std::string& path, const std::string& text, std::chrono::milliseconds limit)
{
    ChildProgress progress(m_Pid, limit);
    // The file is read again only once its size or time of change differs from the last
    // read: a picture or a long log read whole at every poll costs the test more processor
    // time than the wait itself.
    struct stat lastRead = {};
    bool everRead = false;
    for (;;)
    {
        struct stat now = {};
        const bool exists = stat(path.c_str(), &now) == 0;
        const bool changed = !everRead || now.st_ino != lastRead.st_ino || now.st_size != lastRead.st_size ||
                             now.st_mtim.tv_sec != lastRead.st_mtim.tv_sec || now.st_mtim.tv_nsec != lastRead.st_mtim.tv_nsec;
        if (exists && changed)
        {
            everRead = true;
            lastRead = now;
            if (ReadFileText(path).find(text) != std::string::npos)
                return true;
        }
        if (Poll() || !progress.Continues())
            return ReadFileText(path).find(text) != std::string::npos;
        std::this_thread::sleep_for(kChildPollInterval);
    }
}

bool PlayerProcess::WaitForExit(std::chrono::milliseconds limit)
{
    ChildProgress progress(m_Pid, limit);
    while (!Poll())
    {
        if (!progress.Continues())
        {
            kill(m_Pid, SIGKILL);
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Ended = true;
            return false;
        }
        std::this_thread::sleep_for(kChildPollInterval);
    }
    return true;
}

std::string PlayerProcess::Output() const
{
    return ReadFileText(m_OutputPath);
}

std::string PlayerProcess::Errors() const
{
    return ReadFileText(m_ErrorPath);
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int CountOccurrences(const std::string& haystack, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

std::vector<std::vector<std::string>> PrefixedLines(const std::string& log, const std::string& prefix)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream stream(log);
    std::string line;
    while (std::getline(stream, line))
    {
        const std::size_t at = line.find(prefix);
        if (at == std::string::npos)
            continue;
        std::istringstream words(line.substr(at + prefix.size()));
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        lines.push_back(fields);
    }
    return lines;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const std::string& value) : m_Name(name)
{
    if (const char* previous = std::getenv(name))
    {
        m_Previous = previous;
        m_HadPrevious = true;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (m_HadPrevious)
        setenv(m_Name.c_str(), m_Previous.c_str(), 1);
    else
        unsetenv(m_Name.c_str());
}
