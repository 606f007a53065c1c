/*
 * Turns the particle arrays of the emitter on the same game object into view-space quads and draws
 * them in one batch. UpdateSceneRegistration makes the renderer renderable only while its emitter
 * has particles, and refreshes the bounds then. Render folds a local system's transform into the
 * view matrix, sorts the emitter's own arrays if the mode asks for it, then writes four vertices
 * per particle with a texture cell from m_UVFrames. That table is derived from m_UVAnimation and
 * not serialized, so waking and activating rebuild it. Bounds and drawing both use the transform
 * without scale, so the two must change together.
 */
#include "Runtime/Filters/Particles/ParticleRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(ParticleRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

namespace
{
// Position, normal, colour, texture coordinate 0.
constexpr int kParticleChannels = 0xF;

struct ParticleVertex
{
    // The fields follow the channel order of kParticleChannels and are written straight into the
    // vertex chunk: 12 + 12 + 4 + 8 = 36 bytes, with no room for padding.
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(ParticleVertex) == 36);

// Back to front: ascending depth; NaN depths go last so the order stays a strict one.
bool DepthBefore(float a, float b)
{
    // Tested first, so two NaN depths compare as equal, neither before the other.
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

// The largest size a particle keeps at view depth z.
struct SizeLimit
{
    // Render sets only one of the two: slope for a perspective camera, constant for an
    // orthographic one.
    float slope = 0.0f;
    float constant = 0.0f;
    float At(float z) const { return z * slope + constant; }
};

struct FrameTable
{
    // Borrowed from m_UVFrames for one Render call. A count of 0 selects the whole texture, total
    // is the number of cells shown over all cycles, and rate converts energy units to cells.
    const Rectf* frames = nullptr;
    std::uint32_t count = 0;
    std::uint32_t total = 0;
    float rate = 0.0f;
};

void SetQuadUVs(ParticleVertex* quad, const FrameTable& table, std::int32_t energy)
{
    if (table.count == 0)
    {
        quad[0].uv = {0.0f, 1.0f};
        quad[1].uv = {1.0f, 1.0f};
        quad[2].uv = {1.0f, 0.0f};
        quad[3].uv = {0.0f, 0.0f};
        return;
    }
    // Unsigned wrapping arithmetic: a cell past the table wraps back into it.
    const std::uint32_t played = static_cast<std::uint32_t>(SaturateToInt32(static_cast<float>(energy) * table.rate));
    // Energy counts down, so the index is taken back from the end to make the cells run forward.
    // With 4 cells and one cycle, total is 4: a played value of 3 gives cell 0, and 0 gives cell
    // 3.
    const std::uint32_t frame = (table.total - played - 1u) % table.count;
    const Rectf& r = table.frames[frame];
    // The upper corners take the larger v, matching the corner order the layouts pass to
    // SetQuadCorners.
    quad[0].uv = {r.x, r.y + r.height};
    quad[1].uv = {r.x + r.width, r.y + r.height};
    quad[2].uv = {r.x + r.width, r.y};
    quad[3].uv = {r.x, r.y};
}

// For an unturned camera-facing quad the order is upper left, upper right, lower right, lower
// left. SetQuadUVs relies on the same order, so a layout that changes it would turn or mirror the
// texture.
void SetQuadCorners(ParticleVertex* quad, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    quad[0].position = a;
    quad[1].position = b;
    quad[2].position = c;
    quad[3].position = d;
}

bool HasShape(const AnimationCurve& curve)
{
    // A curve with fewer than two keys counts as absent, and Render then uses its default factor
    // or angle.
    return curve.GetKeyCount() >= 2;
}
} // namespace

ParticleRenderer::ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode)
{
}

ParticleRenderer::~ParticleRenderer() = default;

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_StretchParticles = kParticleCameraFacing;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // A negative limit would turn the quads inside out, because Render takes the smaller of the
    // particle's size and this limit.
    m_MaxParticleSize = std::max(m_MaxParticleSize, 0.0f);
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    m_UVAnimation.cycles = std::max(m_UVAnimation.cycles, 0.0f);
}

void ParticleRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The sheet values have just been loaded, and the table must be derived from them before the
    // first Render.
    BuildUVFrames();
}

void ParticleRenderer::Activate(int mode)
{
    Super::Activate(mode);
    BuildUVFrames();
}

void ParticleRenderer::BuildUVFrames()
{
    UVAnimation& sheet = m_UVAnimation;
    // The tile counts are public fields and can be set without CheckConsistency, so they are
    // clamped again here; a zero would divide by zero below.
    sheet.xTile = std::max(sheet.xTile, 1);
    sheet.yTile = std::max(sheet.yTile, 1);
    // The product of two 32-bit counts can overflow 32 bits, so it is formed in 64 bits before the
    // limit is tested.
    const std::int64_t count = static_cast<std::int64_t>(sheet.xTile) * sheet.yTile;
    m_UVFrames.clear();
    // A single cell is the whole texture, which the empty table already stands for.
    if (count == 1)
        return;
    if (count > kMaxUVFrames)
    {
        ErrorStringObject(FormatString("Particle renderer texture sheet of %d x %d cells has more than %d cells; the "
                                       "whole texture is used",
                                       sheet.xTile, sheet.yTile, static_cast<int>(kMaxUVFrames)),
                          this);
        return;
    }
    const float width = 1.0f / static_cast<float>(sheet.xTile);
    const float height = 1.0f / static_cast<float>(sheet.yTile);
    m_UVFrames.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
    {
        const float column = static_cast<float>(i % sheet.xTile);
        const float row = static_cast<float>(i / sheet.xTile);
        // Cells run left to right from the top row, while v grows upwards. In a 4 x 2 sheet, cell
        // 5 is column 1, row 1, giving x = 0.25 and y = 0.5 - 0.5 = 0.
        m_UVFrames[static_cast<std::size_t>(i)] = Rectf{width * column, (1.0f - height) - height * row, width, height};
    }
}

void ParticleRenderer::SetUVFrames(const Rectf* frames, int count)
{
    // Copies the caller's cells; a negative count empties the table. The next BuildUVFrames
    // replaces them with cells from m_UVAnimation.
    m_UVFrames.assign(frames, frames + std::max(count, 0));
}

void ParticleRenderer::SetWidthCurve(const AnimationCurve& curve)
{
    m_WidthCurve = curve;
    SetDirty();
}

void ParticleRenderer::SetHeightCurve(const AnimationCurve& curve)
{
    m_HeightCurve = curve;
    SetDirty();
}

void ParticleRenderer::SetRotationCurve(const AnimationCurve& curve)
{
    m_RotationCurve = curve;
    SetDirty();
}

ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<ParticleEmitter>() : nullptr;
}

void ParticleRenderer::UpdateSceneRegistration()
{
    // Without an emitter the renderable state is left as it was. With one, it is settled before
    // the base class does its own registration.
    if (ParticleEmitter* emitter = GetEmitter())
    {
        const bool hasParticles = emitter->GetParticleCount() > 0;
        SetRenderable(hasParticles);
        if (hasParticles)
            UpdateSceneBounds();
    }
    Super::UpdateSceneRegistration();
    // Becoming renderable queued the renderer again; this update has seen to it.
    SetChangedListMembership(false);
}

MinMaxAABB ParticleRenderer::GetSimulationBounds(const ParticleEmitter& emitter) const
{
    const ParticleFrameInfo& info = emitter.GetFrameInfo();
    MinMaxAABB bounds = info.bounds;
    if (m_StretchParticles == kParticleStretchedTrailing)
    {
        const ParticlePositions& positions = emitter.GetPositions();
        const ParticleArray& particles = emitter.GetParticleArray();
        for (std::size_t i = 0; i < particles.size(); ++i)
        {
            const Vector3f& v = particles[i].velocity;
            // The tail reaches m_LengthScale * size + m_VelocityScale * speed behind the particle.
            // Almost still particles are skipped, which also avoids dividing by zero.
            const float speedSquared = SquaredLength(v);
            if (speedSquared > 0.00001f)
                bounds.Encapsulate(positions[i] -
                                   v * (m_LengthScale * particles[i].size / std::sqrt(speedSquared) + m_VelocityScale));
        }
    }
    // The emitter's bounds hold particle centres, so half the largest size is added on each side.
    const Vector3f margin = Vector3f::one * (info.largestParticleSize * 0.5f);
    bounds.min -= margin;
    bounds.max += margin;
    return bounds;
}

void ParticleRenderer::GetWorldAABB(AABB& box)
{
    const ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
    {
        box = AABB{};
        return;
    }
    box.FromMinMaxAABB(GetSimulationBounds(*emitter));
    // A world-space system simulates in world space already. Otherwise the box is turned and moved
    // but not scaled, as Render does with the particles.
    if (emitter->GetFrameInfo().worldSpace)
        return;
    if (Transform* transform = GetTransform())
        box = TransformAABBByQuaternion(box, transform->GetRotation(), transform->GetPosition());
}

void ParticleRenderer::GetLocalAABB(AABB& box)
{
    const ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
    {
        box = AABB{};
        return;
    }
    box.FromMinMaxAABB(GetSimulationBounds(*emitter));
    // The reverse case of GetWorldAABB: a local system's box is already local, and only a
    // world-space one is brought back.
    if (!emitter->GetFrameInfo().worldSpace)
        return;
    if (Transform* transform = GetTransform())
        box = InverseTransformAABBByQuaternion(box, transform->GetRotation(), transform->GetPosition());
}

void ParticleRenderer::SortBackToFront(ParticleEmitter& emitter, const Matrix4x4f& view)
{
    // The order is written back into the emitter's own arrays, so it outlives this call. Positions
    // and particles are linked only by index and must be permuted alike.
    ParticlePositions& positions = emitter.GetPositionsForWrite();
    ParticleArray& particles = emitter.GetParticleArrayForWrite();
    const std::size_t count = particles.size();
    m_SortKeys.resize(count);
    bool sorted = true;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Vector3f& p = positions[i];
        // The matrix's translation is left out because it shifts all depths equally and cannot
        // change the order. The view looks along negative z, so the smallest value is the farthest
        // particle.
        m_SortKeys[i] = {view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z,
                         static_cast<std::uint32_t>(i)};
        // Comparing neighbours is enough to prove the whole order, and an already sorted system
        // skips the merge and both copies.
        if (i > 0 && DepthBefore(m_SortKeys[i].depth, m_SortKeys[i - 1].depth))
            sorted = false;
    }
    if (sorted)
        return;

    // Bottom-up merge sort: a right element passes a left one only when strictly nearer
    // the back, so equal depths keep their order.
    m_SortScratch.resize(count);
    std::vector<DepthIndex>* from = &m_SortKeys;
    std::vector<DepthIndex>* to = &m_SortScratch;
    for (std::size_t width = 1; width < count; width *= 2)
    {
        for (std::size_t start = 0; start < count; start += 2 * width)
        {
            // Both ends are clamped because the last run may be short or missing. With 5 elements
            // and width 2, the block at 4 has middle and end at 5, so its one element is just
            // copied.
            const std::size_t middle = std::min(start + width, count);
            const std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start, right = middle, out = start;
            while (left < middle && right < end)
                (*to)[out++] = DepthBefore((*from)[right].depth, (*from)[left].depth) ? (*from)[right++] : (*from)[left++];
            while (left < middle)
                (*to)[out++] = (*from)[left++];
            while (right < end)
                (*to)[out++] = (*from)[right++];
        }
        // After each pass from points at the newest result, which may lie in either buffer. The
        // gather below must therefore read through from, not m_SortKeys.
        std::swap(from, to);
    }

    m_SortedPositions.resize(count);
    m_SortedParticles.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Gathered into separate arrays first, since permuting in place would overwrite elements
        // still to be read.
        m_SortedPositions[i] = positions[(*from)[i].index];
        m_SortedParticles[i] = particles[(*from)[i].index];
    }
    std::copy(m_SortedPositions.begin(), m_SortedPositions.end(), positions.begin());
    std::copy(m_SortedParticles.begin(), m_SortedParticles.end(), particles.begin());
}

void ParticleRenderer::Render(int)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
        return;
    RenderManager* manager = GetRenderManager();
    // The cast also yields null when there is no current camera, and nothing is drawn then.
    const auto* camera = manager != nullptr ? dynamic_cast<const Camera*>(manager->GetCurrentCamera()) : nullptr;
    if (camera == nullptr)
        return;
    const ParticleFrameInfo& info = emitter->GetFrameInfo();
    Transform* transform = GetTransform();

    // Axes of the fixed-plane layouts.
    Vector3f axisA{1.0f, 0.0f, 0.0f};
    Vector3f axisB{0.0f, 0.0f, 1.0f};
    if (m_StretchParticles == kParticleUprightCameraFacing)
    {
        Vector3f forward{0.0f, 0.0f, 1.0f};
        if (GameObject* cameraObject = camera->GetGameObject())
            if (Transform* cameraTransform = cameraObject->QueryComponent<Transform>())
                forward = RotateVectorByQuat(cameraTransform->GetRotation(), forward);
        // The camera's forward direction flattened to the ground and turned a quarter, giving a
        // horizontal axis across the view: forward (0, 0, 1) gives (1, 0, 0). With the vertical
        // axisB the quads stay upright.
        axisA = NormalizeSafe(Vector3f{forward.z, 0.0f, -forward.x});
        axisB = {0.0f, 1.0f, 0.0f};
    }

    Matrix4x4f view = camera->GetWorldToCameraMatrix();
    Vector3f cameraVelocity = camera->GetVelocity();
    if (!info.worldSpace && transform != nullptr)
    {
        // From here view maps simulation space straight to view space. The camera velocity must
        // move to the same space, as it is subtracted from particle velocities below.
        view.MultiplyInPlace(transform->GetLocalToWorldMatrixNoScale());
        cameraVelocity = transform->InverseTransformDirection(cameraVelocity);
    }

    SizeLimit limit;
    const float farWidth = camera->GetFarPlaneWorldWidth();
    if (camera->GetOrthographic())
        limit.constant = farWidth * m_MaxParticleSize;
    else
        limit.slope = -farWidth * m_MaxParticleSize / camera->GetFarClipPlane();

    if (m_StretchParticles == kParticleSortedCameraFacing)
        SortBackToFront(*emitter, view);

    FrameTable table;
    table.count = static_cast<std::uint32_t>(m_UVFrames.size());
    table.frames = m_UVFrames.data();
    if (table.count > 0)
    {
        const float frames = static_cast<float>(table.count);
        table.total = static_cast<std::uint32_t>(SaturateToInt32(frames * m_UVAnimation.cycles));
        // Energy counts 1024 units per second. The slightly larger divisor keeps a particle at the
        // largest energy just below total, so the first cell index does not wrap.
        table.rate = frames / ((info.largestEnergy / m_UVAnimation.cycles) * 1026.0f);
    }

    const ParticlePositions& positions = emitter->GetPositions();
    const ParticleArray& particles = emitter->GetParticleArray();
    const int count = static_cast<int>(particles.size());
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* memory = nullptr;
    std::uint16_t* indices = nullptr;
    // Four vertices per particle and no indices, as the chunk is drawn as quads. If no chunk is
    // granted, this pass draws nothing.
    if (!vbo.GetChunk(kParticleChannels, 4 * count, 0, kDynamicVBOQuads, &memory, &indices))
        return;
    auto* quad = static_cast<ParticleVertex*>(memory);

    // The sorted mode differs only in the sort already done, and the upright mode only in its
    // axes, so both share another layout's code. A value outside the enum ends in the flat layout
    // with the default axes.
    int mode = m_StretchParticles;
    if (mode == kParticleSortedCameraFacing)
        mode = kParticleCameraFacing;
    else if (mode == kParticleUprightCameraFacing)
        mode = kParticleFlatXZ;
    const bool curved = mode == kParticleCameraFacing &&
                        (HasShape(m_WidthCurve) || HasShape(m_HeightCurve) || HasShape(m_RotationCurve));
    const bool bgra = gGraphicsCaps.usesBGRAVertexColors;

    for (int i = 0; i < count; ++i, quad += 4)
    {
        const Particle& particle = particles[static_cast<std::size_t>(i)];
        const Vector3f& p = positions[static_cast<std::size_t>(i)];
        const Vector3f c = view.MultiplyPoint3(p);
        const float size = particle.size;
        if (curved)
        {
            // Age runs from 0 at the emitter's largest energy to 1 at none: 512 units left of a
            // largest 2 seconds give 1 - 0.5 / 2 = 0.75. A particle born with less energy starts
            // partway along the curves.
            const float age = 1.0f - (static_cast<float>(particle.energy) / 1024.0f) / info.largestEnergy;
            const float angle = HasShape(m_RotationCurve) ? Deg2Rad(m_RotationCurve.Evaluate(age)) : 0.0f;
            const float widthFactor = HasShape(m_WidthCurve) ? m_WidthCurve.Evaluate(age) : 1.0f;
            // Without a height curve the width factor serves for both, so the quad stays square.
            const float heightFactor = HasShape(m_HeightCurve) ? m_HeightCurve.Evaluate(age) : widthFactor;
            const float halfWidth = std::min(widthFactor * size, limit.At(c.z)) * 0.5f;
            const float halfHeight = std::min(heightFactor * size, limit.At(c.z)) * 0.5f;
            const float s = std::sin(angle), co = std::cos(angle);
            // Positive angles turn clockwise on screen: at 90 degrees, up becomes (halfHeight, 0),
            // pointing right.
            const Vector3f right{co * halfWidth, -s * halfWidth, 0.0f};
            const Vector3f up{s * halfHeight, co * halfHeight, 0.0f};
            SetQuadCorners(quad, c - right + up, c + right + up, c + right - up, c - right - up);
        }
        else if (mode == kParticleCameraFacing)
        {
            const float h = std::min(size, limit.At(c.z)) * 0.5f;
            SetQuadCorners(quad, {c.x - h, c.y + h, c.z}, {c.x + h, c.y + h, c.z}, {c.x + h, c.y - h, c.z},
                           {c.x - h, c.y - h, c.z});
        }
        else if (mode == kParticleStretchedForward || mode == kParticleStretchedTrailing)
        {
            const Vector3f v = particle.velocity - cameraVelocity * m_CameraVelocityScale;
            const float speedSquared = SquaredLength(v);
            // Multiplying v by k gives a length of m_LengthScale * size + m_VelocityScale * speed.
            // With size 0.5, scales 2 and 0.1 and speed 5, k is 0.2 + 0.1 = 0.3 and the streak is
            // 1.5 long.
            const float k = speedSquared > 0.00001f ? m_LengthScale * size / std::sqrt(speedSquared) + m_VelocityScale : 0.0f;
            if (mode == kParticleStretchedForward)
            {
                const Vector3f head = view.MultiplyPoint3(p + v * k);
                float dx = head.x - c.x, dy = head.y - c.y;
                float lengthSquared = dx * dx + dy * dy;
                // Motion along the line of sight, or none, leaves no direction on screen. A fixed
                // one is used so the square root below is not a division by zero.
                if (lengthSquared < 0.00001f)
                {
                    dx = 1.0f;
                    dy = 0.0f;
                    lengthSquared = 1.0f;
                }
                const float w = std::min(size, limit.At(head.z));
                const float scale = w * 0.5f / std::sqrt(lengthSquared);
                // The screen direction turned a quarter and scaled to half the width, so the
                // quad's sides run along the streak.
                const Vector3f o{-dy * scale, dx * scale, 0.0f};
                SetQuadCorners(quad, c + o, head + o, head - o, c - o);
            }
            else
            {
                const Vector3f tail = view.MultiplyPoint3(p - v * k);
                const float w = std::min(size, limit.At(tail.z));
                // Perpendicular to both the eye ray and the streak, so the ribbon's width faces
                // the camera. Only x and y are kept and rescaled.
                const Vector3f across = CrossProduct(c, c - tail);
                const float length = std::sqrt(across.x * across.x + across.y * across.y);
                // When eye, particle and tail lie on one line the cross product vanishes; a zero
                // scale then collapses the quad instead of producing NaN.
                const float scale = length > 0.0f ? w * 0.5f / length : 0.0f;
                const Vector3f o{across.x * scale, across.y * scale, 0.0f};
                SetQuadCorners(quad, c + o, tail + o, tail - o, c - o);
            }
        }
        else
        {
            const float h = std::min(size, limit.At(c.z)) * 0.5f;
            // The axes lie in simulation space, so the corners are built there and each one is
            // transformed to view space.
            const Vector3f a = axisA * h, b = axisB * h;
            SetQuadCorners(quad, view.MultiplyPoint3(p - a + b), view.MultiplyPoint3(p + a + b),
                           view.MultiplyPoint3(p + a - b), view.MultiplyPoint3(p - a - b));
        }

        SetQuadUVs(quad, table, particle.energy);
        ColorRGBA32 color = particle.color;
        // Swaps a local copy, leaving the emitter's stored colour unchanged.
        if (bgra)
            std::swap(color.r, color.b);
        for (int corner = 0; corner < 4; ++corner)
        {
            // Points towards the viewer in view space, whatever the layout.
            quad[corner].normal = {0.0f, 0.0f, 1.0f};
            quad[corner].color = color;
        }
    }

    vbo.ReleaseChunk(4 * count, 0);
    // The vertices are already in view space, so a modelview matrix left on the device would
    // transform them a second time.
    device.LoadIdentityModelview();
    if (ChannelAssigns* channels = GetCurrentPassChannels())
        vbo.DrawChunk(*channels);
}
