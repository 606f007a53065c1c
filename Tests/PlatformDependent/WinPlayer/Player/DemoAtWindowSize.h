#pragma once
// A copy of the built demo whose window opens at another size. The player opens its window
// at the size its player settings give (they overwrite the stored screen settings when the
// resolution dialog stays hidden), so the copy links every entry of the built demo but the
// files that the writer writes again from the demo's own description: the main data, with
// the player settings' default screen size replaced, and the resource file it indexes.
//
// A windowed run of the demo's first level whose checks are in world space costs less in a
// small window: the software rasteriser shades every pixel of every pass, the screen's
// shadow collection among them, while the rewrite costs one run of the writer.

#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"

#include <gtest/gtest.h>

testing::AssertionResult LinkDemoAtWindowSize(PlayerTestGame& game, int width, int height);
