#pragma once
// What the script runtime hands to the code below it once script components exist: its
// parts of a script-domain reload (releasing and re-creating script instances, rebuilding
// scripts), the script component services of game-object code, and what unloading unused
// assets does to script components whose instances the collector took, and the script
// objects of script-driven shader passes.

// Installs all four; the parts of the reload that others installed stay.
void InstallScriptRuntimeHooks();
// Takes them back out.
void UninstallScriptRuntimeHooks();
