#pragma once
// The player's two engine start-up phases around the creation of the graphics device.

#include <string>

// Prints "Player: init engine", makes this thread the main thread, checks that the data
// folder holds "mainData", creates the player's persistent manager, makes the data folder
// the base of relative paths, maps the built-in resources, starts the engine without
// graphics and preloads the managers the start-up needs. False, with the reason printed,
// when any step fails.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder);

// Starts the engine's graphics side and loads every global manager from "mainData".
// False, with the reason printed, when either fails.
bool PlayerInitEngineGraphics();
