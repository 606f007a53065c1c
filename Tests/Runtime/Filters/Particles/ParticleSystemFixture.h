#pragma once
// Particle systems on game objects: a time manager stepping 1/64 s per frame (exact in
// binary), the delayed-call manager, the four random streams back at 1, and the log's
// errors. Expected values come from the test's own generator below, drawn in the order
// the systems draw.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class Camera;
class Mesh;
class Renderer;
class RenderManager;

// The test's own copy of the engine's generator: state × 214013 + 2531011 modulo 2^32,
// bits 16 to 30 of the new state, over 32767.
struct TestLcg
{
    std::uint32_t state = 1;

    int Step()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    float Unit() { return static_cast<float>(Step()) / 32767.0f; }
    Vector3f OnSphere()
    {
        const float u = Unit();
        const float v = Unit();
        const float z = 1.0f - 2.0f * u;
        const float angle = (1.0f - v) * 6.2831855f;
        const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        return {std::cos(angle) * s, std::sin(angle) * s, z};
    }
    Vector3f InsideSphere()
    {
        const Vector3f p = OnSphere();
        return p * std::cbrt(Unit());
    }
    int IntRange(int a, int b) { return a == b ? a : a + Step() % (b - a); }
};

inline float TestLerp(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}

inline Vector3f Mul(const Vector3f& a, const Vector3f& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

#define EXPECT_VECTOR_NEAR(actual, expected, tolerance)                                                         \
    do                                                                                                           \
    {                                                                                                            \
        const Vector3f a_ = (actual), e_ = (expected);                                                           \
        EXPECT_NEAR(a_.x, e_.x, tolerance);                                                                      \
        EXPECT_NEAR(a_.y, e_.y, tolerance);                                                                      \
        EXPECT_NEAR(a_.z, e_.z, tolerance);                                                                      \
    } while (0)

// The stored fields of the Renderer part, as rows of a serialized-form table.
inline const char* const kRendererFormFields = R"(
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1
  bool m_CastShadows
  bool m_ReceiveShadows
  UInt8 m_LightmapIndex flags=1
  vector m_Materials flags=2
    PPtr<Material> data
  Vector4f m_LightmapTilingOffset flags=1
)";

class ParticleSystemTest : public ::testing::Test
{
public:
    static std::vector<std::string>& Errors();

protected:
    static constexpr int kFramesPerSecond = 64;
    static constexpr float kDeltaTime = 1.0f / kFramesPerSecond;

    void SetUp() override;
    void TearDown() override;

    // An active game object at the position with the components of the given classes.
    GameObject& MakeObject(const char* name, const Vector3f& position, std::initializer_list<int> classIDs);
    template <class T>
    T& Get(GameObject& gameObject)
    {
        return *gameObject.QueryComponent<T>();
    }
    // A mesh made by the test, destroyed with the fixture.
    Mesh& MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<Vector3f>& normals,
                   const std::vector<std::uint16_t>& indices, bool strip);
    // The time manager's step, then UpdateAllParticleSystems.
    void Frame();
    bool Alive(std::int32_t instanceID) const;

    std::vector<std::int32_t> m_Objects;
};

// The same with the null device, a render manager and a camera at the origin made current,
// and the drawn vertices read back from the device's dynamic buffer.
class ParticleDrawingTest : public ParticleSystemTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Draws the renderer and copies the released chunk's vertices, after checking the
    // chunk's layout; empty when nothing was drawn.
    template <class Vertex>
    std::vector<Vertex> DrawAndRead(Renderer& renderer, int channelMask, int primitive)
    {
        std::vector<Vertex> vertices(static_cast<std::size_t>(DrawChunk(renderer, channelMask, primitive, sizeof(Vertex))));
        if (!vertices.empty())
            std::memcpy(vertices.data(), m_Drawn, vertices.size() * sizeof(Vertex));
        return vertices;
    }
    Vector3f View(const Vector3f& p) const;

    RenderManager* m_Manager = nullptr;
    Camera* camera = nullptr;

private:
    // The vertex count; m_Drawn points at the chunk.
    int DrawChunk(Renderer& renderer, int channelMask, int primitive, std::size_t stride);
    const void* m_Drawn = nullptr;
};
