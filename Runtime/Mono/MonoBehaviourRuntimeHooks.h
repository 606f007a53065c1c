#pragma once
// What the script runtime hands to the code below it once script components exist: its
// parts of a script-domain reload (releasing and re-creating script instances, rebuilding
// scripts) and the script component services of game-object code.

// Installs both; the parts of the reload that others installed stay.
void InstallScriptRuntimeHooks();
// Takes both back out.
void UninstallScriptRuntimeHooks();
