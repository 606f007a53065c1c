/*
 * Installs a static callback that copies each logged report into one static list, which outlives
 * the recorder itself. Construction empties that list before hooking the callback, so a recorder
 * starts with nothing from an earlier one. Since the list is shared, a second live recorder would
 * clear the first one's reports.
 */
#pragma once
// Records every report logged while it lives (message, file, mode and context object),
// for tests that check what a piece of code logged.

#include "Runtime/Utilities/LogAssert.h"

#include <string>
#include <vector>

class Object;

struct LoggedReport
{
    std::string message;
    std::string file;
    int mode;
    Object* context;
};

class ReportRecorder
{
public:
    ReportRecorder()
    {
        Reports().clear();
        SetLogPreprocessCallback(&Record);
    }
    // Sets the callback to null instead of putting back one that was set before.
    ~ReportRecorder() { SetLogPreprocessCallback(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<LoggedReport>& Get() const { return Reports(); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const LoggedReport& report : Reports())
            messages.push_back(report.message);
        return messages;
    }

private:
    static std::vector<LoggedReport>& Reports()
    {
        static std::vector<LoggedReport> reports;
        return reports;
    }
    static void Record(const std::string& message, std::string&, int, std::string& file, int&, int mode,
                       Object* context)
    {
        Reports().push_back({message, file, mode, context});
    }
};
