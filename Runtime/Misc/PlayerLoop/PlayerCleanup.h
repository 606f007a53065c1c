#pragma once
// Quitting the player: scripts hear of it first and may cancel it; then the loading
// thread stops and the engine and the script runtime are torn down. Main thread only.

// Tells every game object "OnApplicationQuit" with the input manager's quit flag set;
// true when the flag is still set afterwards (no script cancelled the quit). True at once
// when no player settings were ever loaded: there is nothing to tell.
bool NotifyApplicationQuit();

// Holds the frames, asks NotifyApplicationQuit and, unless a script cancelled the quit
// (and force is clear), stops the loading thread, prints "Cleanup player", cleans the
// engine up and stops the script runtime (with cleanupEngine), closes the input devices
// and deletes the persistent manager. False, with the player running on unpaused, when the quit was cancelled.
bool PlayerCleanup(bool cleanupEngine, bool force);
