#pragma once
// A stand-in for the desktop's opener program: a script that records the arguments it
// was started with, so tests can see exactly what a launched program receives.

#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"

#include <optional>
#include <string>
#include <vector>

class RecordingOpener
{
public:
    RecordingOpener();

    // The script to start in place of the opener.
    const std::string& Program() const { return m_Program; }
    // The arguments of the script's next run, once it has finished recording them; none
    // when it did not run within the time limit.
    std::optional<std::vector<std::string>> WaitForArguments(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // A file path in the script's folder, for tests that check no command ran.
    std::string File(const std::string& name) const { return m_Folder.File(name); }

private:
    TemporaryFolder m_Folder;
    std::string m_Program;
    std::string m_Record;
};
