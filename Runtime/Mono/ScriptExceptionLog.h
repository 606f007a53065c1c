#pragma once
// Exceptions that scripts throw into the engine, logged with the script's file and line,
// and the log hook that gives engine messages raised from script code the script's stack.

#include "Runtime/Mono/MonoTypes.h"

#include <string>

class Object;

// Logs the exception's message (after the prefix) and stack trace as a script exception
// (mode 0x20104), naming the script location of the trace and the context object.
void LogScriptException(MonoObject* exception, Object* context, const char* prefix);
void LogScriptExceptionForObject(Object* context, MonoObject* exception);

// Finds the first "(at file:line)" of a stack trace. Returns false with the first location
// when its file is inside the base folder or relative; for an absolute file elsewhere (an
// engine source) it takes the first later location whose file is relative and returns true.
// Without a location the file and line stay as they were.
bool ParseStackTraceLocation(const std::string& stackTrace, int& line, std::string& file);

// The location a script's log entry names: that of ParseStackTraceLocation, unless no
// frame of the trace names a script file, as with scripts built without debug information;
// then the first frame outside the engine (not of the engine's namespace, without a file)
// by its class and method, as "Game:Update()", at line 0. A trace of engine frames only
// is left to ParseStackTraceLocation.
void ParseScriptLocation(const std::string& stackTrace, int& line, std::string& file);

// The log preprocess hook: on the main thread, while script code is on the stack, the
// entry gets the script stack trace and names the script location (ParseScriptLocation);
// unless the mode marks a message from a script, the engine's own file and line follow
// the trace.
void ExtractScriptStackTraceForLog(const std::string& message, std::string& stackTrace, int errorNumber,
                                   std::string& file, int& line, int mode, Object* context);
