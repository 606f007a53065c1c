#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// A device with a 16 x 8 X8R8G8B8 back buffer and a D24S8 depth surface.
struct StandInStateTest : ::testing::Test
{
    // The fixture owns one reference, taken by new and given back in the destructor.
    StandInDevice* device;
    StandInRecorder* recorder;
    // Captures the messages of refused calls; the tests here judge by return values and counts. As
    // a member it outlives the destructor's body, so output from the device's release is captured
    // too.
    CapturedOutput quiet;

    StandInStateTest()
    {
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = 16;
        parameters.BackBufferHeight = 8;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.Windowed = 1;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        device = new StandInDevice(MakeStandInReferenceAdapter().caps, parameters, D3DCREATE_MIXED_VERTEXPROCESSING);
        recorder = &device->GetRecorder();
    }
    ~StandInStateTest() override { device->Release(); }
    // Gives whatever target is bound at the moment, which is the back buffer as long as a test
    // binds no other.
    StandInSurface& BackBuffer() { return *static_cast<StandInSurface*>(device->GetBoundRenderTarget()); }
};
} // namespace

TEST_F(StandInStateTest, SettersOutsideTheirEnumerationsAreRefusedAndCounted)
{
    struct Case
    {
        const char* what;
        // The lambdas capture nothing and so convert to a plain function pointer; the device comes
        // in as the argument.
        HRESULT (*call)(StandInDevice&);
    };
    const Case refused[] = {
        {"render state in a gap", [](StandInDevice& d) { return d.SetRenderState(static_cast<D3DRENDERSTATETYPE>(10), 0); }},
        {"blend 0", [](StandInDevice& d) { return d.SetRenderState(D3DRS_SRCBLEND, 0); }},
        {"compare 9", [](StandInDevice& d) { return d.SetRenderState(D3DRS_ZFUNC, 9); }},
        {"cull 4", [](StandInDevice& d) { return d.SetRenderState(D3DRS_CULLMODE, 4); }},
        {"boolean 2", [](StandInDevice& d) { return d.SetRenderState(D3DRS_LIGHTING, 2); }},
        {"fog mode 4", [](StandInDevice& d) { return d.SetRenderState(D3DRS_FOGTABLEMODE, 4); }},
        {"transform 4", [](StandInDevice& d) {
             const D3DMATRIX m = {};
             return d.SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &m);
         }},
        {"stage 8", [](StandInDevice& d) { return d.SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_MODULATE); }},
        {"colour op 0", [](StandInDevice& d) { return d.SetTextureStageState(0, D3DTSS_COLOROP, 0); }},
        {"transform flags 5", [](StandInDevice& d) { return d.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 5); }},
        {"vertex constants past 256", [](StandInDevice& d) {
             // Two vectors from register 255 would need 255 and 256, and the last one is 255. The
             // start alone is valid, so the count has to be checked with it.
             const float values[8] = {};
             return d.SetVertexShaderConstantF(255, values, 2);
         }},
        {"pixel constants past the 2.0 registers", [](StandInDevice& d) {
             // Registers run from 0 to 31, so 32 is the first one outside.
             const float values[4] = {};
             return d.SetPixelShaderConstantF(32, values, 1);
         }},
        {"integer constants past 16", [](StandInDevice& d) {
             const int values[4] = {};
             return d.SetVertexShaderConstantI(16, values, 1);
         }},
        {"spot light wider than its outer cone", [](StandInDevice& d) {
             // Type, direction and range are filled in with usable values, which leaves the inner
             // angle of 1.0 above the outer angle of 0.5 as the reason for the refusal.
             D3DLIGHT9 light = {};
             light.Type = D3DLIGHT_SPOT;
             light.Direction = {0, 0, 1};
             light.Range = 1.0f;
             light.Theta = 1.0f;
             light.Phi = 0.5f;
             return d.SetLight(0, &light);
         }},
        {"viewport beyond the target", [](StandInDevice& d) {
             // The left edge 8 plus the width 9 ends at 17, one pixel past the 16 of the back
             // buffer, while the height fits exactly.
             const D3DVIEWPORT9 viewport = {8, 0, 9, 8, 0.0f, 1.0f};
             return d.SetViewport(&viewport);
         }},
        {"clear without flags", [](StandInDevice& d) { return d.Clear(0, nullptr, 0, 0, 1.0f, 0); }},
        {"clear to depth 2", [](StandInDevice& d) { return d.Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.0f, 0); }},
    };
    int expected = 0;
    for (const Case& c : refused)
    {
        EXPECT_EQ(c.call(*device), D3DERR_INVALIDCALL) << c.what;
        // Comparing after each call pins a refusal to exactly one error; a total at the end could
        // hide one call counted twice and another not at all.
        EXPECT_EQ(recorder->GetValidationErrors(), ++expected) << c.what;
    }
    // The refused compare function 9 must leave the stored value alone, so the default is still
    // there.
    EXPECT_EQ(device->GetRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
}

TEST_F(StandInStateTest, RepeatedValuesCountAsUnchanged)
{
    // No earlier set is needed for a call to count as unchanged: the comparison is with the state
    // the device starts with.
    EXPECT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
    EXPECT_EQ(recorder->GetUnchangedCalls("SetRenderState"), 1) << "the default is LessEqual";
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    // A real change leaves the count where it was.
    EXPECT_EQ(recorder->GetUnchangedCalls("SetRenderState"), 1);
    const float constant[4] = {1, 2, 3, 4};
    device->SetVertexShaderConstantF(3, constant, 1);
    device->SetVertexShaderConstantF(3, constant, 1);
    EXPECT_EQ(recorder->GetUnchangedCalls("SetVertexShaderConstantF"), 1);
    EXPECT_FLOAT_EQ(device->GetVertexShaderConstantF(3)[2], 3.0f);
    // The first call turns the light on and is a change; just the second repeats it.
    device->LightEnable(2, 1);
    device->LightEnable(2, 1);
    EXPECT_EQ(recorder->GetUnchangedCalls("LightEnable"), 1);
    ASSERT_NE(device->GetLight(2), nullptr) << "enabling an unset light gives the default light";
    EXPECT_EQ(device->GetLight(2)->Type, D3DLIGHT_DIRECTIONAL);
    device->SetSoftwareVertexProcessing(1);
    device->SetSoftwareVertexProcessing(1);
    EXPECT_EQ(recorder->GetUnchangedCalls("SetSoftwareVertexProcessing"), 1);
    // Repeats are counted apart from errors, so none of the calls above adds one.
    EXPECT_EQ(recorder->GetValidationErrors(), 0);
}

// Unchanged transforms and constants are itemised by which transform and which registers,
// other setters by their method alone; the per-method counts include both.
TEST_F(StandInStateTest, UnchangedCallsAreItemisedByTransformAndRegisters)
{
    D3DMATRIX matrix = {};
    // A diagonal of 2 differs from the transforms the device starts with, so the first set of each
    // transform is a change.
    matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = matrix.m[3][3] = 2.0f;
    for (int i = 0; i < 3; ++i)
    {
        device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 2), &matrix);
        device->SetTransform(D3DTS_VIEW, &matrix);
    }
    device->SetTransform(D3DTS_VIEW, &matrix);
    const float constants[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    device->SetVertexShaderConstantF(8, &constants[0][0], 4);
    device->SetVertexShaderConstantF(8, &constants[0][0], 4);
    // Register 9 already holds 5, 6, 7, 8 from the four-register call, so this is unchanged
    // although no call with these arguments came before. It gets an item of its own because its
    // register range differs.
    device->SetVertexShaderConstantF(9, &constants[1][0], 1);
    device->SetPixelShaderConstantF(0, &constants[0][0], 1);
    device->SetPixelShaderConstantF(0, &constants[0][0], 1);
    device->LightEnable(1, 1);
    device->LightEnable(1, 1);

    // One less than the number of sets in each case: texture 2 is set three times, the view four
    // times. The constants of c8 to c11 are set twice, which gives one repeat.
    const std::map<std::string, int> expected = {{"SetTransform texture 2", 2},
                                                 {"SetTransform view", 3},
                                                 {"SetVertexShaderConstantF c8-c11", 1},
                                                 {"SetVertexShaderConstantF c9", 1},
                                                 {"SetPixelShaderConstantF c0", 1},
                                                 {"LightEnable", 1}};
    EXPECT_EQ(recorder->GetUnchangedItems(), expected);
    // The sum of the two transform items, 2 + 3. The vertex constants below likewise add 1 for
    // c8-c11 and 1 for c9.
    EXPECT_EQ(recorder->GetUnchangedCalls("SetTransform"), 5);
    EXPECT_EQ(recorder->GetUnchangedCalls("SetVertexShaderConstantF"), 2);
    // Calls by method include the changing ones: three for the texture transform and four for the
    // view.
    EXPECT_EQ(recorder->GetCallsByMethod().at("SetTransform"), 7);
    recorder->ClearCounts();
    EXPECT_TRUE(recorder->GetUnchangedItems().empty());
    EXPECT_EQ(recorder->GetValidationErrors(), 0);
}

TEST_F(StandInStateTest, ClearAndCopiesMovePixels)
{
    // Covers x from 4 to 11 and y from 2 to 5, so the pixels 4, 2 and 11, 5 read below are its
    // opposite corners.
    const D3DVIEWPORT9 viewport = {4, 2, 8, 4, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF112233u, 1.0f, 0),
              D3D_OK);
    EXPECT_EQ(ReadStandInSurfacePixel(BackBuffer(), 4, 2), 0xFF112233u);
    EXPECT_EQ(ReadStandInSurfacePixel(BackBuffer(), 11, 5), 0xFF112233u);
    EXPECT_NE(ReadStandInSurfacePixel(BackBuffer(), 3, 2), 0xFF112233u) << "outside the viewport";
    // Rectangles clear only where they lie inside the viewport.
    const RECT rects[2] = {{0, 0, 6, 3}, {10, 5, 20, 20}};
    // Right and bottom edges are exclusive. Cut to the viewport, the first rectangle leaves x 4 to
    // 5 in row 2, and the second x 10 to 11 in row 5.
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(ReadStandInSurfacePixel(BackBuffer(), 4, 2), 0xFF445566u);
    EXPECT_EQ(ReadStandInSurfacePixel(BackBuffer(), 5, 2), 0xFF445566u);
    EXPECT_EQ(ReadStandInSurfacePixel(BackBuffer(), 6, 2), 0xFF112233u) << "right of the first rectangle";
    EXPECT_EQ(ReadStandInSurfacePixel(BackBuffer(), 4, 3), 0xFF112233u) << "below the first rectangle";
    EXPECT_NE(ReadStandInSurfacePixel(BackBuffer(), 3, 2), 0xFF445566u) << "outside the viewport";
    EXPECT_EQ(ReadStandInSurfacePixel(BackBuffer(), 11, 5), 0xFF445566u);
    EXPECT_NE(ReadStandInSurfacePixel(BackBuffer(), 12, 5), 0xFF445566u) << "outside the viewport";

    // A scaled copy into a render target of half the size takes every second pixel.
    IDirect3DSurface9* half = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &half, nullptr), D3D_OK);
    // Each pixel stores its own position, x in the second lowest byte and y in the lowest, so a
    // copied pixel tells where it came from.
    for (UINT x = 0; x < 16; ++x)
        for (UINT y = 0; y < 8; ++y)
            WriteStandInSurfacePixel(BackBuffer(), x, y, 0xFF000000u | x << 8 | y);
    ASSERT_EQ(device->StretchRect(&BackBuffer(), nullptr, half, nullptr, D3DTEXF_NONE), D3D_OK);
    // The centre of pixel 3, 2 is 3.5, 2.5; doubled it gives 7, 5, the source pixel expected here.
    EXPECT_EQ(ReadStandInSurfacePixel(*static_cast<StandInSurface*>(half), 3, 2), 0xFF000000u | 7u << 8 | 5u);

    // Read back through system memory.
    IDirect3DSurface9* system = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(half, system), D3D_OK);
    D3DLOCKED_RECT locked;
    // A lock of one pixel: pBits points at the rectangle's corner, so the value is read without an
    // offset.
    const RECT rect = {3, 2, 4, 3};
    ASSERT_EQ(system->LockRect(&locked, &rect, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(locked.pBits), 0xFF000000u | 7u << 8 | 5u);
    EXPECT_EQ(system->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    system->UnlockRect();
    // The render target is not lockable, and the data copy wants system memory.
    EXPECT_EQ(half->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(half, half), D3DERR_INVALIDCALL);
    // The second lock, the lock of the render target and the copy into a surface outside system
    // memory.
    EXPECT_EQ(recorder->GetValidationErrors(), 3);
    system->Release();
    half->Release();
}

TEST_F(StandInStateTest, DrawsFromMemoryNeedADeclarationAndUnbindTheStream)
{
    // Nine floats are three vertices of 12 bytes, exactly what one triangle reads.
    const float vertices[9] = {};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12), D3DERR_INVALIDCALL);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    // Three floats of position take 12 bytes, so a stride of 8 is too small for the declaration.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 8), D3DERR_INVALIDCALL) << "stride";
    // Switched on just before the valid draw, so the list checked below starts with it.
    recorder->recordDraws = true;
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12), D3D_OK);
    const std::uint16_t indices[3] = {0, 1, 3};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices, 12),
              D3DERR_INVALIDCALL)
        << "index 3 outside three vertices";
    // Two draws were issued since recording began, but the refused one leaves no record.
    ASSERT_EQ(recorder->draws.size(), 1u);
    EXPECT_TRUE(recorder->draws[0].userPointer);
    // The draw without a declaration, the short stride and the index out of range.
    EXPECT_EQ(recorder->GetValidationErrors(), 3);
    declaration->Release();
}

TEST_F(StandInStateTest, EventQueriesStayPendingForTheInjectedPolls)
{
    // Has to be set before the polls: GetData then answers S_FALSE twice and S_OK on the third
    // call.
    recorder->queryPendingPolls = 2;
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    // Starts at 0, so the 1 checked after the last poll must have been written by GetData.
    BOOL done = 0;
    EXPECT_EQ(query->GetData(&done, sizeof(done), D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&done, sizeof(done), D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&done, sizeof(done), D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(done, 1);
    // A live query is a default-pool object: a reset waits for its release.
    EXPECT_EQ(device->GetAliveDefaultPoolObjects(), 1);
    query->Release();
    EXPECT_EQ(device->GetAliveDefaultPoolObjects(), 0);
}

TEST_F(StandInStateTest, TextureRectangleLocksRefuseCornersOutsideTheLevel)
{
    IDirect3DTexture9* texture = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    struct Case
    {
        RECT rect;
        bool accepted;
    };
    // A rectangle is accepted when 0 <= left < right <= 8, and likewise from top to bottom. The
    // last one is refused because left and right are both 4, which makes it empty.
    const Case cases[] = {
        {{0, 0, 8, 8}, true},  {{2, 3, 4, 5}, true},   {{-1, 0, 4, 4}, false},
        {{0, -2, 4, 4}, false}, {{0, 0, 9, 4}, false}, {{4, 4, 4, 6}, false},
    };
    int refused = 0;
    for (const Case& c : cases)
    {
        D3DLOCKED_RECT locked;
        // The flat texture and the cube face get the same rectangle, so both have to apply the
        // same rule.
        const HRESULT flat = texture->LockRect(0, &locked, &c.rect, 0);
        const HRESULT face = cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, &c.rect, 0);
        EXPECT_EQ(SUCCEEDED(flat), c.accepted) << c.rect.left << " " << c.rect.top;
        EXPECT_EQ(SUCCEEDED(face), c.accepted) << c.rect.left << " " << c.rect.top;
        if (c.accepted)
        {
            // The pitch is that of the full level, 8 pixels of 4 bytes, even for the rectangle
            // that is two pixels wide. Both locks wrote to the same variable, so this is the cube
            // face's value.
            EXPECT_EQ(locked.Pitch, 32);
            // Just granted locks are undone; an unlock after a refused lock could itself add to
            // the error count.
            texture->UnlockRect(0);
            cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
        }
        else
            refused += 2;
    }
    // Four refused rectangles, each tried on the texture and on the cube, give 8.
    EXPECT_EQ(recorder->GetValidationErrors(), refused);
    // A level surface shows the texture's memory and keeps the texture alive.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // With 8 pixels to a row, element 9 is 1 * 8 + 1, the pixel at 1, 1 that is read through the
    // level surface below.
    static_cast<std::uint32_t*>(locked.pBits)[9] = 0xFF123456u;
    texture->UnlockRect(0);
    texture->Release();
    EXPECT_EQ(ReadStandInSurfacePixel(*static_cast<StandInSurface*>(level), 1, 1), 0xFF123456u);
    level->Release();
    cube->Release();
}
