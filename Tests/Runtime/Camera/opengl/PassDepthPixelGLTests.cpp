// The passes of one object meet at the same depth on each device (OpenGL on Mesa's software
// rasterizer, Direct3D 9 on the reference rasteriser).
// The built-in diffuse shader draws a lit object in two passes: a fixed-function base pass
// that writes depth, then, for each pixel light, a vertex-program pass added on top with
// "ZTest LEqual" and no depth write. Where the second pass put a fragment at another depth
// than the first, it would lose the depth test and the pixel would keep the base colour.
//
// A tessellated sphere under a directional light is drawn at several distances into the
// window and into render textures with 16- and 24-bit depth. Every pixel wholly inside the
// sphere's silhouette must show 0.5 * ambient (the base pass) plus the light pass's term,
// which the pass works out at the vertices, colour * max(0, n . l), and the rasterizer
// interpolates across each triangle. A pixel's expected value comes from casting the ray
// through its centre onto the sphere's triangles: the weights of the hit interpolate the
// vertex terms as perspective-correct interpolation does. Colours within 2/255.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"
#include "Tests/Runtime/Camera/opengl/PixelTestLight.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

// A sphere of unit radius around the origin: rings from pole to pole, each vertex's
// normal its position, every triangle wound so that it faces outwards.
struct SphereMesh
{
    std::vector<Vector3f> vertices;
    std::vector<int> triangles;
};

SphereMesh MakeUnitSphere(int rings, int segments)
{
    SphereMesh sphere;
    for (int ring = 0; ring <= rings; ++ring)
    {
        const float theta = kPi * static_cast<float>(ring) / static_cast<float>(rings);
        for (int segment = 0; segment <= segments; ++segment)
        {
            const float phi = 2.0f * kPi * static_cast<float>(segment) / static_cast<float>(segments);
            sphere.vertices.push_back(
                {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    }
    const auto add = [&](int a, int b, int c) {
        const Vector3f& p = sphere.vertices[a];
        const Vector3f face = CrossProduct(sphere.vertices[b] - p, sphere.vertices[c] - p);
        // The rings at the poles give triangles without area: they cover no pixel.
        if (Dot(face, face) < 1e-12f)
            return;
        // A triangle faces the camera when, seen from it, its corners run clockwise: the
        // cross product of its edges then points along the outward normal.
        if (Dot(face, p) > 0)
            sphere.triangles.insert(sphere.triangles.end(), {a, b, c});
        else
            sphere.triangles.insert(sphere.triangles.end(), {a, c, b});
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment)
        {
            const int corner = ring * (segments + 1) + segment;
            const int below = corner + segments + 1;
            add(corner, below, below + 1);
            add(corner, below + 1, corner + 1);
        }
    return sphere;
}

// The sphere placed in the world (turned, scaled to its radius, moved to its centre), with
// what the ray casts need of each triangle: its corners and the direction of its middle
// from the centre.
struct PlacedSphere
{
    PlacedSphere(const SphereMesh& mesh, const Vector3f& centre, const Quaternionf& turn, float radius)
        : centre(centre), radius(radius)
    {
        for (const Vector3f& vertex : mesh.vertices)
        {
            normals.push_back(RotateVectorByQuat(turn, vertex));
            corners.push_back(centre + normals.back() * radius);
        }
        for (std::size_t t = 0; t < mesh.triangles.size(); t += 3)
        {
            const Vector3f middle = normals[mesh.triangles[t]] + normals[mesh.triangles[t + 1]] +
                                    normals[mesh.triangles[t + 2]];
            middles.push_back(middle * (1.0f / std::sqrt(Dot(middle, middle))));
        }
    }

    Vector3f centre;
    float radius;
    std::vector<Vector3f> normals, corners, middles;
};

// Where a ray first meets one of the sphere's triangles: the triangle and the weights of
// its three corners at the hit.
struct RayHit
{
    int triangle;
    float weights[3];
};

// The nearest hit; with `anyHit`, for a caller that only asks whether the ray meets the
// sphere, the first one found.
std::optional<RayHit> CastRay(const SphereMesh& mesh, const PlacedSphere& sphere, const Vector3f& origin,
                              const Vector3f& direction, bool anyHit = false)
{
    // The triangles lie inside the round sphere through their corners: a ray that misses it
    // misses them, and one that meets it can only meet the triangles around that point.
    const Vector3f toCentre = sphere.centre - origin;
    const float along = Dot(toCentre, direction) / Dot(direction, direction);
    const Vector3f closest = origin + direction * along - sphere.centre;
    const float squaredRadius = sphere.radius * sphere.radius;
    if (Dot(closest, closest) > squaredRadius)
        return std::nullopt;
    const float back = std::sqrt((squaredRadius - Dot(closest, closest)) / Dot(direction, direction));
    const Vector3f round = (closest - direction * back) * (1.0f / sphere.radius);
    std::optional<RayHit> nearest;
    float nearestDistance = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); t += 3)
    {
        if (Dot(sphere.middles[t / 3], round) < 0.75f)
            continue;
        const Vector3f& a = sphere.corners[mesh.triangles[t]];
        const Vector3f& b = sphere.corners[mesh.triangles[t + 1]];
        const Vector3f& c = sphere.corners[mesh.triangles[t + 2]];
        // Möller and Trumbore: origin + distance * direction = a + u (b - a) + v (c - a).
        const Vector3f edge1 = b - a, edge2 = c - a;
        const Vector3f p = CrossProduct(direction, edge2);
        const float determinant = Dot(edge1, p);
        if (std::fabs(determinant) < 1e-12f)
            continue;
        const Vector3f s = origin - a;
        const float u = Dot(s, p) / determinant;
        if (u < 0 || u > 1)
            continue;
        const Vector3f q = CrossProduct(s, edge1);
        const float v = Dot(direction, q) / determinant;
        if (v < 0 || u + v > 1)
            continue;
        const float distance = Dot(edge2, q) / determinant;
        if (distance <= 0 || (nearest && distance >= nearestDistance))
            continue;
        nearestDistance = distance;
        nearest = RayHit{static_cast<int>(t), {1 - u - v, u, v}};
        if (anyHit)
            break;
    }
    return nearest;
}

class PassDepthPixelTest : public OnPixelDevices<CameraPixelScene>
{
protected:
    void SetUp() override
    {
        CameraPixelScene::SetUp();
        m_Sphere = MakeUnitSphere(16, 32);
        TestBoxRenderer::onRender = [this](TestBoxRenderer&, int) {
            GfxDevice& device = GetGfxDevice();
            device.ImmediateBegin(kPrimitiveTriangles);
            for (int index : m_Sphere.triangles)
            {
                const Vector3f& n = m_Sphere.vertices[index];
                device.ImmediateNormal(n.x, n.y, n.z);
                device.ImmediateTexCoordAll(0.5f, 0.5f, 0);
                device.ImmediateVertex(n.x * m_Radius, n.y * m_Radius, n.z * m_Radius);
            }
            device.ImmediateEnd();
        };
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        CameraPixelScene::TearDown();
    }

    Material* BuiltinDiffuse()
    {
        // As the writer stores it, with its included programs, over a white texture of the
        // test's own.
        std::string text, error;
        EXPECT_TRUE(ReadShaderFileText(BUILTIN_DIFFUSE_SHADER, text, error)) << error;
        Material* material = MakeMaterial(text);
        material->SetTexture(FastPropertyName("_MainTex").GetIndex(),
                             MakeTexture(1, 1, [](int, int) { return ColorRGBAf{1, 1, 1, 1}; }));
        return material;
    }

    // The sphere of the current radius, drawn with the material.
    void MakeSphere(const Vector3f& centre, const Quaternionf& turn, Material* material)
    {
        TestBoxRenderer* box = MakeBox("sphere", centre);
        box->GetGameObject()->QueryComponent<Transform>()->SetRotation(turn);
        box->localBounds = AABB{Vector3f::zero, Vector3f{m_Radius, m_Radius, m_Radius}};
        box->SetMaterialCount(1);
        box->SetMaterial(0, PPtr<Material>(material));
    }

    // Compares every pixel of the kSize-square picture of a camera at the position, turned
    // (60 degrees, looking down its +z), that lies wholly inside the sphere's silhouette
    // with base + colour * the light term interpolated at the hit. Reports the number of
    // pixels that differ, the first few, and how many of them kept the base colour.
    testing::AssertionResult SphereCarriesTheLight(const Vector3f& eye, const Quaternionf& view,
                                                   const PlacedSphere& sphere, const Vector3f& toLight,
                                                   const ColorRGBAf& base, const ColorRGBAf& colour) const
    {
        const float tangent = std::tan(kPi / 6.0f);
        const auto ray = [&](float x, float y) {
            const float half = kSize * 0.5f;
            return RotateVectorByQuat(view, Vector3f{(x - half) / half * tangent, (y - half) / half * tangent, 1.0f});
        };
        std::vector<float> terms;
        for (const Vector3f& normal : sphere.normals)
            terms.push_back(std::max(0.0f, Dot(normal, toLight)));
        const RGB baseBytes = ToBytes(base.r, base.g, base.b);
        const TargetImage frame;
        int inside = 0, wrong = 0, unlit = 0;
        std::ostringstream first;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // The ray through the device's sample point of the pixel.
                const PixelCentrePoint sample = PixelCentreOf(x, y);
                const std::optional<RayHit> hit = CastRay(m_Sphere, sphere, eye, ray(sample.x, sample.y));
                // Pixels on the silhouette are left to the rasterizer's edge rules.
                bool wholly = hit.has_value();
                for (const float dx : {-0.45f, 0.45f})
                    for (const float dy : {-0.45f, 0.45f})
                        wholly = wholly &&
                                 CastRay(m_Sphere, sphere, eye, ray(sample.x + dx, sample.y + dy), true).has_value();
                if (!wholly)
                    continue;
                ++inside;
                float term = 0;
                for (int corner = 0; corner < 3; ++corner)
                    term += hit->weights[corner] * terms[m_Sphere.triangles[hit->triangle + corner]];
                const RGB expected = ToBytes(std::min(1.0f, base.r + term * colour.r),
                                             std::min(1.0f, base.g + term * colour.g),
                                             std::min(1.0f, base.b + term * colour.b));
                const RGB actual = frame.Pixel(x, y);
                const testing::AssertionResult near = Near(actual, expected);
                if (near)
                    continue;
                if (++wrong <= 3)
                    first << " at " << x << ", " << y << ": " << near.message() << ";";
                if (!Near(expected, baseBytes) && Near(actual, baseBytes))
                    ++unlit;
            }
        if (inside < 200)
            return testing::AssertionFailure() << "only " << inside << " pixels inside the sphere";
        if (wrong == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << wrong << " of " << inside << " pixels differ, " << unlit
                                           << " of them at the base colour;" << first.str();
    }

    SphereMesh m_Sphere;
    float m_Radius = 1.0f;
};

TEST_P(PassDepthPixelTest, TheBuiltinDiffuseLightPassLightsEveryPixelOfItsBasePass)
{
    const ColorRGBAf ambient{0.2f, 0.3f, 0.4f, 1};
    const ColorRGBAf colour{0.7f, 0.6f, 0.5f, 1};
    const ColorRGBAf base{0.5f * ambient.r, 0.5f * ambient.g, 0.5f * ambient.b, 1};
    m_Settings->SetAmbientLight(ambient);
    // The camera stands off the origin, turned about two axes, so that its matrices and the
    // object's hold no round numbers and the passes' transforms round as they would in a game.
    const Vector3f eye{3.7f, 2.3f, -4.1f};
    const Quaternionf view = QuaternionMultiply(AxisAngleToQuaternion({0, 1, 0}, 0.61f),
                                                AxisAngleToQuaternion({1, 0, 0}, 0.27f));
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    camera->GetGameObject()->QueryComponent<Transform>()->SetPosition(eye);
    camera->GetGameObject()->QueryComponent<Transform>()->SetRotation(view);
    // The light shines along the camera's view turned 25 degrees about its up axis: onto
    // the side of the sphere the camera sees.
    Light* light = AddTestLight(m_Objects, kLightDirectional, kLightRenderModeForcePixel);
    ASSERT_NE(light, nullptr);
    light->SetColor(colour);
    const Quaternionf shine = QuaternionMultiply(view, AxisAngleToQuaternion({0, 1, 0}, 0.44f));
    light->GetGameObject()->QueryComponent<Transform>()->SetRotation(shine);
    const Vector3f toLight = -RotateVectorByQuat(shine, Vector3f{0, 0, 1});
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f{0.3f, 0.8f, 0.52f} * (1.0f / std::sqrt(1.0004f)), 1.1f);
    Material* diffuse = BuiltinDiffuse();

    // The sphere keeps about the same size on screen: its radius grows with its distance.
    const float distances[] = {2.5f, 20.0f, 150.0f, 600.0f};
    // Targets: the window (its depth buffer has 24 bits), render textures of 16 and 24 bits.
    const struct
    {
        const char* name;
        int depthFormat;
    } targets[] = {{"window", -1}, {"16-bit render texture", 1}, {"24-bit render texture", 2}};
    for (const auto& target : targets)
    {
        RenderTexture* texture = nullptr;
        if (target.depthFormat >= 0)
        {
            texture = static_cast<RenderTexture*>(
                CreateObjectOfClass(RenderTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            m_Assets.push_back(texture->GetInstanceID());
            texture->SetWidth(kSize);
            texture->SetHeight(kSize);
            texture->SetDepthFormat(target.depthFormat);
            ASSERT_TRUE(texture->Create()) << target.name;
        }
        camera->SetTargetTexture(texture);
        for (float distance : distances)
        {
            m_Radius = 0.4f * distance;
            // Ahead of the camera and a little aside, so that the sphere is seen off its axis.
            const Vector3f centre = eye + RotateVectorByQuat(view, Vector3f{0.07f, -0.05f, 1.0f} * distance);
            MakeSphere(centre, turn, diffuse);
            UpdateChangedRenderers();
            const RenderManager::CameraList& cameras =
                texture != nullptr ? m_Manager->GetOffscreenCameras() : m_Manager->GetOnscreenCameras();
            ASSERT_EQ(cameras.size(), 1u) << target.name;
            RenderManagerCamera* rendered = ResolveRenderManagerCamera(cameras.front());
            ASSERT_NE(rendered, nullptr);
            rendered->Cull(false);
            rendered->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
            GetGfxDevice().FinishRendering();
            RenderTexture::SetActive(texture, -1, 0);
            EXPECT_TRUE(SphereCarriesTheLight(eye, view, PlacedSphere(m_Sphere, centre, turn, m_Radius), toLight,
                                              base, colour))
                << target.name << ", sphere at " << distance;
            RenderTexture::SetActive(nullptr, -1, 0);
            if (Object* sphere = FindLoadedObjectByInstanceID(m_Objects.back()))
                DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(sphere));
            m_Objects.pop_back();
        }
        camera->SetTargetTexture(nullptr);
    }
}
INSTANTIATE_PIXEL_DEVICE_SUITE(PassDepthPixelTest);
} // namespace
