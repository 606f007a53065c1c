/*
 * Drives the Direct3D 9 graphics device against a simulated Direct3D and checks what arrives
 * there: translated states, matrices, lights, textures, draws, pixels read back and the handling
 * of a lost device. The tests call setters or draws through device, then read the result with
 * State() or StandIn() and count calls with Calls() or Recorder(). The device remembers what it
 * has sent, so the counts depend on the values set earlier in the same test, and InvalidateState
 * drops that memory. The modelview matrix and the lights are read after a small triangle is drawn,
 * because the draw sends them. The tests at the end have a fixture of their own and check which
 * device is created from the registered factories.
 */
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"
#include "Tests/Runtime/GfxDevice/d3d/GfxDeviceD3D9TestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Direct3D 9 takes float render states as the raw bits of the float in a DWORD, so the value read
// back must be reinterpreted, not converted.
float FloatOf(DWORD bits)
{
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules, which a pointer
    // cast would do.
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

// Checks the translation of the simple setters, then the cache behind them. The order matters: the
// repeats further down use the last value given to each setter, so a changed value above must be
// changed there as well.
TEST_F(GfxDeviceD3D9Test, RenderStatesTranslateAndRepeatsMakeNoCall)
{
    device->SetDepthState(kDepthWriteOff, kFuncGreater);
    EXPECT_EQ(State(D3DRS_ZFUNC), D3DCMP_GREATER);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);
    // The indirect depth write mode takes its value from this call, so it has to be set before
    // kDepthWriteIndirect is used. The disabled depth function becomes a test that passes for
    // every pixel.
    device->SetIndirectDepthWrite(false);
    device->SetDepthState(kDepthWriteIndirect, kFuncDisabled);
    EXPECT_EQ(State(D3DRS_ZFUNC), D3DCMP_ALWAYS);

    device->SetAlphaTest(kFuncLess, 0.5f, false);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(State(D3DRS_ALPHAFUNC), D3DCMP_LESS);
    // The reference is scaled to 0..255 and cut off, not rounded: 0.5 × 255 = 127.5 gives 127.
    EXPECT_EQ(State(D3DRS_ALPHAREF), 127u);
    // Disabling is checked on the enable state alone; the function and reference need not change
    // for it.
    device->SetAlphaTest(kFuncDisabled, 0.5f, false);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), 0u);

    device->SetColorMask(8 | 1);
    EXPECT_EQ(State(D3DRS_COLORWRITEENABLE), 1u | 8u);
    device->SetNormalizationMode(kNormalizationScale);
    EXPECT_EQ(State(D3DRS_NORMALIZENORMALS), 1u);

    // The extra factor is fixed at 1 so that the expected slope and bias below follow from the
    // arguments alone.
    device->extraDepthOffsetFactor = 1.0f;
    device->SetDepthOffset(1.0f, 2.0f);
    EXPECT_FLOAT_EQ(FloatOf(State(D3DRS_SLOPESCALEDEPTHBIAS)), 1.0f);
    // Offset units are scaled to Direct3D's depth range by 1.44e-6, so 2 units become 2.88e-6.
    EXPECT_FLOAT_EQ(FloatOf(State(D3DRS_DEPTHBIAS)), 2.0f * 1.44e-6f);

    const float fogColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device->EnableFog(kFogExp2, 1.0f, 10.0f, 0.25f, fogColor);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(State(D3DRS_FOGTABLEMODE), D3DFOG_EXP2);
    EXPECT_FLOAT_EQ(FloatOf(State(D3DRS_FOGDENSITY)), 0.25f);
    // The float colour is packed as A8R8G8B8: red 1 and alpha 1 with no green or blue give FF, FF,
    // 00, 00.
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0xFFFF0000u);

    // Every setter again with the same values: nothing reaches Direct3D.
    const int before = Recorder().GetTotalCalls();
    // Only the indirect pair is repeated, because the cache holds the latest depth state and the
    // first pair would count as a change.
    device->SetDepthState(kDepthWriteIndirect, kFuncDisabled);
    device->SetAlphaTest(kFuncDisabled, 0.5f, false);
    device->SetColorMask(8 | 1);
    device->SetNormalizationMode(kNormalizationScale);
    device->SetDepthOffset(1.0f, 2.0f);
    device->EnableFog(kFogExp2, 1.0f, 10.0f, 0.25f, fogColor);
    // The total covers calls of every kind, so a setter that sent its value by some other Direct3D
    // call would show here too.
    EXPECT_EQ(Recorder().GetTotalCalls(), before);

    // After InvalidateState the cache knows nothing, so the setter is sent again.
    device->InvalidateState();
    // Counted after InvalidateState and not before, because InvalidateState sends default states
    // of its own.
    const int afterInvalidate = Calls("SetRenderState");
    device->SetColorMask(8 | 1);
    EXPECT_EQ(Calls("SetRenderState"), afterInvalidate + 1);
    // Fog was on before: not knowing, the first DisableFog must switch it off.
    device->DisableFog();
    // The second call finds fog known to be off and sends nothing. The expected total of 2 is one
    // call for the colour mask and one for fog.
    device->DisableFog();
    EXPECT_EQ(Calls("SetRenderState"), afterInvalidate + 2) << "FOGENABLE once";
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
}

// Checks the translation of blend factors and the special pair (One, Zero), which means no
// blending. The blocks build on each other, since the pair leaves the factors of the previous
// block in place.
TEST_F(GfxDeviceD3D9Test, BlendingTableAndTheOneZeroPair)
{
    // One pair of engine factors with the Direct3D factors it must turn into.
    struct Case
    {
        int src, dst;
        DWORD d3dSrc, d3dDst;
    };
    // The constant colour and constant alpha factors share one Direct3D pair, because Direct3D 9
    // has a single blend factor constant for both.
    const Case cases[] = {
        {kBlendSrcAlpha, kBlendOneMinusSrcAlpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {kBlendDstColor, kBlendZero, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
        {kBlendConstantAlpha, kBlendOneMinusConstantAlpha, D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR},
        {kBlendConstantColor, kBlendOneMinusConstantColor, D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR},
        {kBlendSrcAlphaSaturate, kBlendOne, D3DBLEND_SRCALPHASAT, D3DBLEND_ONE},
    };
    for (const Case& c : cases)
    {
        device->SetBlendFunc(c.src, c.dst);
        EXPECT_EQ(State(D3DRS_SRCBLEND), c.d3dSrc) << c.src;
        EXPECT_EQ(State(D3DRS_DESTBLEND), c.d3dDst) << c.dst;
        // None of the pairs in the table is (One, Zero), so blending must be on after each of
        // them.
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
    }
    // One, Zero only switches blending off; the factors stay as they were.
    device->SetBlendFunc(kBlendOne, kBlendZero);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u);
    // SRCALPHASAT comes from the last row of the table. Adding a row after it changes the value
    // expected here.
    EXPECT_EQ(State(D3DRS_SRCBLEND), D3DBLEND_SRCALPHASAT);
    // The indirect factors stand for what they were given; (One, Zero) through them is off.
    device->SetIndirectBlendFactors(kBlendDstAlpha, kBlendOneMinusDstAlpha);
    // Indirect A stands for the first factor given to SetIndirectBlendFactors and B for the
    // second, so the source becomes destination alpha and the destination its inverse.
    device->SetBlendFunc(kBlendIndirectA, kBlendIndirectB);
    EXPECT_EQ(State(D3DRS_SRCBLEND), D3DBLEND_DESTALPHA);
    EXPECT_EQ(State(D3DRS_DESTBLEND), D3DBLEND_INVDESTALPHA);
    device->SetIndirectBlendFactors(kBlendOne, kBlendZero);
    device->SetBlendFunc(kBlendIndirectA, kBlendIndirectB);
    // The indirect factors must be resolved before the pair is compared with (One, Zero);
    // comparing the indirect names themselves would leave blending on.
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u);
    // After a state reset the cache no longer knows blending is on: (One, Zero) still
    // switches it off.
    device->SetBlendFunc(kBlendSrcAlpha, kBlendOne);
    // Blending is really on in Direct3D at this point while the cache is emptied, so a setter that
    // took unknown to mean off would skip the call that is needed.
    device->InvalidateState();
    device->SetBlendFunc(kBlendOne, kBlendZero);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u);
}

// Three flags can each reverse the winding, and two reversals cancel out. An even number of set
// flags culls front faces as D3DCULL_CW, an odd number as D3DCULL_CCW.
TEST_F(GfxDeviceD3D9Test, CullingFollowsTheParityOfTheWindingFlags)
{
    // A combination of the three flags and the Direct3D cull mode expected for front culling; back
    // culling must give the opposite one.
    struct Case
    {
        bool odd, revert, invert;
        DWORD front;
    };
    // Counting the set flags row by row gives 0, 1, 2, 3 and 1, hence CW, CCW, CW, CCW and CCW.
    const Case cases[] = {
        {false, false, false, D3DCULL_CW}, {false, false, true, D3DCULL_CCW}, {true, false, true, D3DCULL_CW},
        {true, true, true, D3DCULL_CCW},   {false, true, false, D3DCULL_CCW},
    };
    device->SetCullMode(kCullFront);
    for (const Case& c : cases)
    {
        device->SetOddNegativeScale(c.odd);
        device->SetRevertBackfacing(c.revert);
        device->SetInvertProjectionMatrix(c.invert);
        // Only the flags were set since the last SetCullMode, so the flag setters themselves have
        // to bring the Direct3D cull mode up to date.
        EXPECT_EQ(State(D3DRS_CULLMODE), c.front) << c.odd << c.revert << c.invert;
        device->SetCullMode(kCullBack);
        EXPECT_EQ(State(D3DRS_CULLMODE), c.front == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW);
        // Back to front culling, so that the next case again depends on the flag setters alone.
        device->SetCullMode(kCullFront);
    }
    device->SetCullMode(kCullOff);
    // With culling off the winding flags, still set from the last case, have no influence.
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_NONE);
}

// The engine's projection stays unchanged on the stack, while Direct3D gets a converted copy whose
// depth runs from 0 at the near plane to 1 at the far plane.
TEST_F(GfxDeviceD3D9Test, ProjectionBecomesDirect3DDepthAndTheStackKeepsTheEngineMatrix)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 1.0f, 5.0f);
    device->SetProjectionMatrix(ortho);
    EXPECT_EQ(device->GetProjectionStack().GetTop(), ortho);
    // The projection as Direct3D holds it, applied after the view flip to camera-space
    // points at the near and far planes (z = -1 and -5 in the engine's camera space).
    const D3DMATRIX projection = StandIn().GetTransform(D3DTS_PROJECTION);
    const D3DMATRIX view = StandIn().GetTransform(D3DTS_VIEW);
    // Carries a point on the z axis through view and projection in Direct3D's row-vector order,
    // where the translation sits in row 3. x and y are zero and drop out, and the division by w
    // makes the helper valid for perspective matrices too.
    auto depth = [&](float engineZ) {
        const float z = engineZ * view.m[2][2];
        const float clipZ = z * projection.m[2][2] + projection.m[3][2];
        const float clipW = z * projection.m[2][3] + projection.m[3][3];
        return clipZ / clipW;
    };
    EXPECT_NEAR(depth(-1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(-5.0f), 1.0f, 1e-6f);
    // An orthographic depth is linear: the view flip turns -3 into 3, and (3 - 1) / (5 - 1) = 0.5.
    // A depth range left at -1..1 would give 0 here.
    EXPECT_NEAR(depth(-3.0f), 0.5f, 1e-6f);

    // Rendering into a texture flips y of the projection.
    const float yBefore = projection.m[1][1];
    // Setting the flag must resend the projection at once, as no SetProjectionMatrix follows
    // before the check.
    device->SetInvertProjectionMatrix(true);
    EXPECT_FLOAT_EQ(StandIn().GetTransform(D3DTS_PROJECTION).m[1][1], -yBefore);
    // Taken back before the stack test, which compares with the projection read while the flag was
    // off.
    device->SetInvertProjectionMatrix(false);

    Matrix4x4f other;
    other.SetPerspective(60.0f, 2.0f, 0.3f, 100.0f);
    // Pushing saves the orthographic projection; the perspective one set next must be gone after
    // the pop.
    device->PushMatrices();
    device->SetProjectionMatrix(other);
    device->PopMatrices();
    EXPECT_EQ(device->GetProjectionStack().GetTop(), ortho);
    // Popping has to update Direct3D as well as the stack. The orthographic entry is 1 / (5 - 1) =
    // 0.25 and the perspective one about 1.003, so a projection left behind would be noticed.
    EXPECT_FLOAT_EQ(StandIn().GetTransform(D3DTS_PROJECTION).m[2][2], projection.m[2][2]);
}

// Checks the order of multiplication on the modelview stack, the form in which a draw sends the
// matrix, and that a pop brings back the pushed one.
TEST_F(GfxDeviceD3D9Test, ModelviewStackAndMatricesAtTheDraw)
{
    Matrix4x4f view, model, product;
    view.SetTranslate(Vector3f{0.0f, 0.0f, -10.0f});
    model.SetScale(Vector3f{2.0f, 2.0f, 2.0f});
    device->SetModelviewMatrix(view);
    device->PushModelviewMatrix();
    device->MultModelviewMatrix(model);
    // The new matrix is multiplied on the right, view × model, so the model's scale applies to a
    // vertex before the view's translation.
    MultiplyMatrices4x4(product, view, model);
    Matrix4x4f current;
    device->GetModelviewMatrix(current);
    EXPECT_EQ(current, product);
    // A draw sends the modelview as the world matrix and the view flip as the view.
    device->ImmediateBegin(kPrimitiveTriangles);
    // One triangle is enough: the matrices are sent with the draw, not when they are set.
    for (int i = 0; i < 3; ++i)
        device->ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device->ImmediateEnd();
    const D3DMATRIX world = StandIn().GetTransform(D3DTS_WORLD);
    // The engine matrix goes over byte for byte, without a transpose. The view flip must stay out
    // of it, because it is sent separately as the view transform.
    EXPECT_EQ(std::memcmp(&world, product.m_Data, sizeof(world)), 0);
    EXPECT_FLOAT_EQ(StandIn().GetTransform(D3DTS_VIEW).m[2][2], -1.0f);
    device->PopModelviewMatrix();
    device->GetModelviewMatrix(current);
    EXPECT_EQ(current, view);
    device->LoadIdentityModelview();
    device->GetModelviewMatrix(current);
    Matrix4x4f identity;
    // SetIdentity returns the matrix it fills, so it can be used directly as the expected value.
    EXPECT_EQ(current, identity.SetIdentity());
}

// Long immediate runs are split into several draws, and a split may fall only between whole
// primitives, or a triangle, quad or line would be torn apart.
TEST_F(GfxDeviceD3D9Test, ImmediateBatchesRestartOnPrimitiveBoundaries)
{
    // What is drawn and the draws expected from it, one entry in primitives for each draw.
    struct Case
    {
        int primitive;
        int vertices;
        D3DPRIMITIVETYPE type;
        // The primitive counts of the draws made.
        std::vector<UINT> primitives;
    };
    // A batch ends at the first primitive boundary at or past 8192 vertices. For triangles that is
    // 8193 = 3 × 2731, leaving 3 vertices for one more. 8192 quad vertices are 2048 quads or 4096
    // triangles, and the 8 left over make 4. A strip of 5 vertices fits in one draw and gives 5 -
    // 2 = 3 triangles.
    const Case cases[] = {
        {kPrimitiveTriangles, 8193 + 3, D3DPT_TRIANGLELIST, {2731, 1}},
        {kPrimitiveQuads, 8192 + 8, D3DPT_TRIANGLELIST, {4096, 4}},
        {kPrimitiveLines, 8192 + 2, D3DPT_LINELIST, {4096, 1}},
        {kPrimitiveTriangleStrip, 5, D3DPT_TRIANGLESTRIP, {3}},
    };
    for (const Case& c : cases)
    {
        // The draws of the previous case must go, as the records are compared by index from 0.
        Recorder().draws.clear();
        device->ImmediateBegin(c.primitive);
        device->ImmediateColor(1.0f, 0.5f, 0.0f, 1.0f);
        for (int i = 0; i < c.vertices; ++i)
            device->ImmediateVertex(static_cast<float>(i % 7), static_cast<float>(i % 5), 0.0f);
        device->ImmediateEnd();
        // Fatal on a mismatch, because the loop below indexes the recorded draws by the expected
        // count.
        ASSERT_EQ(Recorder().draws.size(), c.primitives.size()) << c.primitive;
        for (std::size_t i = 0; i < c.primitives.size(); ++i)
        {
            const StandInDrawRecord& draw = Recorder().draws[i];
            EXPECT_EQ(draw.type, c.type);
            EXPECT_EQ(draw.primitiveCount, c.primitives[i]);
            EXPECT_TRUE(draw.userPointer);
            // The vertex has one fixed layout whatever was set: position and normal of 12 bytes
            // each, a colour of 4 and eight texture coordinates of 12 make 124 bytes in 3 + 8 = 11
            // elements.
            EXPECT_EQ(draw.stride, 124u);
            EXPECT_EQ(draw.declaration.size(), 11u);
        }
        // Ending a batch must leave no vertices behind, or they would be drawn with the next one.
        EXPECT_EQ(device->GetImmediateVertexCount(), 0u);
    }
    // Quads are two triangles each through the shared index pattern.
    Recorder().draws.clear();
    device->ImmediateBegin(kPrimitiveQuads);
    for (int i = 0; i < 8; ++i)
        device->ImmediateVertex(0.0f, 0.0f, 0.0f);
    device->ImmediateEnd();
    ASSERT_EQ(Recorder().draws.size(), 1u);
    // Corners 0 to 3 give the triangles 1, 2, 0 and 2, 3, 0. The second quad repeats the pattern
    // with 4 added to each index.
    const std::vector<std::uint16_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(Recorder().draws[0].indices, expected);

    // A unit beyond eight is an error and changes nothing.
    ReportRecorder reports;
    // Units count from 0, so 7 is the last valid one and 8 the first to be refused.
    device->ImmediateTexCoord(8, 1.0f, 1.0f, 1.0f);
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].message, "Invalid unit for texcoord");
    EXPECT_NE(reports.Get()[0].file.find("GfxDeviceD3D9"), std::string::npos);
}

// Follows lights, material, ambient and colour material from the engine's setters to the Direct3D
// values found after a draw, then checks what a second draw sends again.
TEST_F(GfxDeviceD3D9Test, LightsMaterialAndAmbientReachTheFixedFunctionStates)
{
    Matrix4x4f view;
    // A pure translation moves light positions and leaves directions alone, so the checks below
    // can tell the two apart. It is set before the lights, whose positions are expected relative
    // to it.
    view.SetTranslate(Vector3f{1.0f, 2.0f, 3.0f});
    device->SetModelviewMatrix(view);
    LightData point;
    point.type = kLightPoint;
    point.position[0] = 1.0f;
    point.position[3] = 1.0f;
    point.color = {0.5f, 0.25f, 1.0f, 1.0f};
    point.range = 10.0f;
    point.quadraticAttenuation = 0.2f;
    // The spot starts as a copy of the point light and keeps its position, colour, range and
    // attenuation.
    LightData spot = point;
    spot.type = kLightSpot;
    spot.spotAngle = 60.0f;
    spot.spotDirection[2] = -1.0f;
    LightData directional;
    directional.type = kLightDirectional;
    directional.position[1] = -1.0f;
    directional.color = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetLight(0, point, false);
    device->SetLight(1, spot, false);
    device->SetLight(2, directional, false);
    device->EnableLight(0);
    device->EnableLight(1);
    device->EnableLight(2);
    device->SetLighting(true, true);
    device->SetMaterial(ColorRGBAf{0.1f, 0.1f, 0.1f, 1}, ColorRGBAf{1, 1, 1, 1}, ColorRGBAf{1, 1, 1, 1},
                        ColorRGBAf{0, 0, 0, 1}, 2.0f);
    // Values outside 0..1 on purpose, to show that each component is clamped before packing.
    const float ambient[4] = {2.0f, 0.5f, -1.0f, 1.0f};
    device->SetAmbient(ambient);
    device->SetColorMaterial(kColorMatAmbientAndDiffuse);

    device->ImmediateBegin(kPrimitiveTriangles);
    for (int i = 0; i < 3; ++i)
        device->ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device->ImmediateEnd();

    const D3DLIGHT9* d3dPoint = StandIn().GetLight(0);
    ASSERT_NE(d3dPoint, nullptr);
    EXPECT_EQ(d3dPoint->Type, D3DLIGHT_POINT);
    // The position went through the view: (1, 0, 0) plus the translation (1, 2, 3) gives (2, 2,
    // 3).
    EXPECT_FLOAT_EQ(d3dPoint->Position.x, 2.0f);
    EXPECT_FLOAT_EQ(d3dPoint->Position.y, 2.0f);
    EXPECT_FLOAT_EQ(d3dPoint->Position.z, 3.0f);
    EXPECT_FLOAT_EQ(d3dPoint->Attenuation2, 0.2f);
    EXPECT_FLOAT_EQ(d3dPoint->Diffuse.g, 0.25f);
    const D3DLIGHT9* d3dSpot = StandIn().GetLight(1);
    ASSERT_NE(d3dSpot, nullptr);
    EXPECT_EQ(d3dSpot->Type, D3DLIGHT_SPOT);
    // Direct3D wants full cone angles in radians. The 60 degree spot angle is the outer cone Phi,
    // and the inner cone Theta is half of it, 30 degrees.
    EXPECT_NEAR(d3dSpot->Theta, 30.0f / 180.0f * 3.1415927f, 1e-6f);
    EXPECT_NEAR(d3dSpot->Phi, 60.0f / 180.0f * 3.1415927f, 1e-6f);
    const D3DLIGHT9* d3dDirectional = StandIn().GetLight(2);
    ASSERT_NE(d3dDirectional, nullptr);
    EXPECT_EQ(d3dDirectional->Type, D3DLIGHT_DIRECTIONAL);
    // Directions only rotate: the translation of the view does not move them.
    EXPECT_FLOAT_EQ(d3dDirectional->Direction.y, -1.0f);
    EXPECT_FLOAT_EQ(d3dDirectional->Direction.x, 0.0f);
    EXPECT_TRUE(StandIn().IsLightEnabled(0) && StandIn().IsLightEnabled(1) && StandIn().IsLightEnabled(2));
    EXPECT_FALSE(StandIn().IsLightEnabled(3));
    // The shininess of 2.0 passed to SetMaterial arrives as a specular power of 128.
    EXPECT_FLOAT_EQ(StandIn().GetMaterial().Power, 128.0f);
    // Clamped and packed: 2.0 becomes FF, -1.0 becomes 00, and 0.5 × 255 = 127.5 is rounded up to
    // 80 hex. The alpha test reference, by contrast, is cut off to 127.
    EXPECT_EQ(State(D3DRS_AMBIENT), 0xFFFF8000u);
    EXPECT_EQ(State(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), 1u);
    EXPECT_EQ(State(D3DRS_COLORVERTEX), 1u);
    EXPECT_EQ(State(D3DRS_AMBIENTMATERIALSOURCE), D3DMCS_COLOR1);
    EXPECT_EQ(State(D3DRS_DIFFUSEMATERIALSOURCE), D3DMCS_COLOR1);
    // Only ambient and diffuse follow the vertex colour in this mode; specular must stay with the
    // material.
    EXPECT_EQ(State(D3DRS_SPECULARMATERIALSOURCE), D3DMCS_MATERIAL);

    // A second draw resends lights and material but not the unchanged switches.
    const int lightEnables = Calls("LightEnable");
    const int ambientAndSwitches = Calls("SetRenderState");
    const int lights = Calls("SetLight");
    // Switching one light off costs a single LightEnable call at the next draw. The two lights
    // still on, 0 and 2, account for the two SetLight calls.
    device->DisableLight(1);
    device->ImmediateBegin(kPrimitiveTriangles);
    for (int i = 0; i < 3; ++i)
        device->ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device->ImmediateEnd();
    EXPECT_EQ(Calls("LightEnable"), lightEnables + 1);
    EXPECT_FALSE(StandIn().IsLightEnabled(1));
    EXPECT_EQ(Calls("SetLight"), lights + 2);
    EXPECT_EQ(Calls("SetRenderState"), ambientAndSwitches);
}

// Checks how the kind of texture matrix is chosen when the board lacks cube maps and projected
// textures, and where the translation has to sit in the matrix sent.
TEST_F(GfxDeviceD3D9Test, TextureTransformsOnABoardWithoutCubeMapsOrProjection)
{
    // The capabilities are global and are lowered before the first transform is set, so every
    // choice below is made for the lesser board.
    gGraphicsCaps.hasCubeMap = false;
    gGraphicsCaps.hasProjectedTextures = false;
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f{0.25f, 0.5f, 0.0f});
    const float scaleOffset[4] = {1, 1, 0.25f, 0.5f};
    device->SetTexture(0, 0, kTexDim2D, false);
    device->SetTextureTransform(0, kTexDim2D, kTexGenDisabled, false, matrix, -1, scaleOffset);
    // A plain 2D translation needs only two output coordinates, which is also what the transform
    // flags must tell Direct3D after the draw.
    EXPECT_EQ(device->GetFixedFunctionKey().GetMatrixKind(0), kTexMatrixTwoComponent);
    device->ImmediateBegin(kPrimitiveTriangles);
    for (int i = 0; i < 3; ++i)
        device->ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device->ImmediateEnd();
    EXPECT_EQ(StandIn().GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
    // Two-component coordinates take their translation from Direct3D's third row.
    const D3DMATRIX sent = StandIn().GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0));
    // Direct3D extends a two-component coordinate to (u, v, 1), so a translation left in the
    // fourth row would have no effect.
    EXPECT_FLOAT_EQ(sent.m[2][0], 0.25f);
    EXPECT_FLOAT_EQ(sent.m[2][1], 0.5f);

    // A projective matrix on this board is sent as a three-component one.
    Matrix4x4f projective;
    projective.SetIdentity();
    // A nonzero entry in the bottom row besides the last makes the resulting w depend on the
    // coordinate, and this marks the matrix as projective.
    projective.Get(3, 2) = 1.0f;
    device->SetTextureTransform(0, kTexDim2D, kTexGenDisabled, false, projective, -1, scaleOffset);
    EXPECT_EQ(device->GetFixedFunctionKey().GetMatrixKind(0), kTexMatrixThreeComponent);
    // The key holds the reduced kind, but the state still records in bit 0 that unit 0 was given a
    // projective matrix.
    EXPECT_TRUE(device->GetFixedFunctionState().projectiveTextures & 1u);
    // Units beyond eight bind textures but never enter the key.
    device->SetTextureTransform(9, kTexDim2D, kTexGenSphereMap, false, matrix, -1, scaleOffset);
    // Sphere map generation was requested for unit 9, yet the unit must not report it, as the key
    // has room for eight units only.
    EXPECT_FALSE(device->HasTexGen(9));
}

// The channels bound for a buffer draw decide the vertex colour flag and the coordinate set of
// each unit. The later draws change one binding at a time to count exactly what is sent again.
TEST_F(GfxDeviceD3D9Test, BufferDrawsFollowTheirChannelsIntoTheFixedFunctionStates)
{
    // A triangle with colours and a second UV set that feeds unit 0.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::uint32_t colors[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    // The first UV set is present in the buffer but not bound at first, so the unit has to pick
    // set 1 by its binding and not by the order of the data.
    const float uvs[6] = {};
    const float uvs2[6] = {0, 0, 1, 0, 0, 1};
    std::uint16_t indices[3] = {0, 1, 2};
    VertexStreamSource source;
    // The stream source holds pointers to non-const data, hence the casts on the constant arrays.
    source.channels[kShaderChannelVertex] = const_cast<float*>(positions);
    source.channels[kShaderChannelColor] = const_cast<std::uint32_t*>(colors);
    source.channels[kShaderChannelTexCoord0] = const_cast<float*>(uvs);
    source.channels[kShaderChannelTexCoord1] = const_cast<float*>(uvs2);
    std::unique_ptr<VBO> vbo = MakeFilledVBO(source, 3, indices, 3);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    // The second UV set feeds the coordinates of unit 0, so source and unit number differ and a
    // mix-up of the two would show.
    channels.Bind(kShaderChannelTexCoord1, kVertexCompTexCoord0);
    device->SetTexture(0, 0, kTexDim2D, false);
    // Direct3D's own fixed-function states serve boards without vertex shaders 2.0.
    gGraphicsCaps.d3dHasVertexShader20 = false;
    vbo->DrawVBO(channels, 0, 3, false, 1, 0, 3);
    ASSERT_EQ(Recorder().draws.size(), 1u);
    EXPECT_FALSE(Recorder().draws[0].userPointer);
    EXPECT_TRUE(device->GetFixedFunctionKey().HasVertexColor());
    EXPECT_EQ(device->GetFixedFunctionKey().GetTexCoordSource(0), kTexSourceUV1);
    // Stage 0 reads coordinate set 1, the place of the second UV set.
    EXPECT_EQ(StandIn().GetTextureStageState(0, D3DTSS_TEXCOORDINDEX), 1u);
    // Units past the one in use are reset once, not on every draw, and the unit in use keeps
    // its coordinate set and transform flags: a repeated draw sends no stage state.
    EXPECT_EQ(StandIn().GetTextureStageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    const int stageStates = Calls("SetTextureStageState");
    vbo->DrawVBO(channels, 0, 3, false, 1, 0, 3);
    EXPECT_EQ(Calls("SetTextureStageState"), stageStates);
    // Another coordinate source sends the unit's index again, once.
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    vbo->DrawVBO(channels, 0, 3, false, 1, 0, 3);
    EXPECT_EQ(StandIn().GetTextureStageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Calls("SetTextureStageState"), stageStates + 1);
    vbo->DrawVBO(channels, 0, 3, false, 1, 0, 3);
    EXPECT_EQ(Calls("SetTextureStageState"), stageStates + 1);
    vbo.reset();
}

// A texture id can be used again after deletion. The unit cache must drop the deleted id, or
// binding the new texture under the same id would look like a repeat and leave the unit empty.
TEST_F(GfxDeviceD3D9Test, DeletedTexturesAreForgottenInTheUnitCache)
{
    const std::uint8_t pixels[4 * 4 * 4] = {};
    device->UploadTexture2D(7, kTexDim2D, pixels, 4, 4, kTexFormatARGB32, 1, true, 0);
    ASSERT_TRUE(device->IsTexture(7));
    device->SetTexture(3, 7, kTexDim2D, false);
    // Counted after the first bind, so that the repeat below must add nothing.
    const int binds = Calls("SetTexture");
    device->SetTexture(3, 7, kTexDim2D, false);
    EXPECT_EQ(Calls("SetTexture"), binds);
    device->DeleteTexture(7);
    EXPECT_FALSE(device->IsTexture(7));
    // Deleting also unbinds the texture from the unit that held it.
    EXPECT_EQ(StandIn().GetBoundTexture(3), nullptr);
    device->UploadTexture2D(7, kTexDim2D, pixels, 4, 4, kTexFormatARGB32, 1, true, 0);
    const int before = Calls("SetTexture");
    device->SetTexture(3, 7, kTexDim2D, false);
    // Same unit and same id as before the deletion, yet the bind must reach Direct3D because the
    // texture behind the id is a new one.
    EXPECT_EQ(Calls("SetTexture"), before + 1);
    EXPECT_NE(StandIn().GetBoundTexture(3), nullptr);
    device->DisableTextureUnit(3);
    EXPECT_EQ(StandIn().GetBoundTexture(3), nullptr);
}

// Binding a texture sends only the sampler states the stage does not hold already; after
// InvalidateState every state goes out again.
TEST_F(GfxDeviceD3D9Test, BindingSendsOnlyTheSamplerStatesTheStageLacks)
{
    const std::uint8_t pixels[4 * 4 * 4] = {};
    for (int id : {7, 8, 9})
        device->UploadTexture2D(id, kTexDim2D, pixels, 4, 4, kTexFormatARGB32, 1, true, 0);
    // Textures 7 and 8 share all their parameters and 9 differs only in wrapping, so each bind
    // below has a known number of states to change.
    device->SetTextureParams(7, kTexDim2D, kTexFilterBilinear, kTexWrapRepeat, 1, false);
    device->SetTextureParams(8, kTexDim2D, kTexFilterBilinear, kTexWrapRepeat, 1, false);
    device->SetTextureParams(9, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false);
    // The first bind fills the cache for stage 2; the count is taken after it.
    device->SetTexture(2, 7, kTexDim2D, false);
    const int samplerStates = Calls("SetSamplerState");
    device->SetTexture(2, 8, kTexDim2D, false);
    EXPECT_EQ(Calls("SetSamplerState"), samplerStates) << "the same states as texture 7";
    device->SetTexture(2, 9, kTexDim2D, false);
    // Wrapping applies to the U, V and W directions, three sampler states, while the filter states
    // stay as they are.
    EXPECT_EQ(Calls("SetSamplerState"), samplerStates + 3) << "the three addressing modes";
    EXPECT_EQ(StandIn().GetSamplerState(2, D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    device->SetTexture(1, 8, kTexDim2D, false);
    EXPECT_GT(Calls("SetSamplerState"), samplerStates + 3) << "another stage holds nothing known";
    device->InvalidateState();
    const int afterInvalidate = Calls("SetSamplerState");
    // Texture 9 was already bound to this stage, but nothing is known after the reset. The full
    // set is seven states, the three addressing modes among them.
    device->SetTexture(2, 9, kTexDim2D, false);
    EXPECT_EQ(Calls("SetSamplerState"), afterInvalidate + 7);
}

// The same projection twice sends it once; fog switched off and on in one mode sends the
// mode once.
TEST_F(GfxDeviceD3D9Test, ProjectionAndFogAreSentOnlyOnChange)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 2.0f, 0.5f, 50.0f);
    device->SetProjectionMatrix(projection);
    const int transforms = Calls("SetTransform");
    device->SetProjectionMatrix(projection);
    EXPECT_EQ(Calls("SetTransform"), transforms);
    // Counts the calls that gave Direct3D a value it already held. Zero means that even the first
    // SetProjectionMatrix sent nothing needlessly.
    EXPECT_EQ(Recorder().GetUnchangedCalls("SetTransform"), 0);

    const float fogColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    device->EnableFog(kFogExp2, 0.0f, 0.0f, 0.1f, fogColor);
    // Switching fog off leaves mode, density and colour in Direct3D, so the same fog needs only
    // the enable when it comes back.
    device->DisableFog();
    const int renderStates = Calls("SetRenderState");
    device->EnableFog(kFogExp2, 0.0f, 0.0f, 0.1f, fogColor);
    EXPECT_EQ(Calls("SetRenderState"), renderStates + 1) << "FOGENABLE alone";
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
}

// Function, factors and enables are cached one by one. Each step changes a single value and must
// cost a single render state call.
TEST_F(GfxDeviceD3D9Test, AlphaFunctionAndBlendFactorsAreSentOnlyOnChange)
{
    device->SetAlphaTest(kFuncGreater, 0.5f, false);
    // Disabling must not make the cache forget the function, because Direct3D still holds it.
    device->SetAlphaTest(kFuncDisabled, 0.5f, false);
    int renderStates = Calls("SetRenderState");
    // Switched on again with the function it had: the enable alone.
    device->SetAlphaTest(kFuncGreater, 0.5f, false);
    EXPECT_EQ(Calls("SetRenderState"), renderStates + 1);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(State(D3DRS_ALPHAFUNC), D3DCMP_GREATER);
    // Only the function differs here; the enable and the reference are already right.
    device->SetAlphaTest(kFuncLEqual, 0.5f, false);
    EXPECT_EQ(Calls("SetRenderState"), renderStates + 2);
    EXPECT_EQ(State(D3DRS_ALPHAFUNC), D3DCMP_LESSEQUAL);

    // A factor pair where one side changes sends that side alone.
    device->SetBlendFunc(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    renderStates = Calls("SetRenderState");
    // The pair holds One but is not (One, Zero), so blending stays on and only the source factor
    // changes.
    device->SetBlendFunc(kBlendOne, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(Calls("SetRenderState"), renderStates + 1);
    device->SetBlendFunc(kBlendOne, kBlendOne);
    EXPECT_EQ(Calls("SetRenderState"), renderStates + 2);
    EXPECT_EQ(State(D3DRS_SRCBLEND), D3DBLEND_ONE);
    EXPECT_EQ(State(D3DRS_DESTBLEND), D3DBLEND_ONE);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
    // Covers the whole test: no render state was sent with the value it already had.
    EXPECT_EQ(Recorder().GetUnchangedCalls("SetRenderState"), 0);
}

// On a vertex shader 2.0 board immediate-mode draws take Direct3D's fixed-function states
// and buffer draws the generated shader: going from one to the other sends only what
// changed, and each keeps its states right.
TEST_F(GfxDeviceD3D9Test, SwitchingFixedFunctionPathsSendsOnlyWhatChanged)
{
    // The switch between the two paths happens only on such a board, so on another one the counts
    // below would prove nothing.
    ASSERT_TRUE(gGraphicsCaps.d3dHasVertexShader20);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::uint32_t colors[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    std::uint16_t indices[3] = {0, 1, 2};
    VertexStreamSource source;
    source.channels[kShaderChannelVertex] = const_cast<float*>(positions);
    source.channels[kShaderChannelNormal] = const_cast<float*>(normals);
    source.channels[kShaderChannelColor] = const_cast<std::uint32_t*>(colors);
    std::unique_ptr<VBO> vbo = MakeFilledVBO(source, 3, indices, 3);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    // Draws the same triangle as the buffer does, with the same normal, so the two paths differ in
    // how they draw and not in what.
    auto drawImmediate = [&] {
        device->ImmediateBegin(kPrimitiveTriangles);
        device->ImmediateNormal(0.0f, 0.0f, 1.0f);
        for (int i = 0; i < 3; ++i)
            device->ImmediateVertex(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        device->ImmediateEnd();
    };
    auto drawBuffer = [&] { vbo->DrawVBO(channels, 0, 3, false, 1, 0, 3); };
    // Counts how often the world matrix was sent although Direct3D already held the same one.
    auto unchangedWorld = [&] { return Recorder().GetUnchangedItems().count("SetTransform world 0"); };

    Matrix4x4f view;
    view.SetTranslate(Vector3f{0.0f, 0.0f, -5.0f});
    device->SetModelviewMatrix(view);
    LightData light;
    light.type = kLightDirectional;
    light.position[2] = 1.0f;
    light.color = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetLight(0, light, false);
    device->EnableLight(0);
    device->SetLighting(true, false);
    device->SetColorMaterial(kColorMatAmbientAndDiffuse);
    const float ambient[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device->SetAmbient(ambient);
    // A first round on both paths sends everything once. What is counted afterwards comes only
    // from switching between them.
    drawImmediate();
    drawBuffer();

    Recorder().ClearCounts();
    for (int round = 0; round < 2; ++round)
    {
        drawImmediate();
        drawBuffer();
    }
    // Two rounds of two draws each; clearing the counts also dropped the draws of the first round.
    ASSERT_EQ(Recorder().draws.size(), 4u);
    EXPECT_EQ(Recorder().GetUnchangedCalls("SetRenderState"), 0) << "ambient, lighting, colour material";
    EXPECT_EQ(Recorder().GetUnchangedCalls("SetVertexShaderConstantI"), 0) << "the light loop counts";
    EXPECT_EQ(unchangedWorld(), 0u);
    // A8R8G8B8 of the ambient colour: 255 × (1, 0.2, 0.4, 0.6).
    EXPECT_EQ(State(D3DRS_AMBIENT), 0xFF336699u);

    // Lighting and colour material off after a buffer draw reach the immediate path.
    device->SetLighting(false, false);
    device->SetColorMaterial(kColorMatDisabled);
    drawImmediate();
    EXPECT_EQ(State(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(State(D3DRS_COLORVERTEX), 0u);

    // After InvalidateState the defaults it sent are known: a plain draw repeats none.
    device->InvalidateState();
    Recorder().ClearCounts();
    drawImmediate();
    EXPECT_EQ(Recorder().GetUnchangedCalls("SetRenderState"), 0);
    EXPECT_EQ(unchangedWorld(), 0u);

    // A device back from a loss without a reset starts with no shader bound: the next buffer
    // draw binds the generated shader again.
    drawBuffer();
    // Kept to check further down that the same shader object is bound again and not a new one.
    IDirect3DVertexShader9* generated = StandIn().GetVertexShader();
    ASSERT_NE(generated, nullptr);
    // Only the lost flag is set and no failing answer is queued, so BeginFrame finds the device
    // usable and clears the flag without a reset.
    SetD3D9DeviceLost(true);
    device->BeginFrame();
    EXPECT_FALSE(IsD3D9DeviceLost());
    drawBuffer();
    EXPECT_EQ(StandIn().GetVertexShader(), generated);
    device->EndFrame();
    vbo.reset();
}

// Pixels come back as four bytes in the order R, G, B, A, with the bottom row first. Each case
// uses a different colour in the two rows, so a missing flip would show.
TEST_F(GfxDeviceD3D9Test, ReadPixelsConvertsEachFormatAndTurnsRowsBottomUp)
{
    // A target format, the colours written to its two rows and the bytes expected for each.
    struct Case
    {
        D3DFORMAT format;
        D3DCOLOR top, bottom;
        std::uint8_t expectTop[4], expectBottom[4];
    };
    // The X byte is passed on as alpha. Narrow channels are shifted up with zeros below, so a full
    // 5-bit red reads F8 and not FF, and the lowest bit of a 6-bit green reads 04. A format
    // without alpha gives 255, and a one-bit alpha gives 128 or 0.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 0x80102030u, 0xFF405060u, {0x10, 0x20, 0x30, 0x80}, {0x40, 0x50, 0x60, 0xFF}},
        {D3DFMT_R5G6B5, 0xFFF80400u, 0xFF0000F8u, {0xF8, 0x04, 0x00, 255}, {0x00, 0x00, 0xF8, 255}},
        {D3DFMT_A1R5G5B5, 0xFFF80000u, 0x000008F8u, {0xF8, 0x00, 0x00, 128}, {0x00, 0x08, 0xF8, 0}},
    };
    for (const Case& c : cases)
    {
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(StandIn().CreateRenderTarget(4, 2, c.format, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
        // Set directly on the simulated device, so ReadPixels must ask Direct3D for the current
        // target and its format.
        StandIn().SetRenderTarget(0, target);
        StandInSurface& surface = *static_cast<StandInSurface*>(target);
        for (UINT x = 0; x < 4; ++x)
        {
            WriteStandInSurfacePixel(surface, x, 0, c.top);
            WriteStandInSurfacePixel(surface, x, 1, c.bottom);
        }
        std::uint8_t rgba[2 * 2 * 4] = {};
        // Starts at column 1 of a target four pixels wide, so a row is copied from within a wider
        // one.
        ASSERT_TRUE(device->ReadPixels(1, 0, 2, 2, rgba)) << c.format;
        // Output row 0 is the rectangle's bottom row.
        EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + 4), std::vector<std::uint8_t>(c.expectBottom, c.expectBottom + 4))
            << c.format;
        // A row of two pixels takes 8 bytes, so the second output row, the target's top one,
        // starts at byte 8.
        EXPECT_EQ(std::vector<std::uint8_t>(rgba + 8, rgba + 12), std::vector<std::uint8_t>(c.expectTop, c.expectTop + 4))
            << c.format;
        // The back buffer has to be the target again before this one is released, for the next
        // case and for the check after the loop.
        RestoreD3D9BackBufferTarget();
        target->Release();
    }
    // A rectangle reaching outside the target fails without an invalid call and leaves no
    // surface behind.
    std::uint8_t rgba[4 * 4 * 4];
    const int alive = StandIn().GetAliveObjects();
    // The back buffer is 64 × 32, while this rectangle ends at 62 + 4 = 66 and 30 + 4 = 34.
    EXPECT_FALSE(device->ReadPixels(62, 30, 4, 4, rgba));
    // An unchanged number of live objects shows that the failing path released whatever it had
    // created.
    EXPECT_EQ(StandIn().GetAliveObjects(), alive);
}

// Checks viewport clipping and clearing, then the two copies from the screen. The copies take rows
// counted from the bottom, and Direct3D counts from the top.
TEST_F(GfxDeviceD3D9Test, ClearFillsTheViewportAndGrabAndReadBackTakeTheFlippedRectangle)
{
    // A viewport reaching outside the target is sent as the part inside it.
    device->SetViewport(-4, 8, 100, 40);
    EXPECT_EQ(StandIn().GetViewport().X, 0u);
    EXPECT_EQ(StandIn().GetViewport().Y, 8u);
    EXPECT_EQ(StandIn().GetViewport().Width, 64u);
    // From 8 to 48 only the rows up to 32 exist, which leaves 24. In the same way x from -4 to 96
    // is cut to 0..64.
    EXPECT_EQ(StandIn().GetViewport().Height, 24u);
    int kept[4];
    device->GetViewport(kept);
    // The engine gets back the rectangle it set; the clipping applies only to what is sent.
    EXPECT_EQ(kept[0], -4);
    // The whole target again, as a clear fills only the viewport.
    device->SetViewport(0, 0, 64, 32);
    device->Clear(true, true, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
    StandInSurface& back = *static_cast<StandInSurface*>(StandIn().GetBoundRenderTarget());
    EXPECT_EQ(ReadStandInSurfacePixel(back, 10, 10), 0xFFFF0000u);
    // Mark the rows the engine calls 0 and 1 from the bottom: Direct3D rows 31 and 30.
    for (UINT x = 0; x < 64; ++x)
    {
        WriteStandInSurfacePixel(back, x, 31, 0xFF00FF00u);
        WriteStandInSurfacePixel(back, x, 30, 0xFF0000FFu);
    }
    int bytes = 0;
    RenderTextureHandle rt = device->CreateRenderTexture(21, 8, 2, 0, true, false, false, 0, bytes);
    ASSERT_NE(rt, nullptr);
    // The size reported for the new texture is also added to the device's running total.
    EXPECT_EQ(device->renderTextureBytes, bytes);
    // Two rows from the bottom of a target 32 high start at Direct3D row 32 - 0 - 2 = 30.
    device->GrabIntoRenderTexture(rt, 4, 0, 8, 2);
    IDirect3DBaseTexture9* texture = device->GetTextureMap().Find(21);
    ASSERT_NE(texture, nullptr);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(0, &level), D3D_OK);
    const StandInSurface& copy = *static_cast<StandInSurface*>(level);
    // The grab keeps the top-down order: row 30, blue, lands in row 0 of the texture and row 31,
    // green, in row 1.
    EXPECT_EQ(ReadStandInSurfacePixel(copy, 0, 1), 0xFF00FF00u);
    EXPECT_EQ(ReadStandInSurfacePixel(copy, 7, 0), 0xFF0000FFu);
    // GetSurfaceLevel adds a reference, which has to be given back before the texture is
    // destroyed.
    level->Release();
    // Reading back counts the screen's rows from the bottom as the grab does: engine rows
    // 0 and 1, bottom row first.
    std::uint8_t rgba[2 * 4] = {};
    ASSERT_TRUE(device->ReadPixels(4, 0, 1, 2, rgba));
    // The inner parentheses keep the macro from splitting its argument at the commas of the list.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + 8), (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0, 255, 255}));
    // Takes the handle by reference and sets it to null, and the size is subtracted from the
    // running total.
    device->DestroyRenderTexture(rt, bytes);
    EXPECT_EQ(rt, nullptr);
    EXPECT_EQ(device->renderTextureBytes, 0);
}

// With a limit on queued frames, each frame makes one query, and presenting must wait until no
// more than one is outstanding.
TEST_F(GfxDeviceD3D9Test, QueuedFramesLeaveAtMostOneQueryPending)
{
    device->maxQueuedFrames = 2;
    // Makes queries answer as pending for some polls, so the device really has to wait for them.
    Recorder().queryPendingPolls = 3;
    for (int frame = 0; frame < 4; ++frame)
    {
        device->BeginFrame();
        EXPECT_FALSE(device->IsOutsideFrame());
        device->EndFrame();
        EXPECT_TRUE(device->IsOutsideFrame());
        device->PresentFrame();
        EXPECT_LE(device->GetPendingFrameQueries(), 1u);
    }
    EXPECT_EQ(Calls("CreateQuery"), 4);
    EXPECT_EQ(StandIn().GetFramesPresented(), 4);
    // Without a limit no query is made.
    device->maxQueuedFrames = -1;
    device->BeginFrame();
    device->EndFrame();
    EXPECT_EQ(Calls("CreateQuery"), 4);
}

// Goes through a loss step by step: a failing present, a frame while lost, a reset that fails, a
// reset that works and a normal frame. Answers are queued in the simulated device just before the
// frame that uses them.
TEST_F(GfxDeviceD3D9Test, TheLostDeviceFrameByFrame)
{
    RenderTextureHandle rt = nullptr;
    int bytes = 0;
    rt = device->CreateRenderTexture(5, 16, 16, 0, true, false, false, 0, bytes);
    ASSERT_NE(rt, nullptr);
    // The release function is a plain function pointer, so its lambda cannot capture anything and
    // reaches the locals through statics.
    static RenderTextureHandle* sHandle = nullptr;
    static GfxDeviceD3D9* sDevice = nullptr;
    static int sBytes = 0;
    sHandle = &rt;
    sDevice = device.get();
    sBytes = bytes;
    SetD3D9ReleaseRenderTexturesFunction([] { sDevice->DestroyRenderTexture(*sHandle, sBytes); });

    // The loss is noticed when presenting, so the frame before it still begins and ends normally.
    Recorder().presentResults.push_back(D3DERR_DEVICELOST);
    device->BeginFrame();
    device->EndFrame();
    device->PresentFrame();
    EXPECT_FALSE(device->IsValidState());

    // Still lost: no scene, no calls beyond the question.
    Recorder().cooperativeLevelResults.push_back(D3DERR_DEVICELOST);
    Recorder().ClearCounts();
    device->BeginFrame();
    device->SetColorMask(2);
    device->Clear(true, false, ColorRGBAf(), 1.0f);
    device->EndFrame();
    device->PresentFrame();
    // The single call is the question whether the device is back; the mask, the clear and the
    // present must all stop before Direct3D.
    EXPECT_EQ(Recorder().GetTotalCalls(), 1);
    EXPECT_TRUE(device->IsOutsideFrame());

    // A reset that finds the device lost again stays silent and lost.
    {
        ReportRecorder reports;
        CapturedOutput output;
        // The device reports that it can be reset, but the reset itself answers that it is lost
        // again. Only accepted resets are counted, so the number stays 0.
        Recorder().cooperativeLevelResults.push_back(D3DERR_DEVICENOTRESET);
        Recorder().resetResults.push_back(D3DERR_DEVICELOST);
        device->BeginFrame();
        EXPECT_FALSE(device->IsValidState());
        EXPECT_TRUE(reports.Get().empty());
        EXPECT_EQ(output.Text(), "");
        EXPECT_EQ(StandIn().GetResets(), 0);
    }

    // Ready for a reset: the render texture is released first, so the reset is accepted.
    Recorder().cooperativeLevelResults.push_back(D3DERR_DEVICENOTRESET);
    device->BeginFrame();
    EXPECT_EQ(rt, nullptr);
    EXPECT_EQ(StandIn().GetResets(), 1);
    EXPECT_TRUE(device->IsValidState());
    // The frame that resets the device does not open a scene; drawing starts with the next
    // BeginFrame.
    EXPECT_TRUE(device->IsOutsideFrame());

    device->BeginFrame();
    EXPECT_FALSE(device->IsOutsideFrame());
    device->EndFrame();
    device->PresentFrame();
    // Only the last present succeeded; the failed one and the one skipped while lost do not count.
    EXPECT_EQ(StandIn().GetFramesPresented(), 1);
    // The function must go before the test ends, because its statics point at a local handle.
    SetD3D9ReleaseRenderTexturesFunction(nullptr);
}

// The engine may go on calling after the Direct3D device is gone. Each call here has to return
// without using it, and a frame is never entered.
TEST_F(GfxDeviceD3D9Test, WithoutADirect3DDeviceFrameOperationsDoNothing)
{
    ReleaseD3D9Device();
    device->BeginFrame();
    EXPECT_TRUE(device->IsOutsideFrame());
    device->Clear(true, true, ColorRGBAf(), 1.0f);
    device->SetBlendFunc(kBlendSrcAlpha, kBlendOne);
    device->ImmediateBegin(kPrimitiveTriangles);
    device->ImmediateVertex(0, 0, 0);
    device->ImmediateVertex(1, 0, 0);
    device->ImmediateVertex(0, 1, 0);
    device->ImmediateEnd();
    std::uint8_t rgba[4];
    // Failure is reported by the return value, so a caller can tell that the buffer was not
    // filled.
    EXPECT_FALSE(device->ReadPixels(0, 0, 1, 1, rgba));
    device->EndFrame();
    device->PresentFrame();
    EXPECT_TRUE(device->IsOutsideFrame());
}

TEST_F(GfxDeviceD3D9Test, StageCombinersForAModulatedTexture)
{
    TextureStage stage;
    stage.colorCombiner = 0x01010103u; // texture × primary
    stage.alphaCombiner = 0x01050004u; // texture alpha
    stage.hasConstantColor = true;
    // Components 0 and 3 are red and alpha; with the others at zero they give the texture factor
    // FFFF0000 checked below.
    stage.constantColor.components[0].SetLiteral(1.0f);
    stage.constantColor.components[3].SetLiteral(1.0f);
    // Boards without pixel shaders combine through the texture stages.
    gGraphicsCaps.d3dHasPixelShaders = false;
    TextureCombinersHandle combiners = device->CreateTextureCombiners(1, &stage, true, false);
    ASSERT_NE(combiners, nullptr);
    device->SetTextureCombiners(combiners, 0);
    EXPECT_EQ(StandIn().GetTextureStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(StandIn().GetTextureStageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(StandIn().GetTextureStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    // The stage after the last one used must be disabled, since Direct3D goes on combining until
    // it meets a disabled stage.
    EXPECT_EQ(StandIn().GetTextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(State(D3DRS_TEXTUREFACTOR), 0xFFFF0000u);
    device->DeleteTextureCombiners(combiners);
    EXPECT_EQ(combiners, nullptr);
}

// Applying combiners again, on either path, sends only what the device does not hold: no
// stage state, texture factor or pixel shader the second time, also after programs were
// unbound; the same colour twice sends TEXTUREFACTOR once.
TEST_F(GfxDeviceD3D9Test, CombinersAppliedAgainSendNothing)
{
    TextureStage stage;
    stage.colorCombiner = 0x01010103u; // texture × primary
    stage.alphaCombiner = 0x01050004u; // texture alpha
    stage.hasConstantColor = true;
    stage.constantColor.components[0].SetLiteral(1.0f);
    // Both paths in turn. The shader path comes last on purpose, because the part after the loop
    // needs its shader still bound.
    for (const bool pixelShaders : {false, true})
    {
        SCOPED_TRACE(pixelShaders ? "combiner shader" : "texture stages");
        gGraphicsCaps.d3dHasPixelShaders = pixelShaders;
        TextureCombinersHandle combiners = device->CreateTextureCombiners(1, &stage, true, false);
        ASSERT_NE(combiners, nullptr);
        device->SetTextureCombiners(combiners, 0);
        const bool shaderBound = StandIn().GetPixelShader() != nullptr;
        EXPECT_EQ(shaderBound, pixelShaders);
        const int stageStates = Calls("SetTextureStageState"), renderStates = Calls("SetRenderState"),
                  pixelShaderCalls = Calls("SetPixelShader");
        device->SetTextureCombiners(combiners, 0);
        // Unbinds programs between two uses of the same combiners. This must not cost the combiner
        // shader its binding or make it be sent again.
        device->SetGpuPrograms(-1, 0, -1, 0);
        device->SetTextureCombiners(combiners, 0);
        EXPECT_EQ(Calls("SetTextureStageState"), stageStates);
        EXPECT_EQ(Calls("SetRenderState"), renderStates);
        EXPECT_EQ(Calls("SetPixelShader"), pixelShaderCalls);
        EXPECT_EQ(StandIn().GetPixelShader() != nullptr, pixelShaders);
        device->DeleteTextureCombiners(combiners);
    }
    // Back to the stages: the combiner shader is unbound once.
    gGraphicsCaps.d3dHasPixelShaders = false;
    TextureCombinersHandle combiners = device->CreateTextureCombiners(1, &stage, true, false);
    device->SetTextureCombiners(combiners, 0);
    // The stages take effect only when no pixel shader is bound, so going back to them has to
    // unbind the one left by the loop.
    EXPECT_EQ(StandIn().GetPixelShader(), nullptr);
    device->DeleteTextureCombiners(combiners);

    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    const int renderStates = Calls("SetRenderState");
    device->SetColor(color);
    device->SetColor(color);
    EXPECT_EQ(Calls("SetRenderState"), renderStates + 1);
    // Holds for the whole test: the pixel shader was never set to the one already bound.
    EXPECT_EQ(Recorder().GetUnchangedCalls("SetPixelShader"), 0);
}

namespace
{
// A factory that returns null counts as a failed creation, so the fallback can be followed to its
// end without a real OpenGL device.
GfxDevice* CreateNoOpenGL()
{
    return nullptr;
}

// The device choice with the Direct3D 9 factories registered and OpenGL refusing.
struct D3D9DeviceChoiceTest : ::testing::Test
{
    D3D9DeviceChoiceTest()
    {
        RegisterGfxDeviceD3D9Creator();
        RegisterGfxDeviceCreator(kGfxDeviceKindOpenGL, CreateNoOpenGL);
    }
    // Everything touched here is global, so it is put back for the tests that follow. The device
    // goes first, while its library and factories are still in place; DestroyGfxDevice also runs
    // when the test created none.
    ~D3D9DeviceChoiceTest() override
    {
        DestroyGfxDevice();
        for (GfxDeviceKind kind : {kGfxDeviceKindD3D9, kGfxDeviceKindD3D9Reference, kGfxDeviceKindOpenGL})
            RegisterGfxDeviceCreator(kind, nullptr);
        OfferStandInD3D9Library(false);
        ResetStandInProfile();
        gGraphicsCaps = GraphicsCaps();
    }
};
} // namespace

// The library is not offered, so Direct3D 9 fails, and the OpenGL fallback refuses as well. The
// exact output shows that both steps were taken in this order.
TEST_F(D3D9DeviceChoiceTest, WithoutTheLibraryTheChoiceFallsBackToOpenGL)
{
    CapturedOutput output;
    EXPECT_FALSE(CreateGfxDevice(GfxDeviceChoice()));
    EXPECT_EQ(output.Text(), "d3d: no D3D9 installed\nD3D9 initialization failed, using OpenGL\n");
}

TEST_F(D3D9DeviceChoiceTest, TheReferenceDeviceIsMadeWhenAskedFor)
{
    OfferStandInD3D9Library(true);
    GfxDeviceChoice choice;
    // Forcing the reference device must win over the renderer setting below, which asks for
    // OpenGL.
    choice.forceD3D9Reference = true;
    choice.rendererSetting = kGfxRendererSettingOpenGL;
    CapturedOutput output;
    ASSERT_TRUE(CreateGfxDevice(choice));
    EXPECT_EQ(GetGfxDevice().rendererType, kGfxRendererD3D9);
    EXPECT_TRUE(GetGfxDevice().usesHalfTexelOffset);
    EXPECT_NE(output.Text().find("Direct3D:\n"), std::string::npos);
    // Only the fixed parts of the text are searched for, as the adapter's name follows.
    EXPECT_NE(output.Text().find("    Renderer: REF on "), std::string::npos);
    EXPECT_NE(output.Text().find("    Vendor:   REFERENCE\n"), std::string::npos);
    // Offered only on request: the hardware kind finds no hardware device on the reference adapter.
    DestroyGfxDevice();
    // The default choice asks for hardware, which the reference adapter does not have, and OpenGL
    // refuses, so no device is left to create.
    EXPECT_FALSE(CreateGfxDevice(GfxDeviceChoice()));
}
