#pragma once
// How the shader-language runtime reports errors: every report is logged with a fixed
// prefix and raises one process-wide flag, which the parser reads to fail the parse that
// was running when the report came.

#include <string_view>

// Logs "Vexil error: " + text as an error and raises the error flag. Every call logs,
// also a text reported before.
void ReportVexilError(std::string_view text);
// ReportVexilError("Syntax error in <shader>: <token> at line <line>").
void ReportShaderSyntaxError(std::string_view shaderName, std::string_view tokenText, int line);

void ClearVexilErrorFlag();
bool HasVexilError();

// Makes refused channel bindings go through ReportVexilError, so that they fail a parse
// in progress; the shader system's start-up calls it.
void InstallVexilChannelBindingReporter();
