#pragma once
// Player preferences: small named values a game keeps between runs (the script API's
// preference calls, the last screen mode, the quality level, the start-up dialog's input
// settings), in the registry store of the game's company and product.
//
// Every call opens the store anew and, when it changes something, saves it before
// returning: nothing is cached, and a value set is on disk when the call returns.
// Integers and floats are 4-byte DWORD values (a float as its IEEE-754 single-precision
// bits), strings are string values (the UTF-8 bytes and a terminating zero). Failures are
// silent: getters give their defaults, setters false, deletes do nothing.
//
// Main thread only.

#include <string>

// Where the preferences find the game's company and product names. The player installs a
// function that reads them from its player settings and answers false while there are
// none; without one (the default) every operation takes its failure path.
typedef bool (*PlayerPrefsNamesFunction)(std::string& companyName, std::string& productName);
void SetPlayerPrefsNamesFunction(PlayerPrefsNamesFunction function);

namespace PlayerPrefsRegistry
{
// True when the value was stored.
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
// Removes the value; the store is created when missing.
void DeleteKey(const std::string& name);
// Deletes the store of this company and product, leaving the company's other products.
void DeleteAll();
} // namespace PlayerPrefsRegistry
