#pragma once
// The script runtime's side of the immediate-mode GUI: script Event objects that hold the
// GUI's input event inline, the script twins of control-ID lists, and the dispatcher
// through which the GUI manager calls the scripts' "OnGUI" and the script side's GUI
// entry points.

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

struct IDList;
struct InputEvent;

// A new script "Event" holding a copy of the event (the command name duplicated); null
// when the class is missing or its fields do not lie as the record's.
MonoObject* CreateScriptingEvent(const InputEvent& event);
// The record inside a script "Event"; null for null.
InputEvent* GetScriptEventRecord(MonoObject* event);
// Whether the script "Event" class holds its fields where the record has them; checked
// once per domain and reported when not.
bool ScriptEventLayoutMatches();

// The script twin of the list: the live one its handle holds, else a new one made around
// the list's address (null when that fails).
MonoObject* GetIDListTwin(IDList& list);
// Whether the list holds a handle whose twin still points at it.
bool HasLiveIDListTwin(const IDList& list);
// Clears the twin's pointer to the list and frees the handle.
void ReleaseIDListTwin(IDList& list);

// Installs the GUI dispatcher and the window ID list's parts of a domain reload.
void InstallScriptGUI();
void UninstallScriptGUI();
