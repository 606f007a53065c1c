/*
 * Funnels errors through ReportVexilError, which logs the text and then sets a flag that stays set
 * until ClearVexilErrorFlag runs. To learn whether one piece of work failed, clear the flag before
 * it and ask HasVexilError after it.
 */
#include "External/vexil/Library/VexilErrors.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
bool gVexilErrorFlag = false;

// Gives ReportVexilError the std::string signature that the channel-binding hook takes.
void ReportChannelBindingError(const std::string& text)
{
    ReportVexilError(text);
}
} // namespace

void ReportVexilError(std::string_view text)
{
    std::string message = "Vexil error: ";
    message.append(text);
    ErrorString(message);
    gVexilErrorFlag = true;
}

void ReportShaderSyntaxError(std::string_view shaderName, std::string_view tokenText, int line)
{
    std::string message = "Syntax error in ";
    message.append(shaderName);
    message += ": ";
    message.append(tokenText);
    message += " at line ";
    message += std::to_string(line);
    ReportVexilError(message);
}

void ClearVexilErrorFlag()
{
    gVexilErrorFlag = false;
}

bool HasVexilError()
{
    return gVexilErrorFlag;
}

void InstallVexilChannelBindingReporter()
{
    SetChannelBindingErrorReporter(&ReportChannelBindingError);
}
