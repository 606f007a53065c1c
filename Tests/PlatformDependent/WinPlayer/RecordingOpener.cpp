/*
 * Writes a shell script that saves its arguments to a file, then polls for that file and returns
 * its contents as strings. The constructor only prepares the script; each wait consumes one
 * record, so one object can serve several runs in turn.
 */
#include "Tests/PlatformDependent/WinPlayer/RecordingOpener.h"

#include <filesystem>
#include <sys/stat.h>
#include <thread>

RecordingOpener::RecordingOpener() : m_Program(m_Folder.File("opener.sh")), m_Record(m_Folder.File("arguments"))
{
    // Each argument ends in a zero byte; the record appears whole by a rename.
    WriteWholeFile(m_Program, "#!/bin/sh\n"
                              ": > '" + m_Record + ".part'\n"
                              "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> '" + m_Record + ".part'; done\n"
                              "mv '" + m_Record + ".part' '" + m_Record + "'\n");
    chmod(m_Program.c_str(), 0700);
}

std::optional<std::vector<std::string>> RecordingOpener::WaitForArguments(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(m_Record))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string record = ReadWholeFile(m_Record);
    // Without this the next wait would return the same run again.
    std::filesystem::remove(m_Record);

    std::vector<std::string> arguments;
    size_t start = 0;
    // Splits at the zero bytes: "a\0\0" gives "a" and an empty argument. A run without arguments
    // gives an empty vector, not nullopt.
    for (size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(record.substr(start, end - start));
    return arguments;
}
