#pragma once
// The start-up configuration dialog on GTK 3. GTK is initialised on first use only, so a
// player that never shows the dialog (batch mode, no display, the dialog switched off)
// never loads it.

// Makes the GTK dialog and GDK's modifier-key query the configuration dialog's toolkit.
void RegisterScreenSelectorGtk();
