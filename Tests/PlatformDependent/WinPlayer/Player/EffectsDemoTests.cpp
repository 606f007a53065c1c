// The demo's camera effects, run by the player in a window under Xvfb at a captured 50
// frames a second: its ringmaster script draws a ring of cubes with Graphics.DrawMesh every
// frame (the first cube for the corner camera only) and at its shot frame logs where the
// cubes, the lamp's halo and the beacon's lens flare land on the screen and takes a
// screenshot. The corner camera, which clears depth only, runs a grey image filter over
// the screen it drew over; the monitor camera blurs its render texture with a four-tap
// filter. In batch mode the null device has no render textures, so no filter runs, and
// the demo still ends by itself with 0. In both, the test player's recorder finds no
// draw-once renderer alive at the end of any frame.

#include "Tests/PlatformDependent/WinPlayer/Player/DemoRunRecords.h"
#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace effects_demo
{
using namespace logged_game;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The colours the demo's materials store (bytes), the ring's and the corner-only cube's,
// and what the grey filter makes of them: the mean of red, green and blue.
constexpr std::array<int, 3> kRing = {255, 153, 0};
constexpr std::array<int, 3> kCornerOnly = {0, 51, 255};
int Grey(const std::array<int, 3>& c)
{
    return static_cast<int>(std::lround((c[0] + c[1] + c[2]) / 3.0));
}
// The corner camera's rect, as fractions of the screen from the bottom left.
constexpr float kCornerX = 0.7f, kCornerY = 0.7f;
// The badge's square (pixels from the bottom left) and its texture's colour, which the GUI
// texture shader's default colour leaves as it is.
constexpr float kBadgeX = 600, kBadgeY = 380, kBadgeSize = 32;
constexpr std::array<int, 3> kBadge = {230, 40, 160};
// The main camera: its place, its downward tilt (the stored rotation about x), its field
// of view; the monitor's quad (a unit quad scaled 2.4 at (-3.6, 0.4, -5) facing the main
// camera) and the monitor camera's background, which its picture keeps where it is flat.
constexpr std::array<double, 3> kMainAt = {0.0, 3.0, -12.0};
const double kMainTilt = 2.0 * std::asin(0.12218326);
constexpr std::array<double, 3> kMonitorAt = {-3.6, 0.4, -5.0};
constexpr double kMonitorHalfSide = 1.2;
constexpr std::array<int, 3> kMonitorBackground = {26, 64, 38};

// A world point's pixel in the main view, row from the top.
std::array<float, 2> ProjectMain(const std::array<double, 3>& world)
{
    const double d[3] = {world[0] - kMainAt[0], world[1] - kMainAt[1], world[2] - kMainAt[2]};
    const double ahead = -d[1] * std::sin(kMainTilt) + d[2] * std::cos(kMainTilt);
    const double up = d[1] * std::cos(kMainTilt) + d[2] * std::sin(kMainTilt);
    const double focal = kHeight * 0.5 / std::tan(30.0 * 3.14159265358979 / 180.0);
    return {static_cast<float>(kWidth * 0.5 + focal * d[0] / ahead), static_cast<float>(kHeight * 0.5 - focal * up / ahead)};
}

struct ScreenPoint
{
    std::string what, camera;
    float x = 0, y = 0, z = 0;
};

// The ringmaster's points: "Ringmaster: <what> <camera> <x> <y> <z>", pixels from the
// bottom left.
std::vector<ScreenPoint> ReadPoints(const std::string& log)
{
    std::vector<ScreenPoint> points;
    for (const char* what : {"ring", "corner-only", "halo", "flare", "sun"})
        for (const auto& fields : PrefixedLines(log, std::string("Ringmaster: ") + what + " "))
        {
            if (fields.size() != 4)
                continue;
            points.push_back({what, fields[0], At(fields, 1), At(fields, 2), At(fields, 3)});
        }
    return points;
}

// The pixel of a logged point, row from the top.
std::array<float, 2> InPicture(const ScreenPoint& p)
{
    return {p.x, static_cast<float>(kHeight) - p.y};
}

bool InCorner(const ScreenPoint& p, float margin)
{
    return p.z > 0 && p.x >= kCornerX * kWidth + margin && p.x < kWidth - margin && p.y >= kCornerY * kHeight + margin &&
           p.y < kHeight - margin;
}

// The corner view is grey: red, green and blue equal (±1) at every pixel inside its rect
// (its border rows and columns left out, where the main view's edge may blend in).
void ExpectCornerGrey(const PngPicture& picture)
{
    const int left = static_cast<int>(std::ceil(kCornerX * kWidth)) + 1;
    const int bottomRow = kHeight - static_cast<int>(std::ceil(kCornerY * kHeight)) - 2;
    int coloured = 0, checked = 0;
    for (int row = 1; row <= bottomRow; ++row)
        for (int x = left; x < kWidth - 1; ++x)
        {
            const png_byte* p = picture.At(x, row);
            const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            if (spread > 1)
                ++coloured;
            ++checked;
        }
    EXPECT_GT(checked, 10000);
    EXPECT_EQ(coloured, 0) << "pixels of the corner view with colour";
}

// Every channel of the pixel that holds the point is at least the value.
void ExpectAtLeast(const PngPicture& picture, const std::array<float, 2>& at, int least, const std::string& what)
{
    const int x = static_cast<int>(std::floor(at[0]));
    const int y = static_cast<int>(std::floor(at[1]));
    ASSERT_TRUE(x >= 0 && x < picture.width && y >= 0 && y < picture.height) << what;
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_GE(picture.At(x, y)[channel], least) << what << " at " << x << "," << y << " channel " << channel;
}

void ExpectEffects(const PngPicture& picture, const std::string& log)
{
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    ExpectCornerGrey(picture);

    // The badge, drawn over the main view after it rendered.
    ExpectPixel(picture, {kBadgeX + kBadgeSize / 2, kHeight - kBadgeY - kBadgeSize / 2}, kBadge, "badge");

    // The monitor's blurred picture: on a grid over the quad (its edge left out), many
    // samples hold the monitor camera's flat background exactly, as a blur leaves a flat
    // area, and some hold other colours: the picture is not the background alone.
    int flat = 0, other = 0;
    for (int i = 1; i < 20; ++i)
        for (int j = 1; j < 20; ++j)
        {
            const auto at = ProjectMain({kMonitorAt[0] + kMonitorHalfSide * (i / 10.0 - 1.0),
                                         kMonitorAt[1] + kMonitorHalfSide * (j / 10.0 - 1.0), kMonitorAt[2]});
            const png_byte* pixel = picture.At(static_cast<int>(at[0]), static_cast<int>(at[1]));
            bool background = true;
            for (int channel = 0; channel < 3; ++channel)
                background = background && std::abs(pixel[channel] - kMonitorBackground[channel]) <= 2;
            ++(background ? flat : other);
        }
    EXPECT_GE(flat, 40) << "monitor samples of its flat background";
    EXPECT_GE(other, 40) << "monitor samples of what its camera sees";

    const auto points = ReadPoints(log);
    int ringMain = 0, ringCorner = 0, cornerOnlyCorner = 0, halos = 0, flares = 0;
    for (const ScreenPoint& p : points)
    {
        const std::string what = p.what + " " + p.camera + " at " + std::to_string(p.x) + "," + std::to_string(p.y);
        if (p.camera == "main" && p.what == "ring")
        {
            ASSERT_GT(p.z, 0.0f) << what;
            ExpectPixel(picture, InPicture(p), kRing, what);
            ++ringMain;
        }
        else if (p.camera == "main" && p.what == "corner-only")
        {
            // Not drawn by the main camera: whatever lies behind it shows, not its blue.
            const png_byte* pixel = picture.At(static_cast<int>(p.x), static_cast<int>(kHeight - p.y));
            EXPECT_FALSE(std::abs(pixel[0] - kCornerOnly[0]) <= 20 && std::abs(pixel[1] - kCornerOnly[1]) <= 20 &&
                         std::abs(pixel[2] - kCornerOnly[2]) <= 20)
                << what;
        }
        else if (p.camera == "corner" && InCorner(p, 3.0f))
        {
            const int grey = Grey(p.what == "ring" ? kRing : kCornerOnly);
            ExpectPixel(picture, InPicture(p), {grey, grey, grey}, what);
            ++(p.what == "ring" ? ringCorner : cornerOnlyCorner);
        }
        else if (p.what == "halo")
        {
            // A white halo at full strength: src × (1 − dst) + dst = 1 − (1 − src)(1 − dst),
            // with src the falloff's centre value (1, less what the sampling of its texture
            // between texels takes off), is white over anything but for that.
            ASSERT_GT(p.z, 0.0f) << what;
            ExpectAtLeast(picture, InPicture(p), 245, what);
            ++halos;
        }
        else if (p.what == "flare")
        {
            // The flare's first element, a white image at the flare's point, is added at
            // full brightness once the flare has faded in: white over anything.
            ASSERT_GT(p.z, 0.0f) << what;
            ExpectAtLeast(picture, InPicture(p), 253, what);
            ++flares;
        }
    }
    EXPECT_EQ(ringMain, 5) << log;
    EXPECT_GE(ringCorner, 3) << log;
    EXPECT_EQ(cornerOnlyCorner, 1) << log;
    EXPECT_EQ(halos, 1) << log;
    EXPECT_EQ(flares, 1) << log;
}

// The test player's recorder: the ring's six cubes alive after the scripts' "Update" of a
// frame, none left at the start of the next, over the whole run (250 frames and more at the
// captured rate).
void ExpectNoDrawOnceRendererOutlivesItsFrame(const std::string& output)
{
    const auto summary = PrefixedLines(output, "draw-once recorder: ");
    const auto last = std::find_if(summary.rbegin(), summary.rend(), [](const std::vector<std::string>& fields) {
        return fields.size() == 9 && fields[1] == "frames,";
    });
    ASSERT_NE(last, summary.rend()) << output;
    // "<frames> frames, at most <n> queued, <k> left alive"
    EXPECT_GE(std::stoi((*last)[0]), 200);
    EXPECT_GE(std::stoi((*last)[4]), 6);
    EXPECT_EQ(std::stoi((*last)[6]), 0);
    EXPECT_EQ(output.find("alive after frame"), std::string::npos) << output;
}

TEST(EffectsDemo, FiltersFlaresHalosAndDrawnMeshesShowWhereTheDemoLogsThemWindowedAndItEndsInBatchMode)
{
    for (const bool windowed : {true, false})
    {
        SCOPED_TRACE(windowed ? "windowed" : "batch mode");
        // The demo's runs at 800 x 600 have the draw-once recorder on.
        demo_runs::DemoRun run;
        ASSERT_NO_FATAL_FAILURE(
            demo_runs::ObtainDemoRun(windowed ? demo_runs::DemoMode::kWindowed : demo_runs::DemoMode::kBatch, run));
        const std::string& output = run.output;
        EXPECT_EQ(run.exitCode, 0) << output << run.errors;
        ASSERT_NE(output.find("Ringmaster: frame 200 screen"), std::string::npos) << output;
        ExpectNoDrawOnceRendererOutlivesItsFrame(output);
        if (!windowed)
            continue;
        PngPicture picture;
        ASSERT_TRUE(WaitForPngPicture(run.writtenFiles + "/Effects.png", picture)) << output;
        ExpectEffects(picture, output);
    }
}
} // namespace effects_demo
