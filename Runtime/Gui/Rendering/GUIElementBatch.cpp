/*
 * Merges GUI geometry into shared draws while keeping overlapping elements in order. A caller asks
 * Reserve for room under a state, writes vertices and indices there, and calls Commit with the
 * amounts used; the geometry then joins a gathering of a like state or starts a new one. The
 * pending state, the reserved amounts and the scratch flag link a Reserve to its Commit, so no
 * other Reserve or Flush may come between them. Flush draws the gatherings oldest first, each from
 * one chunk of the dynamic buffer. The free functions near the top decide whether a texture can be
 * drawn with nearest filtering.
 */
#include "Runtime/Gui/Rendering/GUIElementBatch.h"

#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Gui/Rendering/DrawGUITexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool GUIBatchState::DrawsLike(const GUIBatchState& other) const
{
    // Colour and modelview count only where Draw applies them, so states that differ in an unused
    // field still merge. The clip rectangle is not compared at all: whoever changes it has to
    // flush first, or geometry gathered under two rectangles would draw under one.
    return shader == other.shader && subShader == other.subShader && passCount == other.passCount &&
           material == other.material && texture == other.texture && (sheet == nullptr) == (other.sheet == nullptr) &&
           channelMask == other.channelMask && space == other.space && pixelWidth == other.pixelWidth &&
           pixelHeight == other.pixelHeight && binding == other.binding &&
           (binding != GUIBatchBinding::kTextTextureAndColor || color == other.color) &&
           (space != GUIBatchSpace::kMatrices ||
            modelview == other.modelview);
}

bool CanSampleUnfiltered(const Texture& texture, const Material& material)
{
    static const FastPropertyName kMainTex("_MainTex");
    if (texture.GetDimension() != kTexDim2D || texture.GetSettings().m_FilterMode != kTexFilterBilinear ||
        texture.HasMipMap() || texture.GetUVScaleX() != 1.0f || texture.GetUVScaleY() != 1.0f ||
        texture.GetGLWidth() != texture.GetDataWidth() || texture.GetGLHeight() != texture.GetDataHeight())
        return false;
    // A texture transform moves the sample points off the texel centres: with a scale of 0.5, the
    // pixel centre at 0.5 would read texel position 0.25. Only the exact identity passes.
    const Vector2f scale = material.GetTextureScale(kMainTex.GetIndex());
    const Vector2f offset = material.GetTextureOffset(kMainTex.GetIndex());
    return scale.x == 1.0f && scale.y == 1.0f && offset.x == 0.0f && offset.y == 0.0f;
}

namespace
{
bool IsWhole(float value)
{
    // A NaN equals nothing, itself included, so it counts as not whole.
    return std::floor(value) == value;
}
} // namespace

bool TextQuadsMapTexelsToPixels(const TextVertex* vertices, int vertexCount, float width, float height)
{
    // Takes four vertices at a time and ignores an incomplete quad at the end: with 6 vertices
    // only the first four are examined. No vertices at all gives true.
    for (int quad = 0; quad + 3 < vertexCount; quad += 4)
    {
        const TextVertex* c = vertices + quad;
        // Corners 0 and 2 are opposite, so a shared x or y means the quad has no area and covers
        // no pixel; its uvs need not pass the tests.
        if (c[0].position.x == c[2].position.x || c[0].position.y == c[2].position.y)
            continue;
        // The comparison is exact, without tolerance. On a texture 256 wide, u = 0.25 gives texel
        // 64 and passes, while a u that rounding has moved off a whole texel makes the whole text
        // fail.
        for (int corner = 0; corner < 4; ++corner)
            if (!IsWhole(c[corner].position.x) || !IsWhole(c[corner].position.y) ||
                !IsWhole(c[corner].uv.x * width) || !IsWhole(c[corner].uv.y * height))
                return false;
        const bool axisAligned = c[1].position.y == c[0].position.y && c[2].position.x == c[1].position.x &&
                                 c[3].position.x == c[0].position.x && c[3].position.y == c[2].position.y &&
                                 c[1].uv.y == c[0].uv.y && c[2].uv.x == c[1].uv.x && c[3].uv.x == c[0].uv.x &&
                                 c[3].uv.y == c[2].uv.y;
        // Whole corners alone would still allow stretching. On a width of 256, u from 0.25 to
        // 0.296875 spans texels 64 to 76, so the quad must be exactly 12 units wide; at 24 units
        // it fails.
        if (!axisAligned ||
            std::fabs(c[1].position.x - c[0].position.x) != std::fabs((c[1].uv.x - c[0].uv.x) * width) ||
            std::fabs(c[3].position.y - c[0].position.y) != std::fabs((c[3].uv.y - c[0].uv.y) * height))
            return false;
    }
    return true;
}

namespace
{
// Whether two footprints come within a unit (a pixel) of each other.
bool FootprintsNear(float aMin, float aMax, float bMin, float bMax)
{
    // The comparison is strict, so a gap of exactly one unit counts as apart: 0 to 10 is near 10.5
    // to 20 but not near 11 to 20. An empty footprint, whose minimum is +infinity, is near
    // nothing.
    return aMin < bMax + 1.0f && bMin < aMax + 1.0f;
}
} // namespace

bool GUIElementBatch::Gathering::Touches(const Footprint& footprint) const
{
    auto touch = [&footprint](const Footprint& other) {
        return FootprintsNear(footprint.xMin, footprint.xMax, other.xMin, other.xMax) &&
               FootprintsNear(footprint.yMin, footprint.yMax, other.yMin, other.yMax);
    };
    // The tests run from cheapest to dearest. An unbounded gathering holds an element that could
    // be anywhere, so it must count as touched; the surrounding rectangle then rejects distant
    // footprints before the single ones are searched.
    if (unbounded)
        return true;
    if (!touch(around))
        return false;
    if (collapsed)
        return true;
    for (const Footprint& other : footprints)
        if (touch(other))
            return true;
    return false;
}

bool GUIElementBatch::Fits(const Gathering& gathering, int vertexCount) const
{
    // Append casts the vertex count to 16 bits as an index offset and relies on this limit. With
    // 65000 vertices gathered, 535 more fit and 536 do not.
    return gathering.vertexCount + vertexCount <= kMaxVertices;
}

bool GUIElementBatch::Reserve(const GUIBatchState& state, int maxVertices, int maxIndices, void** vertices,
                              std::uint16_t** indices)
{
    *vertices = nullptr;
    *indices = nullptr;
    // Cleared before the checks, so that a Commit after a refused Reserve has nothing it may add.
    m_ReservedVertices = 0;
    m_ReservedIndices = 0;
    if (maxVertices < 0 || maxIndices < 0 || maxVertices > kMaxVertices)
        return false;
    // Commit and the methods it calls read this copy, not the caller's state. SampleFiltered may
    // still change it until then, and Append carries that change into the gathering.
    m_Pending = state;
    m_PendingStride = VertexStrideFromChannelMask(static_cast<std::uint32_t>(state.channelMask));
    Gathering* last = m_GatheringCount > 0 ? &m_Gatherings[static_cast<std::size_t>(m_GatheringCount - 1)] : nullptr;
    // The test uses the most the caller may write, because the geometry goes directly behind the
    // last gathering's and could not be moved elsewhere if it turned out too large.
    const bool joinsLast = last != nullptr && last->vertexCount > 0 && state.passCount == 1 &&
                           last->state.passCount == 1 && last->state.DrawsLike(state) && Fits(*last, maxVertices);
    std::vector<std::uint8_t>* vertexStorage = &m_ScratchVertices;
    std::vector<std::uint16_t>* indexStorage = &m_ScratchIndices;
    std::size_t vertexStart = 0;
    std::size_t indexStart = 0;
    m_PendingInScratch = false;
    // Geometry is written in place when its destination is already settled: the last gathering, or
    // a new one after a flush. Otherwise the destination depends on where the vertices land, so
    // they wait in scratch until Commit has measured them.
    if (joinsLast || !state.footprintKnown || state.passCount != 1)
    {
        if (!joinsLast)
        {
            Flush();
            last = &StartGathering();
        }
        vertexStorage = &last->vertices;
        indexStorage = &last->indices;
        vertexStart = static_cast<std::size_t>(last->vertexCount) * static_cast<std::size_t>(last->stride);
        indexStart = static_cast<std::size_t>(last->indexCount);
    }
    else
        m_PendingInScratch = true;
    // When joining, the pending stride equals the gathering's, since DrawsLike compares the
    // channel masks. The storage only grows and its size says nothing about how much is in use;
    // the counts do. Resizing may move it, so the pointers are taken afterwards.
    const std::size_t vertexBytes = vertexStart + static_cast<std::size_t>(maxVertices) * m_PendingStride;
    if (vertexStorage->size() < vertexBytes)
        vertexStorage->resize(vertexBytes);
    if (indexStorage->size() < indexStart + static_cast<std::size_t>(maxIndices))
        indexStorage->resize(indexStart + static_cast<std::size_t>(maxIndices));
    *vertices = vertexStorage->data() + vertexStart;
    *indices = indexStorage->data() + indexStart;
    m_ReservedVertices = maxVertices;
    m_ReservedIndices = maxIndices;
    return true;
}

void GUIElementBatch::Commit(int vertexCount, int indexCount)
{
    // Counts beyond the room drop the element, so that no draw reads unwritten memory.
    if (vertexCount < 0 || indexCount < 0 || vertexCount > m_ReservedVertices || indexCount > m_ReservedIndices)
        vertexCount = indexCount = 0;
    // Using up the room here makes a second Commit without a new Reserve add nothing.
    m_ReservedVertices = 0;
    m_ReservedIndices = 0;
    if (!m_PendingInScratch)
    {
        // A Flush between Reserve and Commit leaves no gathering to commit into, and the element
        // is dropped.
        if (m_GatheringCount == 0)
            return;
        Gathering& last = m_Gatherings[static_cast<std::size_t>(m_GatheringCount - 1)];
        if (vertexCount == 0)
        {
            // A gathering started for an element that wrote nothing stays out of the way.
            if (last.vertexCount == 0)
                --m_GatheringCount;
            return;
        }
        // Only the newly written vertices are measured; those already in the gathering had their
        // footprint recorded when they were committed.
        Footprint footprint;
        const std::size_t start = static_cast<std::size_t>(last.vertexCount) * static_cast<std::size_t>(last.stride);
        const bool known = FindFootprint(last.vertices.data() + start, vertexCount, last.stride, &footprint);
        Append(last, nullptr, nullptr, vertexCount, indexCount, known ? &footprint : nullptr);
        return;
    }
    m_PendingInScratch = false;
    if (vertexCount == 0)
        return;
    Footprint footprint;
    const bool known = FindFootprint(m_ScratchVertices.data(), vertexCount, m_PendingStride, &footprint);
    // The search uses the actual vertex count, so an element reserved with generous room may still
    // join a nearly full gathering. The reference is taken after StartGathering has run, because
    // that can move the gatherings in memory.
    const int index = FindGathering(known ? &footprint : nullptr, vertexCount);
    Gathering& gathering = index >= 0 ? m_Gatherings[static_cast<std::size_t>(index)] : StartGathering();
    Append(gathering, m_ScratchVertices.data(), m_ScratchIndices.data(), vertexCount, indexCount,
           known ? &footprint : nullptr);
}

bool GUIElementBatch::FindFootprint(const std::uint8_t* vertices, int vertexCount, int stride,
                                    Footprint* footprint) const
{
    const GUIBatchState& state = m_Pending;
    const Matrix4x4f& m = state.modelview;
    // Positions lead every vertex; a modelview that is not affine makes the rectangle
    // around the vertices no measure of the footprint.
    if (!state.footprintKnown || state.space != GUIBatchSpace::kMatrices ||
        (state.channelMask & (1 << kShaderChannelVertex)) == 0 || m.Get(3, 0) != 0.0f || m.Get(3, 1) != 0.0f ||
        m.Get(3, 2) != 0.0f || m.Get(3, 3) != 1.0f)
        return false;
    // The inverted infinite rectangle is the empty one: the first vertex replaces all four sides
    // through min and max.
    Footprint around{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < vertexCount; ++i)
    {
        // Copied out because the storage is plain bytes with no promise of float alignment. The z
        // coordinate matters too, as a rotated modelview can turn it into x or y.
        float p[3];
        std::memcpy(p, vertices + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride), sizeof p);
        const float x = m.Get(0, 0) * p[0] + m.Get(0, 1) * p[1] + m.Get(0, 2) * p[2] + m.Get(0, 3);
        const float y = m.Get(1, 0) * p[0] + m.Get(1, 1) * p[1] + m.Get(1, 2) * p[2] + m.Get(1, 3);
        // std::min and std::max would silently pass over a NaN and leave a rectangle that looks
        // valid, so a coordinate that is not finite makes the footprint unknown.
        if (!std::isfinite(x) || !std::isfinite(y))
            return false;
        around.xMin = std::min(around.xMin, x);
        around.yMin = std::min(around.yMin, y);
        around.xMax = std::max(around.xMax, x);
        around.yMax = std::max(around.yMax, y);
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    if (state.clipped && m == identity)
    {
        // The clip texture cuts on the rectangle's edges, in the space the modelview maps
        // to (taken only where that is the vertices' own): a unit of slack for rounding.
        const Rectf& clip = state.clipRect;
        if (!std::isfinite(clip.x) || !std::isfinite(clip.y) || !std::isfinite(clip.width) ||
            !std::isfinite(clip.height))
            return false;
        // For a clip rectangle with x = 10 and width 50, an element spanning 0 to 100 is cut to 9
        // to 61. A smaller footprint lets it pass more of the later gatherings.
        around.xMin = std::max(around.xMin, clip.x - 1.0f);
        around.yMin = std::max(around.yMin, clip.y - 1.0f);
        around.xMax = std::min(around.xMax, clip.x + clip.width + 1.0f);
        around.yMax = std::min(around.yMax, clip.y + clip.height + 1.0f);
        // Wholly cut away: it touches nothing.
        if (!(around.xMin <= around.xMax) || !(around.yMin <= around.yMax))
            around = Footprint{INFINITY, INFINITY, -INFINITY, -INFINITY};
    }
    *footprint = around;
    return true;
}

int GUIElementBatch::FindGathering(const Footprint* footprint, int vertexCount) const
{
    if (m_Pending.passCount != 1)
        return -1;
    // Suppose state A covers x 0 to 10 and then state B covers 20 to 30 on the same rows. A new A
    // element at 40 to 50 passes B and joins A; one at 25 to 35 touches B and gets -1, so it draws
    // after B.
    for (int i = m_GatheringCount - 1; i >= 0; --i)
    {
        const Gathering& gathering = m_Gatherings[static_cast<std::size_t>(i)];
        // Tested before touching, because an element may overlap the gathering it joins: it is
        // appended at the end and still draws over what is there. A full gathering of the same
        // state is an obstacle like any other.
        if (gathering.state.passCount == 1 && gathering.state.DrawsLike(m_Pending) && Fits(gathering, vertexCount))
            return i;
        if (footprint == nullptr || gathering.Touches(*footprint))
            return -1;
    }
    return -1;
}

GUIElementBatch::Gathering& GUIElementBatch::StartGathering()
{
    if (m_GatheringCount == kMaxGatherings)
    {
        // The oldest draws first in any order: nothing gathered joins before it.
        Draw(m_Gatherings.front());
        // Rotating keeps the others in order and puts the drawn gathering in the slot just past
        // the end, where the code below takes it again with its grown storage.
        std::rotate(m_Gatherings.begin(), m_Gatherings.begin() + 1, m_Gatherings.begin() + m_GatheringCount);
        --m_GatheringCount;
    }
    if (m_Gatherings.size() <= static_cast<std::size_t>(m_GatheringCount))
        m_Gatherings.emplace_back();
    Gathering& gathering = m_Gatherings[static_cast<std::size_t>(m_GatheringCount++)];
    gathering.state = m_Pending;
    gathering.stride = m_PendingStride;
    // Only the counts return to zero; the vertex and index vectors keep their size, and old bytes
    // are overwritten.
    gathering.vertexCount = 0;
    gathering.indexCount = 0;
    gathering.footprints.clear();
    gathering.around = Footprint{INFINITY, INFINITY, -INFINITY, -INFINITY};
    gathering.unbounded = false;
    gathering.collapsed = false;
    return gathering;
}

void GUIElementBatch::Append(Gathering& gathering, const std::uint8_t* vertices, const std::uint16_t* indices,
                             int vertexCount, int indexCount, const Footprint* footprint)
{
    const std::size_t vertexStart =
        static_cast<std::size_t>(gathering.vertexCount) * static_cast<std::size_t>(gathering.stride);
    const std::size_t vertexBytes = static_cast<std::size_t>(vertexCount) * static_cast<std::size_t>(gathering.stride);
    const auto indexStart = static_cast<std::size_t>(gathering.indexCount);
    // Null vertices mean that Reserve's caller wrote straight into this gathering, so only the
    // indices, counts and footprint remain to be updated.
    if (vertices != nullptr)
    {
        if (gathering.vertices.size() < vertexStart + vertexBytes)
            gathering.vertices.resize(vertexStart + vertexBytes);
        if (gathering.indices.size() < indexStart + static_cast<std::size_t>(indexCount))
            gathering.indices.resize(indexStart + static_cast<std::size_t>(indexCount));
        std::memcpy(gathering.vertices.data() + vertexStart, vertices, vertexBytes);
        if (indexCount > 0)
            std::memcpy(gathering.indices.data() + indexStart, indices,
                        static_cast<std::size_t>(indexCount) * sizeof(std::uint16_t));
    }
    if (gathering.vertexCount > 0)
    {
        // Elements number their vertices from 0. With 8 vertices already gathered, indices 0 1 2 0
        // 2 3 become 8 9 10 8 10 11. This has to happen before the vertex count is raised below.
        const auto base = static_cast<std::uint16_t>(gathering.vertexCount);
        std::uint16_t* written = gathering.indices.data() + indexStart;
        for (int i = 0; i < indexCount; ++i)
            written[i] = static_cast<std::uint16_t>(written[i] + base);
    }
    // Geometry that needs the texture filtered draws the whole gathering filtered.
    if (gathering.state.unfilteredTexture != m_Pending.unfilteredTexture)
        gathering.state.unfilteredTexture = nullptr;
    gathering.vertexCount += vertexCount;
    gathering.indexCount += indexCount;
    if (footprint == nullptr)
    {
        // From now on no element can pass this gathering to join an earlier one, so the rectangles
        // need no further upkeep.
        gathering.unbounded = true;
        return;
    }
    Footprint& around = gathering.around;
    around.xMin = std::min(around.xMin, footprint->xMin);
    around.yMin = std::min(around.yMin, footprint->yMin);
    around.xMax = std::max(around.xMax, footprint->xMax);
    around.yMax = std::max(around.yMax, footprint->yMax);
    // The surrounding rectangle above is widened even when collapsed, since Touches then judges by
    // it alone.
    if (gathering.collapsed)
        return;
    if (gathering.footprints.size() < static_cast<std::size_t>(kMaxFootprints))
        gathering.footprints.push_back(*footprint);
    else
        gathering.collapsed = true;
}

const GUITextResources* GUIElementBatch::FindTextResources(std::int32_t fontID, std::int32_t materialID,
                                                          Shader* replacementShader,
                                                          const std::string& replacementTag) const
{
    // One entry is kept, so keeping other resources replaces it and the earlier references are no
    // longer found.
    const GUITextResources& kept = m_TextResources;
    const bool found = m_HasTextResources && kept.fontID == fontID && kept.materialID == materialID &&
                       kept.replacementShader == replacementShader && kept.replacementTag == replacementTag;
    return found ? &kept : nullptr;
}

void GUIElementBatch::KeepTextResources(const GUITextResources& resources)
{
    m_TextResources = resources;
    m_HasTextResources = true;
}

void GUIElementBatch::Flush()
{
    for (int i = 0; i < m_GatheringCount; ++i)
        Draw(m_Gatherings[static_cast<std::size_t>(i)]);
    // The gatherings stay in the vector for reuse. Clearing the reserved amounts as well voids a
    // room handed out before the flush, whose pointers lead into storage that may be overwritten.
    m_GatheringCount = 0;
    m_PendingInScratch = false;
    m_ReservedVertices = 0;
    m_ReservedIndices = 0;
}

void GUIElementBatch::Draw(const Gathering& gathering)
{
    if (gathering.vertexCount == 0 || gathering.indexCount == 0)
        return;
    const GUIBatchState& state = gathering.state;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // A refused chunk draws nothing.
    if (!vbo.GetChunk(state.channelMask, gathering.vertexCount, gathering.indexCount, kDynamicVBOIndexedTriangles, &vertices,
                      &indices))
        return;
    std::memcpy(vertices, gathering.vertices.data(), static_cast<std::size_t>(gathering.vertexCount) * gathering.stride);
    std::memcpy(indices, gathering.indices.data(), static_cast<std::size_t>(gathering.indexCount) * sizeof(std::uint16_t));
    vbo.ReleaseChunk(gathering.vertexCount, gathering.indexCount);
    // Counts once for each gathering that got a chunk, however many passes follow.
    ++m_DrawnBatches;

    // The caller's matrices are put back at the end, so a flush in the middle of GUI drawing
    // leaves its projection and modelview as they were.
    device.PushMatrices();
    if (state.space == GUIBatchSpace::kPixels)
        LoadPixelMatrix(Rectf{0.0f, 0.0f, state.pixelWidth, state.pixelHeight}, device, true, false);
    else if (state.space == GUIBatchSpace::kMatrices)
        device.SetModelviewMatrix(state.modelview);
    else
    {
        Matrix4x4f projection;
        // Together with the identity modelview this spans the viewport with the unit square: a
        // vertex at (0.5, 0.5) lands in its centre.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.LoadIdentityModelview();
    }
    device.SetDepthOffset(0.0f, 0.0f);
    Texture* unfiltered = state.unfilteredTexture;
    if (unfiltered != nullptr)
    {
        // The filter is changed on a copy and applied to the texture object; the texture's own
        // settings stay intact and are applied again after the passes. Without that, later draws
        // of the texture would be unfiltered too.
        GLTextureSettings point = unfiltered->GetSettings();
        point.m_FilterMode = kTexFilterNearest;
        point.Apply(unfiltered->GetTextureID(), unfiltered->GetDimension(), unfiltered->HasMipMap(), false);
    }
    Shader* shader = state.shader;
    if (state.material != nullptr)
    {
        static const FastPropertyName kMainTex("_MainTex");
        static const FastPropertyName kColor("_Color");
        // Bound right before the passes because gatherings can share a material yet differ in
        // texture or colour. A GUI texture binding with a null texture leaves the material as it
        // is.
        if (state.binding == GUIBatchBinding::kGUITexture && state.texture != nullptr)
            BindGUITexture(state.material->GetProperties(), *state.texture);
        else if (state.binding == GUIBatchBinding::kTextTextureAndColor)
        {
            state.material->SetColor(kColor.GetIndex(), state.color);
            state.material->SetTexture(kMainTex.GetIndex(), state.texture);
        }
        // A pass that cannot be set, or that has no channels, is skipped alone; the remaining
        // passes still draw from the same chunk.
        for (int pass = 0; pass < state.passCount; ++pass)
            if (state.material->SetPassWithShader(pass, shader, state.subShader))
                if (ChannelAssigns* channels = GetCurrentPassChannels())
                    vbo.DrawChunk(*channels);
    }
    else
    {
        IntShader* parsed = shader->GetParsedShader();
        parsed->SetActiveSheet(state.sheet != nullptr ? state.sheet : &parsed->GetDefaultSheet());
        for (int pass = 0; pass < state.passCount; ++pass)
            if (shader->SetPass(state.subShader, pass))
                if (ChannelAssigns* channels = GetCurrentPassChannels())
                    vbo.DrawChunk(*channels);
        // The sheet belongs to an element: the shader must not keep pointing at it.
        parsed->SetActiveSheet(&parsed->GetDefaultSheet());
    }
    if (unfiltered != nullptr)
        unfiltered->GetSettings().Apply(unfiltered->GetTextureID(), unfiltered->GetDimension(),
                                        unfiltered->HasMipMap(), false);
    device.PopMatrices();
}
