#pragma once
// The script runtime's part of script-driven shader passes: making the pass's script
// object, handing it the material and renderer being drawn, and sending it messages.
// Installed with the other script runtime hooks.
void InstallScriptPassScripting();
void UninstallScriptPassScripting();
