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

// A copy of the built demo whose window opens at another size. The player opens its window
// at the size its player settings give (they overwrite the stored screen settings when the
// resolution dialog stays hidden), so the copy links every entry of the built demo but the
// files that the writer writes again from the demo's own description: the main data, with
// the player settings' default screen size replaced, and the resource file it indexes.
//
// A windowed run of the demo's first level whose checks are in world space costs less in a
// small window: the software rasteriser shades every pixel of every pass, the screen's
// shadow collection among them, while the rewrite costs one run of the writer.
testing::AssertionResult LinkDemoAtWindowSize(PlayerTestGame& game, int width, int height);
