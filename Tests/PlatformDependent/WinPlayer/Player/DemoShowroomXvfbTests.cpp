// The demo in a real window on an X server (its windowed run, DemoRunRecords.h): its
// showroom's screenshot, taken once the cinematographer has switched the lights (fog off,
// the sun turned orange), shows each of the five crates of built-in shaders in the colour
// its family's formula gives at the centre of the face that looks at the main camera. Every value comes from the
// demo's scene description: the camera, the sun, the ambient light, the materials, the
// crates' places and the backdrop behind the transparent crate.
//
// What the frame holds at a point of a crate's front face (normal (0, 0, -1)), with C the
// material's colour, A the ambient light, S the sun's colour, l towards the sun, v towards
// the eye, h the half-way vector, all textures white unless named:
//   the base pass       C * A / 2 (the device's ambient is half the scene's)
//   the sun, per pixel  C * S * max(0, n . l)
//   bumped specular     + _SpecColor * S * max(0, n . h)^(_Shininess * 128) where n . l > 0
//   reflective          + the cube map's face for v reflected about n * _ReflectColor
//   self-illuminated    + the alpha of _Illum, added to the ambient before the texture
//   transparent         base and sun weighed by C.a over the backdrop's unlit colour
//   cut-out             as diffuse (its texture's alpha passes the cut-off)
// The point lamp does not reach the row (its range ends short of the crates' boxes) and
// lights nothing facing away from it. Tolerance: 3/255 per channel, the normal map's
// default texel (127, 127, 255) tilting the bumped crate's normal by a third of a degree.

#include "Tests/PlatformDependent/WinPlayer/Player/DemoRunRecords.h"
#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>

namespace
{
// Named as well, as the test files of this folder are compiled together.
namespace demo_showroom
{

struct Vec
{
    double x = 0, y = 0, z = 0;
};

Vec operator+(const Vec& a, const Vec& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(const Vec& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Unit(const Vec& v)
{
    return v * (1.0 / std::sqrt(Dot(v, v)));
}

// A rotation (x, y, z, w) applied to a vector.
Vec Rotate(const std::array<double, 4>& q, const Vec& v)
{
    const Vec u{q[0], q[1], q[2]};
    const double w = q[3];
    const Vec cross{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const Vec cross2{u.y * cross.z - u.z * cross.y, u.z * cross.x - u.x * cross.z, u.x * cross.y - u.y * cross.x};
    return v + cross * (2.0 * w) + cross2 * 2.0;
}

// A colour's red, green, blue (and alpha where it matters).
struct Rgb
{
    double r = 0, g = 0, b = 0, a = 1;
};

Rgb operator+(const Rgb& x, const Rgb& y)
{
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a};
}
Rgb operator*(const Rgb& x, const Rgb& y)
{
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a};
}
Rgb operator*(const Rgb& x, double s)
{
    return {x.r * s, x.g * s, x.b * s, x.a};
}

// The demo's scene description, looked up by path ID.
class DemoScene
{
public:
    explicit DemoScene(const std::string& path)
    {
        std::ifstream file(path);
        const Json description = Json::parse(file, nullptr, false);
        if (description.is_discarded())
            return;
        for (const Json& object : description["files"]["mainData"]["objects"])
            m_Objects[object["pathID"].get<long long>()] = object;
    }

    bool Loaded() const { return !m_Objects.empty(); }
    const Json& Values(long long pathID) const { return m_Objects.at(pathID)["values"]; }

    // The first component of a class on a game object.
    const Json& Component(long long gameObject, const std::string& className) const
    {
        for (const Json& entry : Values(gameObject)["m_Component"]["Array"])
        {
            const Json& component = m_Objects.at(entry["second"]["m_PathID"].get<long long>());
            if (component["class"] == className)
                return component["values"];
        }
        static const Json none;
        return none;
    }

    // A material's colour property, or the fallback when the material does not set it.
    Rgb MaterialColor(long long material, const std::string& name, const Rgb& fallback) const
    {
        const Json& properties = Values(material)["m_SavedProperties"];
        if (properties.contains("m_Colors"))
            for (const Json& entry : properties["m_Colors"]["Array"])
                if (entry["first"]["name"] == name)
                    return ColorOf(entry["second"]);
        return fallback;
    }

    // The texture a material binds to a property (its path ID), 0 when none.
    long long MaterialTexture(long long material, const std::string& name) const
    {
        const Json& properties = Values(material)["m_SavedProperties"];
        if (properties.contains("m_TexEnvs"))
            for (const Json& entry : properties["m_TexEnvs"]["Array"])
                if (entry["first"]["name"] == name)
                    return entry["second"]["m_Texture"]["m_PathID"].get<long long>();
        return 0;
    }

    // A solid texture's colour, or a cube map's face (0 to 5: +x, -x, +y, -y, +z, -z).
    Rgb SolidTexel(long long texture) const
    {
        return BytesOf(m_Objects.at(texture)["image"]["solid"]["color"]);
    }
    Rgb CubeFace(long long cubemap, int face) const
    {
        return BytesOf(m_Objects.at(cubemap)["faces"]["colors"][static_cast<size_t>(face)]);
    }

    static Rgb ColorOf(const Json& color)
    {
        return {color["r"].get<double>(), color["g"].get<double>(), color["b"].get<double>(),
                color["a"].get<double>()};
    }
    static Vec VectorOf(const Json& vector, const Vec& fallback = {})
    {
        if (vector.is_null())
            return fallback;
        return {vector["x"].get<double>(), vector["y"].get<double>(), vector["z"].get<double>()};
    }
    static std::array<double, 4> RotationOf(const Json& rotation)
    {
        if (rotation.is_null())
            return {0, 0, 0, 1};
        return {rotation["x"].get<double>(), rotation["y"].get<double>(), rotation["z"].get<double>(),
                rotation["w"].get<double>()};
    }

private:
    static Rgb BytesOf(const Json& bytes)
    {
        return {bytes[0].get<double>() / 255, bytes[1].get<double>() / 255, bytes[2].get<double>() / 255,
                bytes[3].get<double>() / 255};
    }

    std::map<long long, Json> m_Objects;
};

// Game objects and materials of the scene description.
constexpr long long kMainCamera = 5600, kSun = 5620, kRenderSettings = 24, kBackdropMaterial = 6405;
constexpr long long kBumpedSpecular = 6400, kReflective = 6401, kTransparent = 6402, kCutout = 6403,
                    kSelfIllumin = 6404;
// The cinematographer's sun after the switch (Demo/Scripts/Cinematographer.cs).
const Rgb kSwitchedSun{1, 0.5, 0.25};
// "Bumped Specular"'s default shininess.
constexpr double kDefaultShininess = 0.078125;

enum class Family
{
    BumpedSpecular,
    Reflective,
    Transparent,
    Cutout,
    SelfIllumin
};

struct Crate
{
    const char* name;
    long long gameObject;
    long long material;
    Family family;
};

const Crate kCrates[] = {
    {"Crate Bumped Specular", 6420, kBumpedSpecular, Family::BumpedSpecular},
    {"Crate Reflective", 6424, kReflective, Family::Reflective},
    {"Crate Transparent", 6428, kTransparent, Family::Transparent},
    {"Crate Cut-out", 6432, kCutout, Family::Cutout},
    {"Crate Self-Illumin", 6436, kSelfIllumin, Family::SelfIllumin},
};

// The cube map's face for a direction: the axis of its largest component.
int CubeFaceOf(const Vec& direction)
{
    const double c[3] = {direction.x, direction.y, direction.z};
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[axis]))
            axis = i;
    return 2 * axis + (c[axis] < 0 ? 1 : 0);
}

double Clamp(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

TEST(DemoShowroom, EachCrateShowsItsBuiltinShadersColourInARealWindow)
{
    const DemoScene scene(std::string(CMAKE_SOURCE_FOLDER) + "/Demo/DemoScene.json");
    ASSERT_TRUE(scene.Loaded());

    // The demo ends itself; its shutdown waits for the screenshots' writer.
    demo_runs::DemoRun run;
    ASSERT_NO_FATAL_FAILURE(demo_runs::ObtainDemoRun(demo_runs::DemoMode::kWindowed, run));
    const std::string& output = run.output;
    EXPECT_EQ(run.exitCode, 0) << output << run.errors;
    ASSERT_NE(output.find("Showroom: screenshot Showroom.png requested"), std::string::npos) << output;
    PngPicture picture;
    ASSERT_TRUE(ReadPngPicture(run.writtenFiles + "/Showroom.png", picture)) << output;

    // The main camera: vertical field of view over the picture's height, looking along its
    // local +z.
    const Json& cameraTransform = scene.Component(kMainCamera, "Transform");
    const Vec eye = DemoScene::VectorOf(cameraTransform["m_LocalPosition"]);
    std::array<double, 4> toCamera = DemoScene::RotationOf(cameraTransform["m_LocalRotation"]);
    toCamera = {-toCamera[0], -toCamera[1], -toCamera[2], toCamera[3]};
    const double fieldOfView = scene.Component(kMainCamera, "Camera")["field of view"].get<double>();
    const double focal = picture.height * 0.5 / std::tan(fieldOfView * 0.5 * 3.14159265358979 / 180.0);

    const Rgb ambient = DemoScene::ColorOf(scene.Values(kRenderSettings)["m_AmbientLight"]);
    const Vec toSun =
        Rotate(DemoScene::RotationOf(scene.Component(kSun, "Transform")["m_LocalRotation"]), Vec{0, 0, 1}) * -1.0;
    const Rgb sun = kSwitchedSun;
    const Vec normal{0, 0, -1};
    const Rgb white{1, 1, 1, 1};

    for (const Crate& crate : kCrates)
    {
        SCOPED_TRACE(crate.name);
        const Json& transform = scene.Component(crate.gameObject, "Transform");
        const Vec centre = DemoScene::VectorOf(transform["m_LocalPosition"]);
        const Vec scale = DemoScene::VectorOf(transform["m_LocalScale"], {1, 1, 1});
        // The crate mesh is a cube of side 2: the front face's centre.
        const Vec point = centre + normal * scale.z;
        const Vec view = Rotate(toCamera, point - eye);
        ASSERT_GT(view.z, 0.0);
        const int column = static_cast<int>(std::floor(picture.width * 0.5 + focal * view.x / view.z));
        const int row = static_cast<int>(std::floor(picture.height * 0.5 - focal * view.y / view.z));

        const Rgb colour = scene.MaterialColor(crate.material, "_Color", white);
        const double lambert = std::max(0.0, Dot(normal, toSun));
        const Rgb base = colour * ambient * 0.5;
        const Rgb lit = colour * sun * lambert;
        const Vec toEye = Unit(eye - point);
        Rgb expected;
        switch (crate.family)
        {
        case Family::BumpedSpecular: {
            const Rgb specColor = scene.MaterialColor(crate.material, "_SpecColor", {0.5, 0.5, 0.5, 1});
            const Vec half = Unit(toEye + toSun);
            const double term =
                lambert > 0 ? std::pow(std::max(0.0, Dot(normal, half)), kDefaultShininess * 128.0) : 0.0;
            expected = base + lit + specColor * sun * term;
            break;
        }
        case Family::Reflective: {
            const Vec incident = point - eye;
            const Vec reflected = incident - normal * (2.0 * Dot(normal, incident));
            const Rgb face = scene.CubeFace(scene.MaterialTexture(crate.material, "_Cube"), CubeFaceOf(reflected));
            const Rgb reflectColor = scene.MaterialColor(crate.material, "_ReflectColor", {1, 1, 1, 0.5});
            expected = base + lit + face * reflectColor;
            break;
        }
        case Family::Transparent: {
            const Rgb backdrop = scene.SolidTexel(scene.MaterialTexture(kBackdropMaterial, "_MainTex"));
            // The base pass blends by the surface's alpha over the backdrop, the sun's pass adds
            // its light weighed by the same alpha.
            Rgb over{Clamp(base.r), Clamp(base.g), Clamp(base.b)};
            over = over * colour.a + backdrop * (1 - colour.a);
            expected = over + lit * colour.a;
            break;
        }
        case Family::Cutout:
            expected = base + lit;
            break;
        case Family::SelfIllumin: {
            const double glow = scene.SolidTexel(scene.MaterialTexture(crate.material, "_Illum")).a;
            expected = base + Rgb{glow, glow, glow} + lit;
            break;
        }
        }
        logged_game::ExpectPixelChannels(picture, column, row, {expected.r, expected.g, expected.b}, 3, 3,
                                         crate.name);
    }
}
} // namespace demo_showroom
} // namespace
