#pragma once
// Player preferences: small named values a game keeps between runs (the script API's
// preference calls, the last screen mode, the quality level, the start-up dialog's input
// settings), in the registry store of the game's company and product.
//
// The store is kept in memory: calls read and change the values there, and
// SavePlayerPrefs, which the player calls at the end of every frame, at level changes and
// at quit, writes the store atomically when something changed. A killed player loses at
// most the changes of the frame it was in. After each SavePlayerPrefs the next call looks
// once whether another writer (a second player, a tool) changed the file, and reads it
// again if so; changes of this process not yet saved are applied over what it read.
//
// Integers and floats are 4-byte DWORD values (a float as its IEEE-754 single-precision
// bits), strings are string values (the UTF-8 bytes and a terminating zero). Failures are
// silent: getters give their defaults, setters false, deletes do nothing. A store that
// cannot be written is reported once, with its path and the system's reason; its values
// stay in memory and the next saves try again.
//
// Main thread only.

#include <string>

// Where the preferences find the game's company and product names. The player installs a
// function that reads them from its player settings and answers false while there are
// none; without one (the default) every operation takes its failure path.
typedef bool (*PlayerPrefsNamesFunction)(std::string& companyName, std::string& productName);
void SetPlayerPrefsNamesFunction(PlayerPrefsNamesFunction function);

// Writes the changes made since the last save, first taking in those another writer saved
// meanwhile. Called at the end of each frame, at level changes and at quit.
void SavePlayerPrefs();

namespace PlayerPrefsRegistry
{
// True when the store could be opened: the names are known and the store, if it exists,
// could be read. The value is then set in memory and saved by the next SavePlayerPrefs.
bool SetInt(const std::string& name, int value);
bool SetFloat(const std::string& name, float value);
bool SetString(const std::string& name, const std::string& value);

// The stored value, else the default. Integers and floats come from a DWORD or binary
// value of exactly 4 bytes, strings from a string value of at least one byte (the text up
// to its first zero).
int GetInt(const std::string& name, int defaultValue);
float GetFloat(const std::string& name, float defaultValue);
std::string GetString(const std::string& name, const std::string& defaultValue);

// A value of that name exists, whatever its type.
bool HasKey(const std::string& name);
// Removes the value; the store is created (at the next save) when missing.
void DeleteKey(const std::string& name);
// Deletes the store of this company and product at once, leaving the company's other
// products; changes not yet saved go with it.
void DeleteAll();
} // namespace PlayerPrefsRegistry
