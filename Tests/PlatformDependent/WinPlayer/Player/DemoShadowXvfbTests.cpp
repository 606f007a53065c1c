// The demo's sun shadows and its decal in a real window on an X server (the demo's
// windowed run, DemoRunRecords.h), frame by frame at 50 frames a second through the demo's preference. At frame 150
// (3 s: the fog is off, the sun orange, the lamp blue) the demo's surveyor looks straight
// down on the ground through a camera of its own, drawn over the others, with the
// particles, lines and halos left out for the frame, and logs the
// sun, the tower's and the crate's boxes, the ground's top face, the projector, that
// camera's world-to-clip matrix and the bounds of every other renderer, and captures the
// frame. From those values alone the test computes, on the ground plane y = g:
// - each box's shadow: the convex hull of the box's part above the plane (its corners
//   there and its edges' crossings of the plane) carried along the sun's direction L onto
//   the plane, P + L (g - P.y) / L.y;
// - the decal: the projector's rectangle ±size × aspect along its right axis by ±size
//   along its up axis, where its axis meets the plane;
// and carries both to the screen through the logged matrix (a plane's straight edges stay
// straight). On the red and green channels (the blue lamp adds to blue alone) the ground,
// white under the built-in diffuse shader, shows
//   lit:      C A / 2 + C S max(0, -L.y)          (the device's ambient is half the scene's)
//   shadowed: C A / 2 + (1 - strength) C S max(0, -L.y), strength 0.7 for the demo's sun
//   decal:    either of them + the splat's tint (its pass adds the tint inside the rectangle)
// within 3/255. Samples keep 2 pixels from the decal's outline; from a shadow's outline
// 2 pixels plus the screen size of two shadow-map texels (tiles of 512 texels for "Good"'s
// two medium-resolution cascades of an 800 x 600 view, each over at most its slice's
// diameter) plus 4 texels of the blurred screen-space shadow; and 2 + 4 pixels from
// anything standing on the ground, whose own shadow terms the blur mixes in. They avoid
// every other renderer's box on the screen and its box's shadow, the menu and HUD over the
// top left, the texts along the top, the strip the quad painter draws over the lowest
// fifth, and the last fifth of the shadow distance, where shadows fade.

#include "Tests/PlatformDependent/WinPlayer/Player/DemoRunRecords.h"
#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Named as well, as the test files of this folder are compiled together.
namespace demo_shadows
{
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// "Good": two cascades, shadow distance 100, the first slice ending at a third of it.
constexpr double kShadowDistance = 100.0;
constexpr double kNear = 0.3;
constexpr double kFirstSplit = kNear + (kShadowDistance - kNear) / 3.0;
constexpr double kTileTexels = 512.0;
constexpr int kTolerance = 3;

struct Vec3
{
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(const Vec3& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

struct Point
{
    double x = 0, y = 0;
};
using Polygon = std::vector<Point>;

// The words after the prefix of the first logged line that holds it.
std::vector<std::string> Words(const std::string& output, const std::string& prefix)
{
    const auto lines = PrefixedLines(output, prefix);
    return lines.empty() ? std::vector<std::string>() : lines.front();
}

double Number(const std::vector<std::string>& words, std::size_t index)
{
    return index < words.size() ? std::stod(words[index]) : std::nan("");
}

Vec3 VectorAt(const std::vector<std::string>& words, std::size_t index)
{
    return {Number(words, index), Number(words, index + 1), Number(words, index + 2)};
}

// Counter-clockwise hull (Andrew's monotone chain).
Polygon ConvexHull(Polygon points)
{
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3)
        return points;
    const auto cross = [](const Point& o, const Point& a, const Point& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    Polygon hull(points.size() * 2);
    std::size_t k = 0;
    for (const Point& p : points)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// Distance from a point to a convex polygon's outline, positive inside, negative outside.
double SignedDistance(const Polygon& polygon, const Point& p)
{
    if (polygon.size() < 3)
        return -1e9;
    bool inside = true;
    double nearest = 1e18;
    for (std::size_t i = 0; i < polygon.size(); ++i)
    {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double length2 = ex * ex + ey * ey;
        const double t = length2 > 0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / length2, 0.0, 1.0) : 0.0;
        const double dx = p.x - (a.x + t * ex), dy = p.y - (a.y + t * ey);
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
        if (ex * (p.y - a.y) - ey * (p.x - a.x) < 0)
            inside = false;
    }
    return inside ? nearest : -nearest;
}

// The main camera as logged: its world-to-clip matrix (row by row) and pixel rect.
struct View
{
    std::array<double, 16> m{};
    double x = 0, y = 0, width = 0, height = 0;
    int screenHeight = 0;

    // Screen position, rows from the top; w is the depth ahead of the eye.
    bool Project(const Vec3& p, Point& screen, double& w) const
    {
        const double cx = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
        const double cy = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
        w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
        if (!(w > 0.01))
            return false;
        screen.x = x + (cx / w + 1.0) * 0.5 * width;
        screen.y = screenHeight - (y + (cy / w + 1.0) * 0.5 * height);
        return true;
    }
};

// A box's part above the ground (its corners there and where its edges cross the plane)
// carried along the sun onto the ground, on the screen.
Polygon ShadowOnScreen(const std::vector<Vec3>& corners, const Vec3& sun, double ground, const View& view)
{
    std::vector<Vec3> above;
    for (std::size_t i = 0; i < corners.size(); ++i)
    {
        if (corners[i].y >= ground)
            above.push_back(corners[i]);
        for (std::size_t bit = 1; bit < 8; bit <<= 1)
        {
            const std::size_t j = i ^ bit;
            if (j < i || j >= corners.size() || (corners[i].y >= ground) == (corners[j].y >= ground))
                continue;
            const double t = (ground - corners[i].y) / (corners[j].y - corners[i].y);
            above.push_back(corners[i] + (corners[j] + corners[i] * -1.0) * t);
        }
    }
    Polygon screen;
    for (const Vec3& point : above)
    {
        const Vec3 onGround = point + sun * ((ground - point.y) / sun.y);
        Point projected;
        double w = 0;
        if (view.Project(onGround, projected, w))
            screen.push_back(projected);
    }
    return ConvexHull(screen);
}

Polygon BoxOnScreen(const std::vector<Vec3>& corners, const View& view)
{
    Polygon screen;
    for (const Vec3& corner : corners)
    {
        Point point;
        double w = 0;
        if (view.Project(corner, point, w))
            screen.push_back(point);
    }
    return ConvexHull(screen);
}

std::vector<Vec3> CornersOf(const Vec3& min, const Vec3& max)
{
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z});
    return corners;
}

TEST(DemoShadows, TheSunsShadowsAndTheDecalLieWhereTheLoggedSceneCastsThem)
{
    demo_runs::DemoRun run;
    ASSERT_NO_FATAL_FAILURE(demo_runs::ObtainDemoRun(demo_runs::DemoMode::kWindowed, run));
    const std::string& output = run.output;
    EXPECT_EQ(run.exitCode, 0) << output << run.errors;
    ASSERT_NE(output.find("Surveyor: captured Survey.png at frame 150"), std::string::npos) << output;
    PngPicture picture;
    ASSERT_TRUE(ReadPngPicture(run.writtenFiles + "/Survey.png", picture)) << output;
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);

    // "<x y z> strength <s> colour <r g b>"
    const auto sunWords = Words(output, "Surveyor: sun ");
    ASSERT_EQ(sunWords.size(), 9u) << output;
    const Vec3 sun = VectorAt(sunWords, 0);
    const double strength = Number(sunWords, 4);
    const double sunColour[2] = {Number(sunWords, 6), Number(sunWords, 7)};
    // "<r g b> ground colour <r g b>"
    const auto ambientWords = Words(output, "Surveyor: ambient ");
    ASSERT_EQ(ambientWords.size(), 8u) << output;
    const double ambient[2] = {Number(ambientWords, 0), Number(ambientWords, 1)};
    const double groundColour[2] = {Number(ambientWords, 5), Number(ambientWords, 6)};
    const auto boxOf = [&](const std::string& name) {
        const auto words = Words(output, "Surveyor: box " + name + " ");
        std::vector<Vec3> corners;
        for (std::size_t i = 0; i + 2 < words.size(); i += 3)
            corners.push_back(VectorAt(words, i));
        return corners;
    };
    const std::vector<Vec3> tower = boxOf("tower");
    const std::vector<Vec3> crate = boxOf("crate");
    ASSERT_EQ(tower.size(), 8u) << output;
    ASSERT_EQ(crate.size(), 8u) << output;
    // "<top y> <min x> <max x> <min z> <max z>"
    const auto groundWords = Words(output, "Surveyor: ground ");
    ASSERT_EQ(groundWords.size(), 5u) << output;
    const double groundY = Number(groundWords, 0);
    // "<position> right <r> up <u> forward <f> size <s> aspect <a> near <n> far <f> tint <rgb>"
    const auto projectorWords = Words(output, "Surveyor: projector ");
    ASSERT_EQ(projectorWords.size(), 27u) << output;
    const Vec3 projector = VectorAt(projectorWords, 0);
    const Vec3 right = VectorAt(projectorWords, 4);
    const Vec3 up = VectorAt(projectorWords, 8);
    const Vec3 forward = VectorAt(projectorWords, 12);
    const double size = Number(projectorWords, 16);
    const double aspect = Number(projectorWords, 18);
    const double tint[2] = {Number(projectorWords, 24), Number(projectorWords, 25)};
    // "<x y width height> of <W H> clip <16 values>"
    const auto cameraWords = Words(output, "Surveyor: camera ");
    ASSERT_EQ(cameraWords.size(), 24u) << output;
    View view;
    view.x = Number(cameraWords, 0);
    view.y = Number(cameraWords, 1);
    view.width = Number(cameraWords, 2);
    view.height = Number(cameraWords, 3);
    view.screenHeight = static_cast<int>(Number(cameraWords, 6));
    ASSERT_EQ(view.screenHeight, kHeight);
    for (int i = 0; i < 16; ++i)
        view.m[static_cast<std::size_t>(i)] = Number(cameraWords, 8 + static_cast<std::size_t>(i));
    ASSERT_LT(sun.y, 0.0);

    // The decal: the projector's axis meets the ground at its centre.
    const Vec3 centre = projector + forward * ((groundY - projector.y) / forward.y);
    Polygon decal;
    for (const auto& [a, b] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
    {
        Point point;
        double w = 0;
        ASSERT_TRUE(view.Project(centre + right * (a * size * aspect) + up * (b * size), point, w));
        decal.push_back(point);
    }
    decal = ConvexHull(decal);

    const Polygon shadows[2] = {ShadowOnScreen(tower, sun, groundY, view), ShadowOnScreen(crate, sun, groundY, view)};
    std::vector<Polygon> occluders = {BoxOnScreen(tower, view), BoxOnScreen(crate, view)};
    std::vector<Polygon> otherShadows;
    for (const auto& words : PrefixedLines(output, "Surveyor: other "))
    {
        ASSERT_GE(words.size(), 6u);
        const std::vector<Vec3> corners = CornersOf(VectorAt(words, 0), VectorAt(words, 3));
        occluders.push_back(BoxOnScreen(corners, view));
        otherShadows.push_back(ShadowOnScreen(corners, sun, groundY, view));
    }

    const double lambert = std::max(0.0, -sun.y);
    // A cascade's fit spans at most its slice's diameter: the far face's diagonal or the
    // distance between opposite corners of the near and far faces.
    const auto sliceDiameter = [](double nearDepth, double farDepth) {
        const double tangent = std::tan(30.0 * 3.14159265358979 / 180.0);
        const double aspect = static_cast<double>(kWidth) / kHeight;
        const double nearH = nearDepth * tangent, nearW = nearH * aspect;
        const double farH = farDepth * tangent, farW = farH * aspect;
        const double across = 2.0 * std::hypot(farH, farW);
        const double depth = farDepth - nearDepth;
        return std::max(across, std::sqrt(depth * depth + (farH + nearH) * (farH + nearH) +
                                          (farW + nearW) * (farW + nearW)));
    };
    const double texel[2] = {sliceDiameter(kNear, kFirstSplit) / kTileTexels,
                             sliceDiameter(kFirstSplit, kShadowDistance) / kTileTexels};

    int counts[4] = {0, 0, 0, 0}; // lit, tower shadow, crate shadow, decal
    std::set<std::pair<int, int>> seen;
    const double minX = Number(groundWords, 1), maxX = Number(groundWords, 2);
    const double minZ = Number(groundWords, 3), maxZ = Number(groundWords, 4);
    for (double x = minX + 0.25; x <= maxX - 0.25; x += 0.04)
        for (double z = minZ + 0.25; z <= maxZ - 0.25; z += 0.04)
        {
            const Vec3 world{x, groundY, z};
            Point screen;
            double depth = 0;
            if (!view.Project(world, screen, depth) || depth > 0.8 * kShadowDistance)
                continue;
            const int column = static_cast<int>(std::floor(screen.x));
            const int row = static_cast<int>(std::floor(screen.y));
            if (column < 0 || column >= kWidth || row < 0 || row >= kHeight || !seen.insert({column, row}).second)
                continue;
            // The pixel's centre stands for the point: at most 0.71 pixels from it.
            const Point pixel{column + 0.5, row + 0.5};
            // The menu and the HUD over the top left, the texts along the top, the quad
            // painter's strip over the lowest fifth.
            if ((pixel.x < 0.39 * kWidth && pixel.y < 0.47 * kHeight) || pixel.y < 0.12 * kHeight ||
                pixel.y > 0.8 * kHeight - 2)
                continue;
            // Two shadow-map texels of this point's cascade on the screen.
            const double worldTexels = 2.0 * texel[depth <= kFirstSplit ? 0 : 1];
            double texelPixels = 0;
            for (const Vec3& step : {Vec3{worldTexels, 0, 0}, Vec3{0, 0, worldTexels}})
                for (const double sign : {-1.0, 1.0})
                {
                    Point moved;
                    double w = 0;
                    if (view.Project(world + step * sign, moved, w))
                        texelPixels = std::max(texelPixels, std::hypot(moved.x - screen.x, moved.y - screen.y));
                }
            const double shadowMargin = 2.0 + texelPixels + 4.0;
            const double edgeMargin = 2.0;
            // The blur also mixes in the shadow terms of whatever stands beside the ground.
            bool clear = true;
            for (const Polygon& occluder : occluders)
                clear = clear && SignedDistance(occluder, pixel) < -(edgeMargin + 4.0);
            for (const Polygon& shadow : otherShadows)
                clear = clear && SignedDistance(shadow, pixel) < -shadowMargin;
            if (!clear)
                continue;
            int shadowedBy = -1;
            bool uncertain = false;
            for (int i = 0; i < 2; ++i)
            {
                const double distance = SignedDistance(shadows[i], pixel);
                if (distance > shadowMargin)
                    shadowedBy = i;
                else if (distance > -shadowMargin)
                    uncertain = true;
            }
            const double decalDistance = SignedDistance(decal, pixel);
            if (uncertain || std::fabs(decalDistance) < edgeMargin)
                continue;
            const bool inDecal = decalDistance > 0;
            ++counts[inDecal ? 3 : shadowedBy + 1];
            std::array<double, 3> expected = {};
            for (int channel = 0; channel < 2; ++channel)
            {
                const double base = groundColour[channel] * ambient[channel] * 0.5;
                const double light = groundColour[channel] * sunColour[channel] * lambert;
                expected[channel] = base + (shadowedBy >= 0 ? 1.0 - strength : 1.0) * light;
                if (inDecal)
                    expected[channel] += tint[channel];
            }
            logged_game::ExpectPixelChannels(
                picture, column, row, expected, 2, kTolerance,
                std::string("the ground") + (inDecal ? " in the decal" : "") +
                    (shadowedBy == 0 ? " in the tower's shadow" : shadowedBy == 1 ? " in the crate's shadow" : ""));
        }
    // Enough of each region reaches the check (about half of what the survey's view shows).
    EXPECT_GE(counts[0], 5000) << "lit ground";
    EXPECT_GE(counts[1], 150) << "the tower's shadow";
    EXPECT_GE(counts[2], 120) << "the crate's shadow";
    EXPECT_GE(counts[3], 250) << "the decal";
}
} // namespace demo_shadows
} // namespace
