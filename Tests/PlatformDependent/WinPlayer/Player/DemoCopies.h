#pragma once
// Copies of the built demo in a test's own folder, and the preferences a run of one starts
// from.

#include "Runtime/Input/TimeManager.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

// The demo's files are linked one by one, so what the run writes (its screenshot) lands in
// the test's folder.
testing::AssertionResult LinkDemo(PlayerTestGame& game);

// The demo's preferences in `preferencesFolder` (the XDG configuration folder the player is
// given) with the game's clock stepping 1/framesPerSecond a frame.
testing::AssertionResult StoreDemoCaptureFrameRate(const std::string& preferencesFolder, std::uint32_t framesPerSecond);

// The longest step of the game's clock a frame takes on the real clock (a slow machine's),
// as a frame rate. A run whose checks need the demo's game time to pass rather than its
// frames drawn stores it: the demo's tours and finale then take few frames each.
inline const std::uint32_t kDemoSlowestFrameRate =
    static_cast<std::uint32_t>(std::lround(1.0 / TimeManager::kMaximumFrameStep));
