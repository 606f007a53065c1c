// A skinned ribbon drawn by a camera on OpenGL (Mesa's software rasterizer): unlit white on
// black, the second bone turned 90 degrees about z. Every pixel whose centre lies more than
// a pixel inside one of the triangles that the blend formula and the camera's projection
// give is white; every pixel more than a pixel away from all of them is black (within
// 2/255).

#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"
#include "Tests/Runtime/Filters/Deformation/SkinnedRibbon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace skin_test;

namespace
{
constexpr double kEdgeMargin = 1.0;

struct Point
{
    double x, y;
};

double Cross(const Point& a, const Point& b, const Point& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

double SegmentDistance(const Point& a, const Point& b, const Point& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Signed: positive inside the triangle (the distance to its nearest edge line), negative
// outside (minus the distance to the triangle).
double SignedDistance(const std::array<Point, 3>& t, const Point& p)
{
    const double area = Cross(t[0], t[1], t[2]);
    if (std::fabs(area) < 1e-9)
        return -std::min({SegmentDistance(t[0], t[1], p), SegmentDistance(t[1], t[2], p), SegmentDistance(t[2], t[0], p)});
    double inside = 1e30;
    bool in = true;
    for (int e = 0; e < 3; ++e)
    {
        const Point& a = t[e];
        const Point& b = t[(e + 1) % 3];
        const double side = Cross(a, b, p) / std::hypot(b.x - a.x, b.y - a.y) * (area > 0 ? 1.0 : -1.0);
        in = in && side >= 0;
        inside = std::min(inside, side);
    }
    if (in)
        return inside;
    return -std::min({SegmentDistance(t[0], t[1], p), SegmentDistance(t[1], t[2], p), SegmentDistance(t[2], t[0], p)});
}

class SkinnedMeshPixelTest : public CameraPixelScene
{
protected:
    GameObject& MakeObject(const char* name, const Vector3f& position, const char* component = nullptr)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", component, nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        return gameObject;
    }
};
} // namespace

TEST_F(SkinnedMeshPixelTest, ARibbonBentAtItsJointCoversTheTrianglesOfTheBlendedPose)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* white = MakeMaterial("Shader \"Test/White\" { SubShader { Pass { Color (1, 1, 1, 1) Cull Off } } }");
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(mesh->GetInstanceID());
    FillRibbon(*mesh);
    Matrix4x4f rest[2];
    rest[0].SetIdentity();
    rest[1].SetTranslate(Vector3f{-1, 0, 0});
    mesh->SetBindPoses(rest, 2);

    // The renderer and its first bone at P, the second bone at the joint P + (1, 0, 0).
    const Vector3f origin(-1.0f, -0.6f, 3.0f);
    const double angle = 3.14159265358979 / 2;
    Transform& first = *MakeObject("bone0", origin).QueryComponent<Transform>();
    Transform& second = *MakeObject("bone1", origin + Vector3f{1, 0, 0}).QueryComponent<Transform>();
    second.SetRotation(AxisAngleToQuaternion(Vector3f{0, 0, 1}, static_cast<float>(angle)));
    GameObject& ribbon = MakeObject("ribbon", origin, "SkinnedMeshRenderer");
    auto& renderer = *ribbon.QueryComponent<SkinnedMeshRenderer>();
    renderer.SetQuality(2);
    renderer.SetBones({PPtr<Transform>(&first), PPtr<Transform>(&second)});
    renderer.SetMesh(mesh);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, PPtr<Material>(white));

    RenderFrame();

    // Field of view 60, square window: (x, y, z) lands at 32 + 32·(x/z)/tan 30°.
    const double scale = 32.0 / std::tan(3.14159265358979 / 6.0);
    std::vector<std::array<Point, 3>> triangles;
    auto project = [&](int vertex) {
        const Vector3f local = RibbonSkinnedPosition(vertex, angle);
        const double x = local.x + origin.x, y = local.y + origin.y, z = local.z + origin.z;
        return Point{32.0 + scale * x / z, 32.0 + scale * y / z};
    };
    for (int s = 0; s < kRibbonSegments; ++s)
    {
        const int a = 2 * s, b = a + 1, c = a + 2, d = a + 3;
        triangles.push_back({project(a), project(b), project(c)});
        triangles.push_back({project(c), project(b), project(d)});
    }
    int whites = 0, blacks = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const Point centre{x + 0.5, y + 0.5};
            double best = -1e30;
            for (const auto& triangle : triangles)
                best = std::max(best, SignedDistance(triangle, centre));
            if (best > -kEdgeMargin && best < kEdgeMargin)
                continue;
            const int expected = best >= kEdgeMargin ? 255 : 0;
            ASSERT_TRUE(Near(Pixel(x, y), RGB{expected, expected, expected}))
                << "pixel " << x << ", " << y << (expected ? " inside" : " outside") << " the skinned ribbon";
            (expected ? whites : blacks) += 1;
        }
    // The pose covers a good part of the window and leaves most of it black.
    EXPECT_GT(whites, 100);
    EXPECT_GT(blacks, 1500);
}
