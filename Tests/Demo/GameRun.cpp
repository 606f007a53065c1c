/*
 * Runs shell scripts in a child process and turns their output, the guides' Markdown and a game's
 * JSON description into values that tests can compare. RunBash collects a script's output through
 * a file, and GameLines picks the speakers' lines out of such output. For the guides, FencedBlocks
 * feeds ShellCommands, and PageShowsCommands compares the result with an expected list, such as
 * the one StepsFromTheRoot derives from a script. The GameDescription look-ups all narrow down to
 * Find, which throws when nothing matches, and they return references into the JSON they were
 * given, so that JSON must outlive the results.
 */
#include "Tests/Demo/GameRun.h"

#include "Tests/TestSupport/ChildProgress.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

Vector Add(Vector a, Vector b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector Scale(Vector v, double s)
{
    return {v.x * s, v.y * s, v.z * s};
}

std::string Number(double value)
{
    // nearbyint follows the current rounding mode, by default half to even: 0.125 becomes 12.5,
    // then 12, and prints as "0.12". Adding 0.0 turns a negative zero into a plain one, so -0.004
    // prints as "0.00" and not "-0.00".
    const double rounded = std::nearbyint(value * 100.0) / 100.0 + 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", rounded);
    return text;
}

std::string Point(Vector v)
{
    return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScriptRun RunBash(const std::vector<std::string>& arguments, const std::string& outputPath, const std::string& home,
                  const std::string& workingDirectory)
{
    ScriptRun run;
    // Output goes to a file, so nobody has to drain a pipe while the child runs. The descriptor
    // itself closes on exec; the copies dup2 makes as 1 and 2 stay open for bash.
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0)
    {
        run.why = "cannot write " + outputPath;
        return run;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        // A group of its own, so that the programs it starts go with it when killed.
        setpgid(0, 0);
        dup2(output, 1);
        dup2(output, 2);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        // Mono catches its own faults, and its runtime is not released at exit.
        setenv("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:allow_user_segv_handler=1", 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv = {const_cast<char*>("bash")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv("/bin/bash", argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers and
        // buffered streams copied from the parent; the caller sees exit code 127, or 126 when the
        // folder could not be entered.
        _exit(127);
    }
    close(output);
    if (child < 0)
    {
        run.why = "cannot start bash";
        return run;
    }
    int status = 0;
    run.ended = WaitForChildEnd(child, std::chrono::minutes(5), status, &run.why, ChildCpu::kProcessTree);
    if (!run.ended)
    {
        // The negative number addresses the whole process group the child made with setpgid, so
        // programs started by bash end too. The waitpid after it reaps the child, and exitCode
        // stays -1, as it also does when a signal ended bash.
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
    }
    else if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    // Read on both paths, so a run that was killed still reports what it had printed.
    run.output = ReadText(outputPath);
    return run;
}

std::vector<std::string> GameLines(const std::string& output, const std::vector<std::string>& speakers)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        line.erase(0, start);
        for (const std::string& speaker : speakers)
        {
            // A line is added once for each speaker it starts with, so speakers that are prefixes
            // of one another would repeat it.
            if (line.rfind(speaker, 0) == 0)
                lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> FencedBlocks(const std::string& text, const std::string& language)
{
    std::vector<std::string> blocks;
    // The newline belongs to the fence, so asking for "sh" does not match a block marked "shell".
    const std::string fence = "```" + language + "\n";
    for (std::size_t at = text.find(fence); at != std::string::npos; at = text.find(fence, at))
    {
        // Only a fence that opens a line.
        if (at > 0 && text[at - 1] != '\n')
        {
            at += fence.size();
            continue;
        }
        at += fence.size();
        // The block ends at the next three backticks, wherever they stand, and keeps its last
        // newline. A block that is never closed is dropped.
        const std::size_t end = text.find("```", at);
        if (end == std::string::npos)
            break;
        blocks.push_back(text.substr(at, end - at));
        at = end + 3;
    }
    return blocks;
}

std::vector<std::string> ShellCommands(const std::string& text)
{
    std::vector<std::string> commands;
    std::istringstream in(text);
    std::string line;
    std::string command;
    while (std::getline(in, line))
    {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#')
            continue;
        // Only joined lines lose their indentation: "a \" followed by "  b" gives "a b".
        command += command.empty() ? line : " " + line.substr(start);
        if (command.back() == '\\')
        {
            command.pop_back();
            // Blanks before the backslash go, since the join adds one itself. If nothing else is
            // left, npos + 1 is 0 and the command becomes empty.
            command.erase(command.find_last_not_of(' ') + 1);
            continue;
        }
        commands.push_back(command);
        command.clear();
    }
    return commands;
}

namespace
{
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

std::vector<std::string> StepsFromTheRoot(const std::string& buildAndRunScript, const std::string& exampleFolder,
                                          const std::string& gameFolder)
{
    std::vector<std::string> steps;
    for (std::string command : ShellCommands(buildAndRunScript))
    {
        // The script's own settings ("set -euo pipefail", "here=...") are no steps.
        if (command.rfind("set ", 0) == 0 || command.find('=') < command.find(' '))
            continue;
        ReplaceAll(command, " --build \"$build\"", "");
        // Order matters here: the longer pattern goes first, or "$here/../../Tools/make-game.sh"
        // would become Demo/OwnGame/../../Tools/make-game.sh instead of Tools/make-game.sh. The
        // quotes go last because the patterns above rely on them.
        ReplaceAll(command, "\"$here/../../", "\"");
        ReplaceAll(command, "\"$here/", "\"" + exampleFolder + "/");
        ReplaceAll(command, "\"$here\"", exampleFolder);
        ReplaceAll(command, "\"$game", "\"" + gameFolder);
        ReplaceAll(command, "\"", "");
        steps.push_back(command);
    }
    return steps;
}

bool PageShowsCommands(const std::string& page, const std::vector<std::string>& commands)
{
    for (const std::string& block : FencedBlocks(page, "sh"))
    {
        // The same commands in the same order; a block with one more command does not match, while
        // comments and blank lines make no difference.
        if (ShellCommands(block) == commands)
            return true;
    }
    return false;
}

const Json& GameDescription::Find(const Json& file, const std::string& what,
                                  const std::function<bool(const Json&)>& test)
{
    for (const Json& object : file.at("objects"))
    {
        if (test(object))
            return object;
    }
    throw std::runtime_error("the description has no " + what);
}

const Json& GameDescription::Object(const Json& file, const Json& pointer)
{
    const int pathID = pointer.at("m_PathID");
    return Find(file, "object " + std::to_string(pathID), [&](const Json& o) { return o.at("pathID") == pathID; });
}

const Json& GameDescription::OfClass(const Json& file, const std::string& className)
{
    return Find(file, className, [&](const Json& o) { return o.at("class") == className; });
}

const Json& GameDescription::ScriptValues(const Json& file, const std::string& scriptClass)
{
    // Two steps: the MonoScript with this class name gives a path ID, and the first MonoBehaviour
    // whose m_Script holds that ID is the component. The class is tested first, so at() does not
    // throw on objects of other classes that lack these keys.
    const Json& script = Find(file, "script " + scriptClass, [&](const Json& o) {
        return o.at("class") == "MonoScript" && o.at("values").at("m_ClassName") == scriptClass;
    });
    const Json& component = Find(file, "component of " + scriptClass, [&](const Json& o) {
        return o.at("class") == "MonoBehaviour" && o.at("values").at("m_Script").at("m_PathID") == script.at("pathID");
    });
    return component.at("values");
}

const Json& GameDescription::GameObject(const Json& file, const std::string& what,
                                        const std::function<bool(const Json&)>& test)
{
    // The test sees only the values, but the whole object is returned, which is what TransformOf
    // expects.
    return Find(file, what, [&](const Json& o) { return o.at("class") == "GameObject" && test(o.at("values")); });
}

const Json& GameDescription::TransformOf(const Json& file, const Json& gameObject)
{
    return Object(file, gameObject.at("values").at("m_Component").at("Array").at(0).at("second"));
}

const Json& GameDescription::Named(const Json& file, const std::string& name)
{
    return GameObject(file, name, [&](const Json& values) { return values.at("m_Name") == name; });
}

std::string GameDescription::MainCameraName(const Json& file)
{
    // A game object without m_Tag counts as tag 0 instead of throwing.
    return GameObject(file, "main camera", [](const Json& values) { return values.value("m_Tag", 0) == 5; })
        .at("values")
        .at("m_Name");
}

Vector GameDescription::VectorOf(const Json& objectOrValues, const std::string& key, Vector fallback)
{
    // Takes a whole object or its values alone. The key is checked before the const operator[],
    // which must not be used with a missing key.
    const Json& values = objectOrValues.contains("values") ? objectOrValues["values"] : objectOrValues;
    if (!values.contains(key))
        return fallback;
    const Json& v = values[key];
    return {v.at("x").get<double>(), v.at("y").get<double>(), v.at("z").get<double>()};
}

const Json& GameDescription::Levels() const
{
    return OfClass(File("mainData"), "BuildSettings").at("values").at("levels").at("Array");
}

std::string GameDescription::LevelName(int index) const
{
    // "Scenes/Menu.unity" gives "Menu". The index counts from zero, and at() throws when it is out
    // of range.
    return std::filesystem::path(Levels().at(index).get<std::string>()).stem().string();
}
