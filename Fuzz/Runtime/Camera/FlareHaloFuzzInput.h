#pragma once
// The body of the lens-flare and halo fuzz targets, each of which makes its own device.

#include <cstddef>
#include <cstdint>

// Registers the classes and message handlers and silences the log; once per process.
void InitializeFlareHaloFuzzing();
// Builds the flares and halos the bytes describe in a level of their own, renders three
// frames into a square window of the given size on the current device and destroys it all.
void RunFlareHaloFuzzInput(const std::uint8_t* data, std::size_t size, float windowSize);
