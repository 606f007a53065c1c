// The demo's sun and lamp shadows and its decal in a real window on an X server (the
// demo's windowed run, DemoRunRecords.h), frame by frame at 50 frames a second through the
// demo's preference. At frame 150 (3 s: the fog is off, the sun orange, the lamp blue) the
// demo's surveyor looks straight down on the ground through a camera of its own, drawn over
// the others, with the particles, lines and halos left out for the frame, and logs the
// sun, the lamp, the tower's, the crate's and the cube's boxes, the ground's top face, the
// projector, that camera's world-to-clip matrix and the bounds of every other renderer,
// and captures the frame ("Survey.png"); at frames 151 and 152 it does the same from over
// the cube's and the tower's shadows from the lamp ("LampSurvey1.png", "LampSurvey2.png").
// From those values alone the test computes, on the ground plane y = g:
// - each box's shadow from the sun: the convex hull of the box's part above the plane (its
//   corners there and its edges' crossings of the plane) carried along the sun's direction
//   L onto the plane, P + L (g - P.y) / L.y;
// - each box's shadow from the lamp at P: a ground point X is in it when the segment from
//   X to P passes through the box (exact for a box reaching above the lamp too, whose
//   shadow has no end);
// - the decal: the projector's rectangle ±size × aspect along its right axis by ±size
//   along its up axis, where its axis meets the plane;
// and carries them to the screen through the logged matrix (a plane's straight edges stay
// straight). On the red and green channels (the blue lamp adds to blue alone) the ground,
// white under the built-in diffuse shader, shows
//   lit:      C A / 2 + C S max(0, -L.y)          (the device's ambient is half the scene's)
//   shadowed: C A / 2 + (1 - strength) C S max(0, -L.y), strength 0.7 for the demo's sun
//   decal:    either of them + the splat's tint (its pass adds the tint inside the rectangle)
// within 3/255. On blue, within the lamp's range, the lamp's hard shadows of strength 1
// leave nothing of its light: in a box's shadow from the lamp blue is the same formula's
// within 3/255, and on the ground just outside such a shadow (within 0.75 of it) and near
// the lamp (within 6.5, where its attenuated light is above 10/255) blue is at least 8/255
// above it. Samples keep 2 pixels from the decal's outline; from a sun shadow's outline
// 2 pixels plus the screen size of two shadow-map texels (tiles of 512 texels for "Good"'s
// two medium-resolution cascades of an 800 x 600 view, each over at most its slice's
// diameter) plus 4 texels of the blurred screen-space shadow; from a lamp shadow's outline
// 2 pixels plus two texels of the lamp's cube map (faces of 256 texels) on the ground; and
// 2 + 4 pixels from anything standing on the ground, whose own shadow terms the blur mixes
// in. They avoid every other renderer's box on the screen (but for those wholly under the
// ground's top, which the ground hides), its box's shadow from the sun, and from the lamp
// unless it casts no shadows (the frosted glow under the lamp),
// the menu and HUD over the top left, the texts along the top, the strip the quad painter
// draws over the lowest fifth, and the last fifth of the shadow distance, where shadows
// fade.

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
// The lamp's cube shadow map: the next power of two of half the larger side of its range's
// box on the screen (the whole 800 x 600 view: 512), halved for medium resolution.
constexpr double kLampFaceTexels = 256.0;
// Ground "beside" a lamp shadow lies within this distance (world units) outside it and
// this close to the lamp, where the lamp lifts blue by at least kLampLitAbove / 255.
constexpr double kBesideShadow = 0.75;
constexpr double kBesideLampDistance = 6.5;
constexpr long kLampLitAbove = 8;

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

// What one survey logged, each line after its prefix.
struct Survey
{
    Vec3 sun;
    double sunStrength = 0;
    std::array<double, 3> sunColour{};
    Vec3 lamp;
    std::array<double, 3> lampColour{};
    double lampIntensity = 0, lampRange = 0;
    std::array<double, 3> ambient{}, groundColour{};
    // The tower's, the crate's and the cube's corners.
    std::array<std::vector<Vec3>, 3> boxes;
    double groundY = 0, minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    Vec3 projector, right, up, forward;
    double size = 0, aspect = 0;
    std::array<double, 3> tint{};
    View view;
    // Every other renderer's world bounds as corners, and whether it may cast shadows.
    struct Other
    {
        std::vector<Vec3> corners;
        bool casts = true;
    };
    std::vector<Other> others;
};
const char* const kBoxNames[3] = {"tower", "crate", "cube"};

void ReadSurvey(const std::string& output, const std::string& prefix, Survey& survey)
{
    // "<x y z> strength <s> colour <r g b>"
    const auto sunWords = Words(output, prefix + "sun ");
    ASSERT_EQ(sunWords.size(), 9u) << prefix << output;
    survey.sun = VectorAt(sunWords, 0);
    survey.sunStrength = Number(sunWords, 4);
    survey.sunColour = {Number(sunWords, 6), Number(sunWords, 7), Number(sunWords, 8)};
    // "<x y z> colour <r g b> intensity <i> range <r> shadows <type> strength <s>"
    const auto lampWords = Words(output, prefix + "lamp ");
    ASSERT_EQ(lampWords.size(), 15u) << prefix << output;
    survey.lamp = VectorAt(lampWords, 0);
    survey.lampColour = {Number(lampWords, 4), Number(lampWords, 5), Number(lampWords, 6)};
    survey.lampIntensity = Number(lampWords, 8);
    survey.lampRange = Number(lampWords, 10);
    // The demo's lamp casts hard shadows of full strength: inside them it adds nothing.
    EXPECT_EQ(lampWords[12], "1") << "the lamp's shadow type";
    EXPECT_EQ(Number(lampWords, 14), 1.0) << "the lamp's shadow strength";
    // "<r g b> ground colour <r g b>"
    const auto ambientWords = Words(output, prefix + "ambient ");
    ASSERT_EQ(ambientWords.size(), 8u) << prefix << output;
    survey.ambient = {Number(ambientWords, 0), Number(ambientWords, 1), Number(ambientWords, 2)};
    survey.groundColour = {Number(ambientWords, 5), Number(ambientWords, 6), Number(ambientWords, 7)};
    for (int i = 0; i < 3; ++i)
    {
        const auto words = Words(output, prefix + "box " + kBoxNames[i] + " ");
        ASSERT_EQ(words.size(), 24u) << prefix << kBoxNames[i] << output;
        for (std::size_t j = 0; j < words.size(); j += 3)
            survey.boxes[static_cast<std::size_t>(i)].push_back(VectorAt(words, j));
    }
    // "<top y> <min x> <max x> <min z> <max z>"
    const auto groundWords = Words(output, prefix + "ground ");
    ASSERT_EQ(groundWords.size(), 5u) << prefix << output;
    survey.groundY = Number(groundWords, 0);
    survey.minX = Number(groundWords, 1);
    survey.maxX = Number(groundWords, 2);
    survey.minZ = Number(groundWords, 3);
    survey.maxZ = Number(groundWords, 4);
    // "<position> right <r> up <u> forward <f> size <s> aspect <a> near <n> far <f> tint <rgb>"
    const auto projectorWords = Words(output, prefix + "projector ");
    ASSERT_EQ(projectorWords.size(), 27u) << prefix << output;
    survey.projector = VectorAt(projectorWords, 0);
    survey.right = VectorAt(projectorWords, 4);
    survey.up = VectorAt(projectorWords, 8);
    survey.forward = VectorAt(projectorWords, 12);
    survey.size = Number(projectorWords, 16);
    survey.aspect = Number(projectorWords, 18);
    survey.tint = {Number(projectorWords, 24), Number(projectorWords, 25), Number(projectorWords, 26)};
    // "<x y width height> of <W H> clip <16 values>"
    const auto cameraWords = Words(output, prefix + "camera ");
    ASSERT_EQ(cameraWords.size(), 24u) << prefix << output;
    View& view = survey.view;
    view.x = Number(cameraWords, 0);
    view.y = Number(cameraWords, 1);
    view.width = Number(cameraWords, 2);
    view.height = Number(cameraWords, 3);
    view.screenHeight = static_cast<int>(Number(cameraWords, 6));
    ASSERT_EQ(view.screenHeight, kHeight);
    for (int i = 0; i < 16; ++i)
        view.m[static_cast<std::size_t>(i)] = Number(cameraWords, 8 + static_cast<std::size_t>(i));
    // "<min> <max> casts <0 or 1> <name>"
    for (const auto& words : PrefixedLines(output, prefix + "other "))
    {
        ASSERT_GE(words.size(), 8u);
        ASSERT_EQ(words[6], "casts");
        survey.others.push_back({CornersOf(VectorAt(words, 0), VectorAt(words, 3)), words[7] == "1"});
    }
    ASSERT_LT(survey.sun.y, 0.0);
}

// Whether the segment from a to b passes through the box (corners as logged: bit 0 along
// its first axis, bit 1 its second, bit 2 its third) grown by `grow` on every side
// (shrunk for a negative value).
bool SegmentCrossesBox(const Vec3& a, const Vec3& b, const std::vector<Vec3>& corners, double grow)
{
    const auto dot = [](const Vec3& p, const Vec3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
    const Vec3 origin = corners[0];
    const Vec3 step = b + a * -1.0;
    double enter = 0.0, leave = 1.0;
    // A flat box (bounds of no thickness along an axis) keeps the world axis there.
    const Vec3 worldAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const Vec3 edge = corners[std::size_t{1} << i] + origin * -1.0;
        const double length = std::sqrt(dot(edge, edge));
        const Vec3 axis = length < 1e-9 ? worldAxes[i] : edge * (1.0 / length);
        const double from = dot(a + origin * -1.0, axis), along = dot(step, axis);
        const double low = -grow, high = length + grow;
        if (high < low)
            return false;
        if (std::fabs(along) < 1e-12)
        {
            if (from < low || from > high)
                return false;
            continue;
        }
        double t0 = (low - from) / along, t1 = (high - from) / along;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

// On the ground, the size of one texel of the lamp's cube shadow map: the smallest
// stretch of the ground's two axes onto the face's coordinates (the cube face that the
// direction from the lamp lands on, 2 / `faceTexels` wide a texel).
double LampTexelOnGround(const Vec3& lamp, const Vec3& point, double faceTexels)
{
    const Vec3 v = point + lamp * -1.0;
    const double components[3] = {v.x, v.y, v.z};
    std::size_t major = 0;
    for (std::size_t i = 1; i < 3; ++i)
        if (std::fabs(components[i]) > std::fabs(components[major]))
            major = i;
    const auto face = [&](const Vec3& p) {
        const Vec3 w = p + lamp * -1.0;
        const double c[3] = {w.x, w.y, w.z};
        const double m = std::fabs(c[major]);
        return Point{c[(major + 1) % 3] / m, c[(major + 2) % 3] / m};
    };
    constexpr double h = 1e-4;
    const Point at = face(point), alongX = face(point + Vec3{h, 0, 0}), alongZ = face(point + Vec3{0, 0, h});
    const double a = (alongX.x - at.x) / h, c = (alongX.y - at.y) / h;
    const double b = (alongZ.x - at.x) / h, d = (alongZ.y - at.y) / h;
    // The smaller singular value of [[a, b], [c, d]].
    const double p = a * a + b * b + c * c + d * d, q = std::fabs(a * d - b * c);
    const double smallest = std::sqrt(std::max(0.0, (p - std::sqrt(std::max(0.0, p * p - 4 * q * q))) / 2));
    return (2.0 / faceTexels) / std::max(smallest, 1e-9);
}

// What a survey's check counted.
struct Tally
{
    int lit = 0, decal = 0;
    std::array<int, 3> sunShadow{}; // the tower's, the crate's, the cube's
    std::array<int, 3> inLampShadow{}; // of each box
    int besideLampShadow = 0;
};

// `bottom`: the lowest row checked, a fraction of the height.
void CheckSurvey(const Survey& survey, const PngPicture& picture, double bottom, const std::string& what, Tally& tally)
{
    const View& view = survey.view;
    const double groundY = survey.groundY;
    // The decal: the projector's axis meets the ground at its centre.
    const Vec3 centre = survey.projector + survey.forward * ((groundY - survey.projector.y) / survey.forward.y);
    Polygon decal;
    for (const auto& [a, b] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
    {
        Point point;
        double w = 0;
        if (view.Project(centre + survey.right * (a * survey.size * survey.aspect) + survey.up * (b * survey.size), point, w))
            decal.push_back(point);
    }
    decal = ConvexHull(decal);

    std::array<Polygon, 3> shadows;
    std::vector<Polygon> occluders;
    for (std::size_t i = 0; i < 3; ++i)
    {
        shadows[i] = ShadowOnScreen(survey.boxes[i], survey.sun, groundY, view);
        occluders.push_back(BoxOnScreen(survey.boxes[i], view));
    }
    std::vector<Polygon> otherShadows;
    for (const Survey::Other& other : survey.others)
    {
        const std::vector<Vec3>& corners = other.corners;
        // A renderer wholly under the ground's top is hidden by the ground and casts
        // nothing onto it.
        if (std::max_element(corners.begin(), corners.end(), [](const Vec3& a, const Vec3& b) {
                return a.y < b.y;
            })->y <= groundY)
            continue;
        occluders.push_back(BoxOnScreen(corners, view));
        otherShadows.push_back(ShadowOnScreen(corners, survey.sun, groundY, view));
    }

    const double lambert = std::max(0.0, -survey.sun.y);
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

    std::set<std::pair<int, int>> seen;
    for (double x = survey.minX + 0.25; x <= survey.maxX - 0.25; x += 0.04)
        for (double z = survey.minZ + 0.25; z <= survey.maxZ - 0.25; z += 0.04)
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
                pixel.y > bottom * kHeight - 2)
                continue;
            // Two shadow-map texels of this point's cascade on the screen, and the
            // ground's scale on the screen here (pixels a world unit, the smaller way).
            const double worldTexels = 2.0 * texel[depth <= kFirstSplit ? 0 : 1];
            double texelPixels = 0, pixelsPerUnit = 1e9;
            for (const Vec3& step : {Vec3{1, 0, 0}, Vec3{0, 0, 1}})
                for (const double sign : {-1.0, 1.0})
                {
                    Point moved;
                    double w = 0;
                    if (view.Project(world + step * (sign * worldTexels), moved, w))
                        texelPixels = std::max(texelPixels, std::hypot(moved.x - screen.x, moved.y - screen.y));
                    if (view.Project(world + step * (sign * 0.1), moved, w))
                        pixelsPerUnit = std::min(pixelsPerUnit, std::hypot(moved.x - screen.x, moved.y - screen.y) / 0.1);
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
            for (int i = 0; i < 3; ++i)
            {
                const double distance = SignedDistance(shadows[static_cast<std::size_t>(i)], pixel);
                if (distance > shadowMargin)
                    shadowedBy = i;
                else if (distance > -shadowMargin)
                    uncertain = true;
            }
            const double decalDistance = SignedDistance(decal, pixel);
            if (uncertain || std::fabs(decalDistance) < edgeMargin)
                continue;
            const bool inDecal = decalDistance > 0;
            if (inDecal)
                ++tally.decal;
            else if (shadowedBy >= 0)
                ++tally.sunShadow[static_cast<std::size_t>(shadowedBy)];
            else
                ++tally.lit;
            // The ground without the lamp.
            std::array<double, 3> expected = {};
            for (std::size_t channel = 0; channel < 3; ++channel)
            {
                const double base = survey.groundColour[channel] * survey.ambient[channel] * 0.5;
                const double light = survey.groundColour[channel] * survey.sunColour[channel] * lambert;
                expected[channel] = base + (shadowedBy >= 0 ? 1.0 - survey.sunStrength : 1.0) * light;
                if (inDecal)
                    expected[channel] += survey.tint[channel];
            }
            const std::string where = what + ": the ground" + (inDecal ? " in the decal" : "") +
                                      (shadowedBy >= 0 ? std::string(" in the ") + kBoxNames[shadowedBy] + "'s shadow" : "");
            // The lamp, blue, adds to blue alone.
            logged_game::ExpectPixelChannels(picture, column, row, expected, 2, kTolerance, where);

            // The lamp's shadows: the point is in a box's shadow when its segment to the
            // lamp passes through the box. A margin of 2 pixels and two texels of the
            // lamp's shadow map keeps off the outlines: the segment of every ground point
            // that near this one passes through the box shrunk by that much, or misses it
            // grown by that much, as this one's does. The shadows of the other renderers
            // that cast (by their bounds) are left out.
            const double toLamp = std::sqrt((world.x - survey.lamp.x) * (world.x - survey.lamp.x) +
                                            (world.y - survey.lamp.y) * (world.y - survey.lamp.y) +
                                            (world.z - survey.lamp.z) * (world.z - survey.lamp.z));
            if (!(toLamp < survey.lampRange) || !(world.y < survey.lamp.y))
                continue;
            const double margin = edgeMargin / pixelsPerUnit + 2.0 * LampTexelOnGround(survey.lamp, world, kLampFaceTexels);
            bool lampClear = true;
            for (const auto& [corners, casts] : survey.others)
                lampClear = lampClear && !(casts && SegmentCrossesBox(world, survey.lamp, corners, margin));
            if (!lampClear)
                continue;
            int inLampShadowOf = -1;
            bool nearOutline = false, besideShadow = false;
            for (int i = 0; i < 3; ++i)
            {
                const std::vector<Vec3>& box = survey.boxes[static_cast<std::size_t>(i)];
                if (SegmentCrossesBox(world, survey.lamp, box, -margin))
                    inLampShadowOf = i;
                else if (SegmentCrossesBox(world, survey.lamp, box, margin))
                    nearOutline = true;
                else if (SegmentCrossesBox(world, survey.lamp, box, margin + kBesideShadow))
                    besideShadow = true;
            }
            if (nearOutline)
                continue;
            const png_byte* rgb = picture.At(column, row);
            const long base = std::lround(std::clamp(expected[2], 0.0, 1.0) * 255.0);
            if (inLampShadowOf >= 0)
            {
                // Inside: the lamp adds nothing, the ground's blue is the sun's and the sky's.
                ++tally.inLampShadow[static_cast<std::size_t>(inLampShadowOf)];
                EXPECT_NEAR(static_cast<long>(rgb[2]), base, kTolerance)
                    << where << " in the " << kBoxNames[inLampShadowOf] << "'s shadow from the lamp, at pixel ("
                    << column << ", " << row << "), world (" << x << ", " << z << ")";
            }
            else if (besideShadow && toLamp < kBesideLampDistance)
            {
                // Just outside, near the lamp: its light is there, and so the shadow is its cut.
                ++tally.besideLampShadow;
                EXPECT_GE(static_cast<long>(rgb[2]), base + kLampLitAbove)
                    << where << " lit by the lamp beside its shadow, at pixel (" << column << ", " << row
                    << "), world (" << x << ", " << z << ")";
            }
        }
}

TEST(DemoShadows, TheSunsAndTheLampsShadowsAndTheDecalLieWhereTheLoggedSceneCastsThem)
{
    demo_runs::DemoRun run;
    ASSERT_NO_FATAL_FAILURE(demo_runs::ObtainDemoRun(demo_runs::DemoMode::kWindowed, run));
    const std::string& output = run.output;
    EXPECT_EQ(run.exitCode, 0) << output << run.errors;
    const char* const names[3] = {"Survey", "LampSurvey1", "LampSurvey2"};
    std::array<Tally, 3> tallies;
    for (std::size_t i = 0; i < 3; ++i)
    {
        const std::string name = names[i];
        SCOPED_TRACE(name);
        ASSERT_NE(output.find("Surveyor: captured " + name + ".png at frame " + std::to_string(150 + i)),
                  std::string::npos)
            << output;
        PngPicture picture;
        ASSERT_TRUE(ReadPngPicture(run.writtenFiles + "/" + name + ".png", picture)) << output;
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        Survey survey;
        ASSERT_NO_FATAL_FAILURE(ReadSurvey(output, i == 0 ? std::string("Surveyor: ") : "Surveyor: " + name + ": ", survey));
        // Blue at this time: the lamp's light reaches blue alone.
        ASSERT_EQ(survey.lampColour[0], 0.0);
        ASSERT_EQ(survey.lampColour[1], 0.0);
        // From frame 152 flat orange shapes, none of the logged renderers, rise over the
        // strip's top edge: the lamp's surveys stop a twentieth higher.
        CheckSurvey(survey, picture, i == 0 ? 0.8 : 0.75, name, tallies[i]);
    }
    // Enough of each region reaches the check (about half of what the surveys' views show).
    const Tally& sun = tallies[0];
    EXPECT_GE(sun.lit, 5000) << "lit ground";
    EXPECT_GE(sun.sunShadow[0], 150) << "the tower's shadow";
    EXPECT_GE(sun.sunShadow[1], 120) << "the crate's shadow";
    EXPECT_GE(sun.decal, 250) << "the decal";
    EXPECT_GE(tallies[1].lit, 5000) << "lit ground near the lamp";
    EXPECT_GE(tallies[1].inLampShadow[2], 15) << "the cube's shadow from the lamp";
    EXPECT_GE(tallies[1].besideLampShadow, 900) << "the ground beside the cube's shadow from the lamp";
    EXPECT_GE(tallies[2].inLampShadow[0], 180) << "the tower's shadow from the lamp";
    EXPECT_GE(tallies[2].besideLampShadow, 1000) << "the ground beside the tower's shadow from the lamp";
}
} // namespace demo_shadows
} // namespace
