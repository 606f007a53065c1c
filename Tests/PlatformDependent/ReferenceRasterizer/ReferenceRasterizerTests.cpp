#include "Tests/PlatformDependent/ReferenceRasterizer/ReferenceFixture.h"

#include <cmath>
#include <set>
#include <utility>

namespace
{
struct ReferenceRasterizerTest : ReferenceFixture
{
    // Pixels whose red channel is not zero.
    std::set<std::pair<int, int>> LitPixels() const
    {
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                if ((Pixel(x, y) & 0x00FF0000u) != 0)
                    lit.insert({x, y});
            }
        }
        return lit;
    }

    // Adds (4/255, 0, 0) per draw that covers a pixel, so a pixel drawn twice reads 8.
    void UseAdditiveBlending()
    {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
};

const std::vector<float> kQuarterRed = {4.0f / 255.0f, 0.0f, 0.0f, 1.0f};
} // namespace

TEST_F(ReferenceRasterizerTest, TrianglesSharingAnEdgeDrawEachPixelOnce)
{
    SetUpTarget(D3DFMT_A8R8G8B8);
    UseAdditiveBlending();
    // A diamond around the pixel centre (8, 8), corners on pixel centres, cut into four
    // triangles whose shared edges run through centres; drawn clockwise and anticlockwise.
    const float cx = 8.0f, cy = 8.0f, r = 6.0f;
    const float corners[4][2] = {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}};
    for (const bool clockwise : {true, false})
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        std::vector<ReferenceTestVertex> triangles;
        for (int i = 0; i < 4; ++i)
        {
            const float* a = corners[i];
            const float* b = corners[(i + 1) % 4];
            triangles.push_back(At(cx, cy, 0.5f, kQuarterRed));
            triangles.push_back(At(clockwise ? a[0] : b[0], clockwise ? a[1] : b[1], 0.5f, kQuarterRed));
            triangles.push_back(At(clockwise ? b[0] : a[0], clockwise ? b[1] : a[1], 0.5f, kQuarterRed));
        }
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, triangles), D3D_OK);
        // Inside the diamond, plus its boundary on the two left edges (running up on the
        // screen), without the top and bottom corners, which lie on right edges.
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const float dx = x - cx, dy = y - cy;
                const float distance = std::fabs(dx) + std::fabs(dy);
                const bool inside = distance < r || (distance == r && dx < 0.0f);
                EXPECT_EQ(Pixel(x, y) & 0x00FF0000u, inside ? 0x00040000u : 0u)
                    << "pixel " << x << ", " << y << (clockwise ? " clockwise" : " anticlockwise");
            }
        }
    }

    // The same for the two diagonals of a rectangle whose corners are pixel centres.
    for (const bool downward : {true, false})
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        const ReferenceTestVertex topLeft = At(1, 2, 0.5f, kQuarterRed), topRight = At(13, 2, 0.5f, kQuarterRed);
        const ReferenceTestVertex bottomLeft = At(1, 11, 0.5f, kQuarterRed),
                                  bottomRight = At(13, 11, 0.5f, kQuarterRed);
        if (downward)
            ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, {topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft}),
                      D3D_OK);
        else
            ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, {topRight, bottomLeft, topLeft, topRight, bottomRight, bottomLeft}),
                      D3D_OK);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const bool inside = x >= 1 && x < 13 && y >= 2 && y < 11;
                EXPECT_EQ(Pixel(x, y) & 0x00FF0000u, inside ? 0x00040000u : 0u) << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(ReferenceRasterizerTest, AScreenQuadFromZeroToTwoCoversFourPixels)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    // The same through a vs_1_1 program and a ps_1_1 one.
    for (const bool version11 : {false, true})
    {
        if (version11)
        {
            UseVertexProgram("vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n");
            UsePixelProgram("ps_1_1\nmov r0, v0\n");
        }
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        device->GetReferenceRasterizer().ResetCounters();
        ASSERT_EQ(DrawRectangle(0, 0, 2, 2, {1, 0, 0, 1}), D3D_OK);
        EXPECT_EQ(Counters().pixelsCovered, 4u);
        EXPECT_EQ(LitPixels(), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    }
}

TEST_F(ReferenceRasterizerTest, CullModeDropsTrianglesByTheirScreenWinding)
{
    SetUpTarget(D3DFMT_A8R8G8B8);
    const std::vector<float> red = {1, 0, 0, 1};
    // (2, 2) -> (12, 2) -> (2, 12) turns clockwise on the screen, y pointing down.
    const std::vector<ReferenceTestVertex> clockwise = {At(2, 2, 0.5f, red), At(12, 2, 0.5f, red),
                                                        At(2, 12, 0.5f, red)};
    const std::vector<ReferenceTestVertex> anticlockwise = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case
    {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    const Case cases[] = {{D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true}, {D3DCULL_CW, true, false},
                          {D3DCULL_CW, false, true},   {D3DCULL_CCW, true, true},   {D3DCULL_CCW, false, false}};
    for (const Case& c : cases)
    {
        device->GetReferenceRasterizer().ResetCounters();
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, c.clockwise ? clockwise : anticlockwise), D3D_OK);
        EXPECT_EQ(Counters().trianglesCulled, c.drawn ? 0u : 1u) << "cull " << c.cull << " " << c.clockwise;
        EXPECT_EQ(Counters().pixelsCovered > 0, c.drawn) << "cull " << c.cull << " " << c.clockwise;
    }

    // A strip's second triangle runs against its first; the strip keeps one winding.
    device->GetReferenceRasterizer().ResetCounters();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    ASSERT_EQ(DrawRectangle(0, 0, 4, 4, red), D3D_OK);
    EXPECT_EQ(Counters().trianglesCulled, 0u);
    EXPECT_EQ(Counters().pixelsCovered, 16u);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ASSERT_EQ(DrawRectangle(0, 0, 4, 4, red), D3D_OK);
    EXPECT_EQ(Counters().trianglesCulled, 2u);
}

TEST_F(ReferenceRasterizerTest, ClippingCutsAtTheNearAndFarPlanes)
{
    SetUpTarget(D3DFMT_A8R8G8B8);
    // A band across the screen whose left side lies behind the near plane (or beyond the
    // far one) in clip space, with w growing to the right: the cut lies where z (or w - z)
    // crosses 0 along the clip-space edge, here at a computed, non-integer column.
    struct Case
    {
        const char* plane;
        float leftZ, rightZ;
        bool keepsRight;
    };
    const Case cases[] = {{"near", -1.0f, 2.0f, true}, {"far", 0.2f, 4.0f, false}};
    const float leftW = 1.0f, rightW = 3.0f;
    for (const Case& c : cases)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        device->GetReferenceRasterizer().ResetCounters();
        auto vertex = [&](bool right, float y) {
            ReferenceTestVertex v = At(0, y, 0.0f, {1, 0, 0, 1});
            const float w = right ? rightW : leftW;
            v.position[0] = right ? w : -w;
            v.position[1] *= w;
            v.position[2] = right ? c.rightZ : c.leftZ;
            v.position[3] = w;
            return v;
        };
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {vertex(false, 2), vertex(true, 2), vertex(false, 6), vertex(true, 6)}),
                  D3D_OK);
        // Distance to the plane along the edge: z for near, w - z for far.
        const float left = c.keepsRight ? c.leftZ : leftW - c.leftZ;
        const float right = c.keepsRight ? c.rightZ : rightW - c.rightZ;
        const float t = left / (left - right);
        const float x = -leftW + t * (rightW + leftW), w = leftW + t * (rightW - leftW);
        const float cut = (x / w + 1.0f) * 0.5f * width;
        ASSERT_NE(cut, std::floor(cut));
        EXPECT_EQ(Counters().primitivesClipped, 2u) << c.plane;
        for (int px = 0; px < width; ++px)
        {
            const bool lit = c.keepsRight ? px > cut : px < cut;
            EXPECT_EQ((Pixel(px, 4) & 0x00FF0000u) != 0, lit) << c.plane << " column " << px << " cut " << cut;
        }
    }
}

TEST_F(ReferenceRasterizerTest, GeometryFarOutsideOrNotFiniteShadesOnlyWhatIsVisible)
{
    SetUpTarget(D3DFMT_A8R8G8B8);
    const std::vector<float> red = {1, 0, 0, 1};
    // Far beyond the guard band on every side: clipped, and only the screen's pixels shaded.
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, {At(-1e7f, -1e7f, 0.5f, red), At(3e7f, -1e7f, 0.5f, red),
                                        At(-1e7f, 3e7f, 0.5f, red)}),
              D3D_OK);
    EXPECT_EQ(Counters().primitivesClipped, 1u);
    EXPECT_EQ(Counters().pixelsShaded, static_cast<std::uint64_t>(width * height));
    EXPECT_EQ(LitPixels().size(), static_cast<std::size_t>(width * height));

    // Near the largest floats, where differences of coordinates overflow a float and where
    // no float or double places the cuts exactly: the draw stays on the screen, finite.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    device->GetReferenceRasterizer().ResetCounters();
    std::vector<ReferenceTestVertex> extreme = {At(0, 0, 0.5f, red), At(0, 0, 0.5f, red), At(0, 0, 0.5f, red)};
    extreme[0].position[0] = -3e38f, extreme[0].position[1] = 1.0f;
    extreme[1].position[0] = 3e38f, extreme[1].position[1] = 1.0f;
    extreme[2].position[0] = 0.0f, extreme[2].position[1] = -3e38f;
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, extreme), D3D_OK);
    EXPECT_LE(Counters().pixelsShaded, static_cast<std::uint64_t>(width * height));
    EXPECT_EQ(Counters().pixelsShaded, Counters().pixelsWritten);

    // Inside the guard band but past the viewport: not clipped, still only visible pixels.
    device->GetReferenceRasterizer().ResetCounters();
    ASSERT_EQ(DrawRectangle(-100, 8, 400, 10, red), D3D_OK);
    EXPECT_EQ(Counters().primitivesClipped, 0u);
    EXPECT_EQ(Counters().pixelsShaded, static_cast<std::uint64_t>(width * 2));

    // Wholly off screen, or with a position that is not finite: nothing.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    device->GetReferenceRasterizer().ResetCounters();
    ASSERT_EQ(DrawRectangle(20, 0, 40, 10, red), D3D_OK);
    std::vector<ReferenceTestVertex> broken = {At(1, 1, 0.5f, red), At(12, 1, 0.5f, red), At(1, 12, 0.5f, red)};
    for (const float bad : {NAN, INFINITY})
    {
        broken[1].position[0] = bad;
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, broken), D3D_OK);
    }
    EXPECT_EQ(Counters().primitivesRejected, 4u);
    EXPECT_EQ(Counters().pixelsCovered, 0u);
    EXPECT_TRUE(LitPixels().empty());
}

TEST_F(ReferenceRasterizerTest, ColoursAndCoordinatesInterpolatePerspectiveCorrect)
{
    SetUpTarget(D3DFMT_A8R8G8B8);
    UsePixelProgram("ps_2_0\ndcl v0\ndcl t0\nmov r0, v0\nmov r0.g, t0.x\nmov oC0, r0\n");
    // A band from w = 1 on the left edge of the screen to w = 4 on the right, red and the
    // texture coordinate going from 0 to 1.
    const float leftW = 1.0f, rightW = 4.0f;
    auto vertex = [&](bool right, float y) {
        ReferenceTestVertex v = At(right ? width : 0, y, 0.5f, {right ? 1.0f : 0.0f, 0, 0, 1}, right ? rightW : leftW);
        v.texcoord[0] = right ? 1.0f : 0.0f;
        return v;
    };
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {vertex(false, 0), vertex(true, 0), vertex(false, 16), vertex(true, 16)}),
              D3D_OK);
    for (int x = 0; x < width; ++x)
    {
        // The screen position x/width * 2 - 1 = (-w0 + (w0 + w1) t) / (w0 + (w1 - w0) t).
        const float ndc = x * 2.0f / width - 1.0f;
        const float t = (ndc + 1.0f) * leftW / ((rightW + leftW) - ndc * (rightW - leftW));
        const int expected = static_cast<int>(std::lround(t * 255.0f));
        for (const int y : {3, 12})
        {
            const D3DCOLOR pixel = Pixel(x, y);
            EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), expected, 1) << "red at " << x;
            EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), expected, 1) << "coordinate at " << x;
        }
    }
}

TEST_F(ReferenceRasterizerTest, ViewportMapsClipSpaceDownwardsAndScissorLimitsPixels)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 16, 16, D3DFMT_D24S8);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    const D3DVIEWPORT9 viewport = {4, 2, 8, 6, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    // The upper half of clip space (y from 0 to 1) at z = 0.5.
    auto vertex = [](float x, float y) {
        ReferenceTestVertex v = {};
        v.position[0] = x, v.position[1] = y, v.position[2] = 0.5f, v.position[3] = 1.0f;
        v.color[0] = v.color[3] = 1.0f;
        return v;
    };
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {vertex(-1, 1), vertex(1, 1), vertex(-1, 0), vertex(1, 0)}), D3D_OK);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 5;
            EXPECT_EQ((Pixel(x, y) & 0x00FF0000u) != 0, inside) << x << ", " << y;
            EXPECT_NEAR(Depth(x, y), inside ? 0.25f + 0.5f * 0.5f : 1.0f, 1e-6f) << x << ", " << y;
        }
    }

    // With the scissor on, only its rectangle (inside the viewport) is touched.
    device->GetReferenceRasterizer().ResetCounters();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    const RECT scissor = {6, 0, 9, 4};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {vertex(-1, 1), vertex(1, 1), vertex(-1, -1), vertex(1, -1)}), D3D_OK);
    EXPECT_EQ(Counters().pixelsCovered, 3u * 2u);
    EXPECT_EQ(LitPixels(), (std::set<std::pair<int, int>>{{6, 2}, {7, 2}, {8, 2}, {6, 3}, {7, 3}, {8, 3}}));
}

TEST_F(ReferenceRasterizerTest, LinesLightPixelsAlongTheirMajorAxis)
{
    SetUpTarget(D3DFMT_A8R8G8B8);
    const std::vector<float> red = {1, 0, 0, 1};
    struct Case
    {
        float x0, y0, x1, y1;
        bool lastPixel;
        std::set<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        // From centre to centre: the start, not the end unless LASTPIXEL.
        {2, 3, 6, 3, false, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {2, 3, 6, 3, true, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {6, 3, 2, 3, false, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        // y-major, starting between centres.
        {4, 1.5f, 4, 5, false, {{4, 2}, {4, 3}, {4, 4}}},
        // x-major with slope 1/2: y = 1 + (x - 1) / 2 rounded, halves going down the screen.
        {1, 1, 5, 3, false, {{1, 1}, {2, 2}, {3, 2}, {4, 3}}},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_LASTPIXEL, c.lastPixel ? 1 : 0);
        ASSERT_EQ(Draw(D3DPT_LINELIST, {At(c.x0, c.y0, 0.5f, red), At(c.x1, c.y1, 0.5f, red)}), D3D_OK);
        EXPECT_EQ(LitPixels(), c.pixels) << c.x0 << ", " << c.y0 << " to " << c.x1 << ", " << c.y1;
    }

    // A strip draws its segments in turn.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_LASTPIXEL, 0);
    ASSERT_EQ(Draw(D3DPT_LINESTRIP, {At(1, 1, 0.5f, red), At(4, 1, 0.5f, red), At(4, 4, 0.5f, red)}), D3D_OK);
    EXPECT_EQ(LitPixels(), (std::set<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}}));
}

TEST_F(ReferenceRasterizerTest, IndexedDrawsFetchVerticesThroughTheBuffersAndBaseVertex)
{
    SetUpTarget(D3DFMT_A8R8G8B8);
    // Two rectangles of four vertices each; the indices draw one as a strip of two
    // triangles, the base vertex picks which.
    std::vector<ReferenceTestVertex> vertices = {At(0, 0, 0.5f, {1, 0, 0, 1}), At(4, 0, 0.5f, {1, 0, 0, 1}),
                                                 At(0, 4, 0.5f, {1, 0, 0, 1}), At(4, 4, 0.5f, {1, 0, 0, 1}),
                                                 At(8, 8, 0.5f, {0, 1, 0, 1}), At(12, 8, 0.5f, {0, 1, 0, 1}),
                                                 At(8, 12, 0.5f, {0, 1, 0, 1}), At(12, 12, 0.5f, {0, 1, 0, 1})};
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(ReferenceTestVertex)),
                                         D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertexBuffer, nullptr),
              D3D_OK);
    void* memory = nullptr;
    ASSERT_EQ(vertexBuffer->Lock(0, 0, &memory, 0), D3D_OK);
    std::memcpy(memory, vertices.data(), vertices.size() * sizeof(ReferenceTestVertex));
    vertexBuffer->Unlock();
    const std::uint16_t indices[] = {0, 1, 2, 3};
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(sizeof(indices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                        &indexBuffer, nullptr),
              D3D_OK);
    ASSERT_EQ(indexBuffer->Lock(0, 0, &memory, 0), D3D_OK);
    std::memcpy(memory, indices, sizeof(indices));
    indexBuffer->Unlock();
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(ReferenceTestVertex));
    device->SetIndices(indexBuffer);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);

    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Counters().verticesShaded, 4u);
    EXPECT_EQ(Counters().pixelsWritten, 16u);
    EXPECT_EQ(Pixel(9, 9), 0xFF00FF00u);
    EXPECT_EQ(Pixel(1, 1), 0u);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(Pixel(5, 5), 0u);

    vertexBuffer->Release();
    indexBuffer->Release();
}
