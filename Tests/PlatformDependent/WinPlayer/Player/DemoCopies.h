#pragma once
// Copies of the built demo in a test's own folder, and the preferences a run of one starts
// from.

#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The demo's files are linked one by one, so what the run writes (its screenshot) lands in
// the test's folder.
testing::AssertionResult LinkDemo(PlayerTestGame& game);

// The demo's preferences in `preferencesFolder` (the XDG configuration folder the player is
// given) with the game's clock stepping 1/framesPerSecond a frame.
testing::AssertionResult StoreDemoCaptureFrameRate(const std::string& preferencesFolder, std::uint32_t framesPerSecond);
