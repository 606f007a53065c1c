#pragma once
// A game for the player's end-to-end tests: the test build of the player copied into a
// fresh folder under a name of the test's choosing, a data folder "<name>_Data" beside it
// written by our data writer, and the script runtime linked in from the build.

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

typedef nlohmann::ordered_json Json;

// The bound on a scripted game's run: Mono's start under the sanitizers takes seconds, so
// this only bounds a hang.
constexpr std::chrono::seconds kScriptedGameRunLimit(90);

class PlayerTestGame
{
public:
    // Copies (or hard-links) the test player to "<fresh folder>/<name>".
    explicit PlayerTestGame(const std::string& executableName);
    ~PlayerTestGame();
    PlayerTestGame(const PlayerTestGame&) = delete;
    PlayerTestGame& operator=(const PlayerTestGame&) = delete;

    const std::string& Folder() const { return m_Folder; }
    const std::string& ExecutablePath() const { return m_ExecutablePath; }
    std::string DataFolder() const { return m_ExecutablePath + "_Data"; }
    std::string LogPath() const { return DataFolder() + "/output_log.txt"; }

    // Writes the data folder from a description of its files ({"files": {...}}).
    bool WriteData(const Json& description, std::string& error);
    // Links "quarn" and "etc" of the built script runtime, and every file of its "lib"
    // but the ones named, into the data folder.
    void LinkScriptRuntime(const std::vector<std::string>& leftOut = {});
    // Makes the data folder of links to each entry of a built one (the demo's) but the ones
    // named, so files the game writes there (its screenshot) stay in this game's folder;
    // false with the reason when a link cannot be made.
    bool LinkDataEntries(const std::string& builtDataFolder, std::string& error,
                         const std::vector<std::string>& leftOut = {});

private:
    std::string m_Folder;
    std::string m_ExecutablePath;
};

// The player run as a child process with its output captured. Every wait is bounded by the
// player's own progress (ChildProgress): a limit is CPU time the player may use while the
// test waits, so a loaded machine that runs the player slowly does not end the wait early,
// and a player that runs nothing for the stall limit counts as hung. A child still running
// when the object goes is killed.
class PlayerProcess
{
public:
    // The environment is this process's, without its display, plus the entries given.
    PlayerProcess(const std::string& executablePath, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment = {});
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    bool Started() const { return m_Pid > 0; }
    void Signal(int signalNumber);
    // True once the file holds the text; false when the player used `limit` of CPU time,
    // stalled, or ended first.
    bool WaitForFileText(const std::string& path, const std::string& text, std::chrono::milliseconds limit);
    // True when the child ended within `limit` of its CPU time and without a stall (killed
    // otherwise); exited and exitCode tell how.
    bool WaitForExit(std::chrono::milliseconds limit);

    bool Exited() const { return m_Exited; }
    int ExitCode() const { return m_ExitCode; }
    int TerminatingSignal() const { return m_Signal; }
    // What the child wrote to its descriptors 1 and 2.
    std::string Output() const;
    std::string Errors() const;

private:
    bool Poll();

    int m_Pid = -1;
    bool m_Ended = false;
    bool m_Exited = false;
    int m_ExitCode = -1;
    int m_Signal = 0;
    std::string m_OutputPath;
    std::string m_ErrorPath;
};

std::string ReadFileText(const std::string& path);
// How often the text occurs in the haystack.
int CountOccurrences(const std::string& haystack, const std::string& needle);
// The words after the prefix of each log line that holds it, in order.
std::vector<std::vector<std::string>> PrefixedLines(const std::string& log, const std::string& prefix);
// A persistent pointer to an object of the same file, as descriptions store it.
inline Json Pointer(int pathID)
{
    return Json{{"m_FileID", 0}, {"m_PathID", pathID}};
}

// Sets an environment variable, which child processes inherit, while the object exists;
// the previous value (or its absence) comes back afterwards.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string m_Name;
    std::string m_Previous;
    bool m_HadPrevious = false;
};
