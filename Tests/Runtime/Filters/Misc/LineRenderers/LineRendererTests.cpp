// Line and trail renderers on the null device: their points, bounds, renderability,
// recording and fading, the strips they hand the device, and their stored forms.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"
#include "Runtime/Filters/Misc/LineRenderers/TrailRenderer.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Tests/Runtime/Filters/Particles/ParticleSystemFixture.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <cstring>

namespace
{
// Adds to the particle drawing fixture what lines and trails need: making a renderer on its own
// object, reading back the strip it draws, and moving time on by a frame. A trail records and ages
// its points in the queued updates, so trail tests go through Step; line tests set points directly
// and then render.
class LineTest : public ParticleDrawingTest
{
protected:
    template <class T>
    T& MakeRenderer(const char* name, const Vector3f& position = Vector3f::zero)
    {
        GameObject& gameObject = MakeObject(name, position, {T::kClassID});
        return Get<T>(gameObject);
    }

    std::vector<StripVertex> Render(Renderer& renderer)
    {
        // The result is in view space with two vertices per point, so a line of three points gives
        // six. It is empty when the renderer draws nothing.
        return DrawAndRead<StripVertex>(renderer, kStripChannels, kDynamicVBOTriangleStrip);
    }

    // Advances the clock one frame and runs the renderers' queued updates.
    void Step()
    {
        // The clock goes first, so the updates that follow already see the new frame's time.
        GetTimeManager()->Update();
        UpdateChangedRenderers();
    }

};
} // namespace

TEST_F(LineTest, ALineDrawsItsPointsInWorldOrLocalSpace)
{
    // The object stands off the origin, since at the origin world and local space would give the
    // same strip.
    auto& line = MakeRenderer<LineRenderer>("Line", {5.0f, 0.0f, 0.0f});
    // A new line already has two points one unit apart, enough to be renderable before anything is
    // set.
    EXPECT_EQ(line.GetPositions(), (std::vector<Vector3f>{{0, 0, 0}, {0, 0, 1}}));
    EXPECT_TRUE(line.GetRenderable());
    line.SetVertexCount(3);
    line.SetPosition(0, {0, 0, 10});
    line.SetPosition(1, {0, 2, 10});
    line.SetPosition(2, {1, 2, 12});
    for (bool world : {true, false})
    {
        SCOPED_TRACE(world ? "world" : "local");
        line.SetUseWorldSpace(world);
        // Points in world space ignore the object's position; local ones are moved by it.
        const Vector3f shift = world ? Vector3f::zero : Vector3f{5.0f, 0.0f, 0.0f};
        const std::vector<StripVertex> strip = Render(line);
        ASSERT_EQ(strip.size(), 6u);
        for (int i = 0; i < 3; ++i)
        {
            // The strip is in view space, so the point is taken through the camera's matrix too.
            // The midpoint of each vertex pair cancels the width and leaves the point.
            const Vector3f expected =
                camera->GetWorldToCameraMatrix().MultiplyPoint3(line.GetPositions()[static_cast<std::size_t>(i)] + shift);
            EXPECT_VECTOR_NEAR((strip[2 * i].position + strip[2 * i + 1].position) * 0.5f, expected, 1e-4f);
        }
        // The points' box, no width.
        AABB box;
        line.GetWorldAABB(box);
        EXPECT_VECTOR_NEAR(box.m_Center - box.m_Extent, (Vector3f{0, 0, 10} + shift), 1e-5f);
        EXPECT_VECTOR_NEAR(box.m_Center + box.m_Extent, (Vector3f{1, 2, 12} + shift), 1e-5f);
        line.GetLocalAABB(box);
        // The local box is relative to the object. In world mode the object's position is taken
        // off, so the lower corner is (-5, 0, 10); in local mode the points are used as they are.
        EXPECT_VECTOR_NEAR(box.m_Center - box.m_Extent, (Vector3f{0, 0, 10} - (world ? Vector3f{5, 0, 0} : Vector3f::zero)), 1e-5f);
    }
}

TEST_F(LineTest, ScriptEditsKeepTheLineSound)
{
    auto& line = MakeRenderer<LineRenderer>("Line");
    UpdateChangedRenderers();
    // One point makes no segment: the line stops being renderable and hands over no vertices.
    line.SetVertexCount(1);
    EXPECT_FALSE(line.GetRenderable());
    EXPECT_TRUE(Render(line).empty());
    line.SetVertexCount(4);
    EXPECT_TRUE(line.GetRenderable());
    // Points added by growing the count start at zero.
    EXPECT_EQ(line.GetPositions()[3], Vector3f::zero);

    struct Case
    {
        const char* name;
        // A lambda without captures converts to a plain function pointer, which lets each row
        // carry its own edit.
        void (*edit)(LineRenderer&);
        std::size_t count;
        const char* error;
    };
    const Case cases[] = {
        {"negative count", [](LineRenderer& l) { l.SetVertexCount(-1); }, 4,
         "LineRenderer.SetVertexCount count may not be negative"},
        {"index past the end", [](LineRenderer& l) { l.SetPosition(4, Vector3f::one); }, 4,
         "LineRenderer.SetPosition index out of bounds!"},
        {"negative index", [](LineRenderer& l) { l.SetPosition(-1, Vector3f::one); }, 4,
         "LineRenderer.SetPosition index out of bounds!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied per row, so the comparison below demands exactly one message, and from this edit
        // alone.
        Errors().clear();
        c.edit(line);
        EXPECT_EQ(line.GetPositions().size(), c.count);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        // The refused edits try to write Vector3f::one, a value no point holds, so finding it
        // would mean that the write went through.
        for (const Vector3f& point : line.GetPositions())
            EXPECT_NE(point, Vector3f::one);
    }

    // Colours leave the geometry alone; widths change it.
    UpdateChangedRenderers();
    // The update just before has cleared the dirty flag, so what is seen next comes from the
    // colours alone.
    line.SetColors(ColorRGBA32{1, 2, 3, 4}, ColorRGBA32{5, 6, 7, 8});
    EXPECT_FALSE(line.AreBoundsDirty());
    line.SetWidth(0.5f, 2.0f);
    EXPECT_TRUE(line.AreBoundsDirty());
    UpdateChangedRenderers();
    // The queued update is what clears the flag again.
    EXPECT_FALSE(line.AreBoundsDirty());
}

TEST_F(LineTest, LineStoredFormAndItsOlderSpaceFlag)
{
    // The fields every renderer stores come first, from the shared constant; the line's own follow
    // in the order they are written.
    const std::string form = std::string("LineRenderer Base") + kRendererFormFields + R"(
  vector m_Positions flags=0x800
    Vector3f data
  LineParameters m_Parameters flags=0x800
    float startWidth
    float endWidth
    ColorRGBA m_StartColor version=2
    ColorRGBA m_EndColor version=2
  bool m_UseWorldSpace
)";
    EXPECT_TRUE(NewObjectMatchesTable(LineRenderer::kClassID, form));

    auto& line = MakeRenderer<LineRenderer>("Line");
    line.SetUseWorldSpace(false);
    line.SetWidth(0.25f, 3.0f);
    // The tree describes the native bytes and also tells the swap where each value begins and how
    // wide it is.
    TypeTree tree = ObjectTreeOf(line);
    const Bytes native = WriteObjectNative(line);
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    // The same bytes under the older name of the flag.
    TypeTree old = tree;
    // Relies on the flag being the last field of the stored form. A field added after it would be
    // renamed in its place.
    old.children.back().m_Name = "m_WorldSpace";
    // Both names in both byte orders, four reads in all, each into a new renderer.
    for (const TypeTree* stored : {&tree, &old})
        for (bool swapped : {false, true})
        {
            auto& read = MakeRenderer<LineRenderer>("Read");
            // A new line starts in world space, so the false read below can only come from the
            // stored data.
            ASSERT_TRUE(read.GetUseWorldSpace());
            // The swap flag has to match the bytes handed in; the tree is the same for both
            // orders.
            ReadObjectSafe(*stored, swapped ? bigEndian : native, read, swapped ? kSwapEndianess : 0u);
            EXPECT_FALSE(read.GetUseWorldSpace());
            EXPECT_EQ(read.GetParameters().endWidth, 3.0f);
            EXPECT_EQ(read.GetPositions(), line.GetPositions());
        }
}

// Moves a trail by equal steps along x and counts its points after every frame. The distance is
// measured from the last recorded point, so the steps that record nothing add up until they pass
// the minimum.
TEST_F(LineTest, ATrailRecordsOnlyPointsFartherThanItsMinimumDistance)
{
    struct Case
    {
        float step;
        int everyNth;
    };
    // 2 × 5/64 passes 1/8; 2 × 1/16 ties with it, and only a greater distance records.
    const Case cases[] = {{5.0f / 64.0f, 2}, {1.0f / 16.0f, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        auto& trail = MakeRenderer<TrailRenderer>("Trail");
        trail.m_MinVertexDistance = 0.125f;
        Transform& transform = *trail.GetGameObject()->QueryComponent<Transform>();
        // The first update records the starting point, from which the distances are then measured.
        Step();
        ASSERT_EQ(trail.GetPointCount(), 1);
        for (int frame = 1; frame <= 12; ++frame)
        {
            transform.SetPosition({c.step * static_cast<float>(frame), 0.0f, 0.0f});
            Step();
            // One starting point plus one for every everyNth frames: with 3, frame 7 has 1 + 2 = 3
            // points.
            EXPECT_EQ(trail.GetPointCount(), 1 + frame / c.everyNth) << frame;
        }
        // Index 0 is the newest point. The integer division rounds down to the last frame that
        // recorded, here 12 in both cases, so x is 0.9375 and then 0.75.
        EXPECT_EQ(trail.GetPoint(0).x, c.step * static_cast<float>(12 / c.everyNth * c.everyNth));
        // Takes this trail out of play before the next case makes its own.
        trail.GetGameObject()->Deactivate(0);
    }
}

TEST_F(LineTest, ATrailFadesAndGoesWhenArmed)
{
    auto& trail = MakeRenderer<TrailRenderer>("Trail");
    // Kept apart from the trail because the object is destroyed further down, after which the
    // reference must not be used.
    const std::int32_t id = trail.GetGameObject()->GetInstanceID();
    trail.m_Time = 0.25f;
    trail.SetAutodestruct(true);
    // The ends differ so that the box below shows which of the two widths it grows by.
    trail.m_Parameters.startWidth = 0.5f;
    trail.m_Parameters.endWidth = 2.0f;
    Transform& transform = *trail.GetGameObject()->QueryComponent<Transform>();
    for (int frame = 0; frame < 3; ++frame)
    {
        transform.SetPosition({static_cast<float>(frame), 1.0f, 4.0f});
        Step();
        EXPECT_EQ(trail.GetRenderable(), frame == 2) << "renderable from its third point";
    }
    // Having had three points with autodestruct on is what arms the trail. The still trail at the
    // end never gets this far.
    EXPECT_EQ(trail.GetAutodestructState(), 2);
    // The drawn box: the points plus the wider width on every side.
    ASSERT_EQ(Render(trail).size(), 6u);
    AABB box;
    trail.GetWorldAABB(box);
    // The points run from (0, 1, 4) to (2, 1, 4). Growing by the end width of 2 on every side
    // gives (-2, -1, 2) and (4, 3, 6).
    EXPECT_VECTOR_NEAR(box.m_Center - box.m_Extent, (Vector3f{-2.0f, -1.0f, 2.0f}), 1e-5f);
    EXPECT_VECTOR_NEAR(box.m_Center + box.m_Extent, (Vector3f{4.0f, 3.0f, 6.0f}), 1e-5f);

    // Standing still, the points age out after m_Time; the armed trail then goes.
    const double start = GetTimeManager()->GetCurTime();
    // The time limit ends the loop after a second if the points never age out, so the test fails
    // instead of hanging.
    while (trail.GetPointCount() > 2 && GetTimeManager()->GetCurTime() - start < 1.0)
        Step();
    // The oldest point was recorded two frames before start, so it may reach its age that much
    // sooner.
    EXPECT_GE(GetTimeManager()->GetCurTime() - start, 0.25 - 2.0 / kFramesPerSecond);
    EXPECT_FALSE(trail.GetRenderable());
    // Fading only queues the destruction. The object lives until the delayed calls run, which the
    // next two lines show, and trail is dangling after that.
    ASSERT_TRUE(Alive(id));
    GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_FALSE(Alive(id));

    // A still trail keeps one point until it fades, and is never destroyed: it never had three.
    auto& still = MakeRenderer<TrailRenderer>("Still");
    still.m_Time = 0.25f;
    still.SetAutodestruct(true);
    // Forty frames leave time for the single point to age out. The delayed calls run in every
    // frame, so a destruction queued at any moment would take effect and be seen at the end.
    for (int frame = 0; frame < 40; ++frame)
    {
        Step();
        GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
        EXPECT_LE(still.GetPointCount(), 1);
    }
    EXPECT_EQ(still.GetPointCount(), 0);
    EXPECT_TRUE(Alive(still.GetGameObject()->GetInstanceID()));
}

TEST_F(LineTest, TrailStoredForm)
{
    // Unlike the line, the trail stores its widths as separate fields at its own level, and a
    // gradient of five colours instead of two end colours.
    const std::string form = std::string("TrailRenderer Base") + kRendererFormFields + R"(
  float m_Time flags=0x800
  float m_StartWidth flags=0x800
  float m_EndWidth flags=0x800
  Gradient m_Colors flags=0x800
    ColorRGBA m_Color[0] version=2
    ColorRGBA m_Color[1] version=2
    ColorRGBA m_Color[2] version=2
    ColorRGBA m_Color[3] version=2
    ColorRGBA m_Color[4] version=2
  float m_MinVertexDistance
  bool m_Autodestruct
)";
    EXPECT_TRUE(NewObjectMatchesTable(TrailRenderer::kClassID, form));
    auto& trail = MakeRenderer<TrailRenderer>("Trail");
    // The default gradient ends in white with zero alpha, so the oldest end of a new trail is
    // transparent.
    EXPECT_EQ(trail.m_Colors.colors[4], (ColorRGBA32{255, 255, 255, 0}));
    trail.m_Colors.colors[2] = ColorRGBA32{1, 2, 3, 4};
    trail.m_Time = 2.5f;
    const TypeTree tree = ObjectTreeOf(trail);
    const Bytes bigEndian = SwapStoredBytes(tree, WriteObjectNative(trail));
    auto& read = MakeRenderer<TrailRenderer>("Read");
    // This read gets no type tree, so the order and sizes of the fields must match what was
    // written; nothing is looked up by name.
    ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, read);
    EXPECT_EQ(read.m_Colors.colors[2], (ColorRGBA32{1, 2, 3, 4}));
    EXPECT_EQ(read.m_Time, 2.5f);
}
