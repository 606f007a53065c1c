#pragma once
// Runs a step of a test in a forked child, for code that ends the process or changes its
// standard descriptors. What the child writes to descriptors 1 and 2 is captured.

#include <chrono>
#include <functional>
#include <string>

struct ChildResult
{
    bool exited = false;  // ended by exit, not by a signal or the time limit
    int exitCode = -1;
    bool timedOut = false;
    std::string output;   // descriptor 1
    std::string error;    // descriptor 2
};

// The body's result is the child's exit code. A child that uses `limit` of CPU time or
// stalls (ChildProgress) is killed.
ChildResult RunInChild(const std::function<int()>& body,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));

// A fresh, empty folder under the temporary folder, removed with its files on destruction.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& text);
