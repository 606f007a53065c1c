#include "PlatformDependent/WinPlayer/PlayerMessages.h"

#include "PlatformDependent/WinPlayer/DisplayAvailability.h"
#include "PlatformDependent/WinPlayer/LogRedirect.h"
#include "PlatformDependent/WinPlayer/UnicodeConversion.h"
#include "Runtime/Utilities/LogAssert.h"

#include <SDL_messagebox.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace
{
constexpr size_t kPrintMessageBufferSize = 2048;

std::mutex gPrintedMessagesLock;
std::string gPrintedMessages;
std::atomic<bool> gMessageBoxesAllowed{true};

std::string WithNewlineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}
} // namespace

void PrintMessage(const char* format, ...)
{
    char buffer[kPrintMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);

    PrintConsole("%s\n", buffer);

    std::lock_guard<std::mutex> guard(gPrintedMessagesLock);
    if (!gPrintedMessages.empty())
        gPrintedMessages += "\r\n";
    gPrintedMessages += buffer;
}

std::string GetPrintedMessages()
{
    std::lock_guard<std::mutex> guard(gPrintedMessagesLock);
    return gPrintedMessages;
}

void SetMessageBoxesAllowed(bool allowed)
{
    gMessageBoxesAllowed = allowed;
}

bool CanShowMessageBox()
{
    return gMessageBoxesAllowed && IsDisplayAvailable();
}

std::string FormatFatalErrorReport(const char* text, const std::string& details)
{
    std::string report = text ? text : "";
    report += "\n\nDetails:\n";
    report += WithNewlineBreaks(details);
    return report;
}

void FatalError(const char* text)
{
    // A message cut inside a multi-byte character must not break the box's text: the round
    // trip replaces broken sequences.
    const std::string report = Utf16ToUtf8(Utf8ToUtf16(FormatFatalErrorReport(text, GetPrintedMessages())));

    bool shown = false;
    if (CanShowMessageBox())
        shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", report.c_str(), nullptr) == 0;
    if (!shown)
    {
        std::fprintf(stderr, "Error: %s\n", report.c_str());
        std::fflush(stderr);
        // Standard error may be the log file by now: the person who started the player
        // sees the error too, and where the log is.
        const std::string& logPath = GetActiveOutputLogPath();
        if (!logPath.empty())
            WriteToTerminal(("Error: " + report + "\nLog file: \"" + logPath + "\"\n").c_str());
    }

    std::fflush(stdout);
    std::fflush(stderr);
    // Nothing is torn down on this path: other threads may still use what destructors free.
    _exit(1);
}
