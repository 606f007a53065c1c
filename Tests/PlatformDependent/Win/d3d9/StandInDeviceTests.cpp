#include "PlatformDependent/ReferenceRasterizer/ReferenceOutput.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct StandInDeviceTest : ::testing::Test
{
    // Must stay declared above the recorder, as members are initialised in order of declaration
    // and the recorder is fetched through this pointer.
    StandInDevice* device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    StandInRecorder& recorder = device->GetRecorder();

    // Gives back the fixture's reference. Tests release their own objects before this, since a
    // device let go with objects alive reports them.
    ~StandInDeviceTest() override { device->Release(); }

    // The caller owns the returned reference. A failed creation is reported but does not stop the
    // test, because ASSERT macros cannot be used in a function that returns a value.
    IDirect3DVertexBuffer9* MakeVertexBuffer(UINT length, DWORD usage, D3DPOOL pool)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(length, usage, 0, pool, &buffer, nullptr), D3D_OK);
        return buffer;
    }
    IDirect3DIndexBuffer9* MakeIndexBuffer(const std::vector<std::uint16_t>& indices)
    {
        IDirect3DIndexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                            D3DPOOL_MANAGED, &buffer, nullptr),
                  D3D_OK);
        void* memory = nullptr;
        // Offset 0 with size 0 locks the whole buffer, so the copy below may fill all of it.
        EXPECT_EQ(buffer->Lock(0, 0, &memory, 0), D3D_OK);
        std::memcpy(memory, indices.data(), indices.size() * 2);
        buffer->Unlock();
        return buffer;
    }
    IDirect3DVertexDeclaration9* MakePositionDeclaration()
    {
        // One position of three floats at offset 0, so a vertex needs a stride of at least 12
        // bytes; the draw cases build on that.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        return declaration;
    }
};
} // namespace

TEST_F(StandInDeviceTest, LocksFollowTheRulesOfTheDebugRuntime)
{
    IDirect3DVertexBuffer9* managed = MakeVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    IDirect3DVertexBuffer9* dynamic = MakeVertexBuffer(64, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT);
    CapturedOutput output;
    void* memory = nullptr;
    void* first = nullptr;

    // Discard is for dynamic buffers, and this one is not.
    EXPECT_EQ(managed->Lock(0, 0, &memory, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    // The range would end at byte 68 of a 64-byte buffer.
    EXPECT_EQ(managed->Lock(60, 8, &memory, 0), D3DERR_INVALIDCALL);
    // The refused locks leave no usable pointer behind.
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(managed->Lock(16, 8, &memory, 0), D3D_OK);
    // The lock of bytes 16 to 23 is still open, and a second one is refused even though it is
    // otherwise valid.
    EXPECT_EQ(managed->Lock(0, 0, &first, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(managed->Unlock(), D3D_OK);
    EXPECT_EQ(managed->Unlock(), D3DERR_INVALIDCALL);
    // The discard, the range, the second lock and the second unlock.
    EXPECT_EQ(recorder.GetValidationErrors(), 4);

    // A discard hands out new memory; no-overwrite keeps it.
    ASSERT_EQ(dynamic->Lock(0, 0, &first, D3DLOCK_DISCARD), D3D_OK);
    static_cast<std::uint8_t*>(first)[0] = 7;
    dynamic->Unlock();
    ASSERT_EQ(dynamic->Lock(0, 0, &memory, D3DLOCK_NOOVERWRITE), D3D_OK);
    // Finding the 7 again shows that this lock gave the same contents as the one before it.
    EXPECT_EQ(static_cast<std::uint8_t*>(memory)[0], 7);
    dynamic->Unlock();
    // Each flag alone is accepted on this buffer; the two together contradict each other.
    EXPECT_EQ(dynamic->Lock(0, 0, &memory, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
    EXPECT_EQ(recorder.GetValidationErrors(), 5);
    // Looks for the message of the second lock on the managed buffer, so the capture has to begin
    // before that call.
    EXPECT_NE(output.Text().find("d3d stand-in: IDirect3DVertexBuffer9::Lock of a buffer that is locked already\n"),
              std::string::npos);

    // The injected failure is used up by one lock: the next call fails with valid arguments, and
    // the same call after it succeeds.
    recorder.failLocks = 1;
    EXPECT_EQ(dynamic->Lock(0, 0, &memory, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dynamic->Lock(0, 0, &memory, 0), D3D_OK);
    dynamic->Unlock();
    managed->Release();
    dynamic->Release();
    EXPECT_EQ(device->GetAliveObjects(), 0);
}

TEST_F(StandInDeviceTest, DrawsAreCheckedAgainstTheirBuffers)
{
    IDirect3DVertexBuffer9* vertices = MakeVertexBuffer(4 * 12, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    // Three triangles: the first two use vertices 0 to 3, and the last names vertex 4, which a
    // buffer of four vertices does not have.
    IDirect3DIndexBuffer9* indices = MakeIndexBuffer({0, 1, 2, 2, 1, 3, 0, 1, 4});
    IDirect3DVertexDeclaration9* declaration = MakePositionDeclaration();
    CapturedOutput output;

    // Each case after the valid one breaks one rule. Two triangles from index 6 need indices 6 to
    // 11 of nine. One triangle from there fits, but reads 0, 1, 4, and 4 is outside the stated
    // four vertices. Base vertex 1 with four vertices reaches vertex 4, past the last one, 3.
    const struct
    {
        const char* name;
        bool setDeclaration;
        bool setStream;
        UINT stride;
        bool setIndices;
        std::int32_t baseVertex;
        UINT vertexCount;
        UINT startIndex;
        UINT primitives;
        HRESULT expected;
    } cases[] = {
        {"valid", true, true, 12, true, 0, 4, 0, 2, D3D_OK},
        {"no declaration", false, true, 12, true, 0, 4, 0, 2, D3DERR_INVALIDCALL},
        {"no stream", true, false, 12, true, 0, 4, 0, 2, D3DERR_INVALIDCALL},
        {"no indices", true, true, 12, false, 0, 4, 0, 2, D3DERR_INVALIDCALL},
        {"stride below the declaration", true, true, 8, true, 0, 4, 0, 2, D3DERR_INVALIDCALL},
        {"indices past the buffer", true, true, 12, true, 0, 4, 6, 2, D3DERR_INVALIDCALL},
        {"index outside the stated range", true, true, 12, true, 0, 4, 6, 1, D3DERR_INVALIDCALL},
        {"vertices past the buffer", true, true, 12, true, 1, 4, 0, 2, D3DERR_INVALIDCALL},
    };
    int errors = 0;
    for (const auto& entry : cases)
    {
        // Everything is bound anew for each case, as bindings carry over from the case before.
        device->SetVertexDeclaration(entry.setDeclaration ? declaration : nullptr);
        device->SetStreamSource(0, entry.setStream ? vertices : nullptr, 0, entry.stride);
        device->SetIndices(entry.setIndices ? indices : nullptr);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, entry.baseVertex, 0, entry.vertexCount,
                                               entry.startIndex, entry.primitives),
                  entry.expected)
            << entry.name;
        if (entry.expected != D3D_OK)
            ++errors;
        // The total is compared after each draw, so a refusal must add exactly one error and the
        // valid draw none.
        EXPECT_EQ(recorder.GetValidationErrors(), errors) << entry.name;
    }
    // Non-indexed draws check the vertex range too.
    device->SetStreamSource(0, vertices, 0, 12);
    device->SetVertexDeclaration(declaration);
    // A strip of two triangles reads four vertices. From vertex 0 that is the whole buffer; from
    // vertex 1 it would need vertex 4.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0, 1), D3DERR_INVALIDCALL);

    // Setting what is set already is counted as unchanged.
    const int unchanged = recorder.GetUnchangedCalls("SetStreamSource");
    // The loop above repeats stream settings too, so the count is compared with its value just
    // before this call and not with a fixed number.
    device->SetStreamSource(0, vertices, 0, 12);
    EXPECT_EQ(recorder.GetUnchangedCalls("SetStreamSource"), unchanged + 1);

    // A freed buffer is unbound: the next draw reports the missing stream.
    vertices->Release();
    // Binding a vertex buffer does not keep it alive, unlike a render target. The declaration is
    // still set, so the missing stream is what the draw reports.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(recorder.GetValidationMessages().back(), "DrawPrimitive without a vertex buffer on stream 0");
    indices->Release();
    declaration->Release();
}

TEST_F(StandInDeviceTest, CreationsAreValidatedAndCanBeMadeToFail)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A size of zero.
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_INVALIDCALL);
    // Dynamic usage does not go with the managed pool.
    EXPECT_EQ(device->CreateVertexBuffer(16, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &buffer, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexBuffer(16, 0, 0, static_cast<D3DPOOL>(7), &buffer, nullptr), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer9* indices = nullptr;
    // An index buffer needs an index format, not a colour format.
    EXPECT_EQ(device->CreateIndexBuffer(16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_INVALIDCALL);
    // The offsets differ, but both elements are position 0, and a usage with its index may occur
    // just once in a declaration.
    const D3DVERTEXELEMENT9 twice[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(twice, &declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(recorder.GetValidationErrors(), 5);

    // Makes the next creation fail although its arguments are valid, with the error for exhausted
    // video memory in place of the one for an invalid call.
    recorder.failCreations = 1;
    EXPECT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device->GetAliveObjects(), 0);
    // Calls are counted whether they succeed or not: three refused and one made to fail.
    EXPECT_EQ(recorder.GetCalls("CreateVertexBuffer"), 4);
}

// The device keeps a reference to an explicit render target and depth surface while they
// are bound, so a caller may release its own right after binding, as the engine does with
// a texture's level surface.
TEST(StandInDevice, BoundSurfacesAreHeldUntilAnotherIsBound)
{
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = 4;
    parameters.BackBufferHeight = 2;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = 1;
    StandInDevice* device =
        new StandInDevice(MakeStandInReferenceAdapter().caps, parameters, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    StandInRecorder& recorder = device->GetRecorder();
    // Later counts are taken relative to this one, so the test does not depend on how many objects
    // the device starts with.
    const int aliveBefore = device->GetAliveObjects();
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 4, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    EXPECT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    // The 1 that remains is the reference held by the binding.
    EXPECT_EQ(target->Release(), 1u);
    EXPECT_EQ(depth->Release(), 1u);
    ASSERT_EQ(device->GetBoundRenderTarget(), target);
    EXPECT_EQ(device->GetBoundDepthSurface(), depth);
    EXPECT_EQ(device->GetAliveObjects(), aliveBefore + 2);
    // Clears and viewports take the bound target's size and pixels.
    const D3DVIEWPORT9 whole = {0, 0, 8, 4, 0.0f, 1.0f};
    // This viewport is larger than the 4 x 2 back buffer, so it is accepted just if the limits
    // come from the bound target. The pixel 7, 3 read below exists just there as well.
    EXPECT_EQ(device->SetViewport(&whole), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(ReadStandInSurfacePixel(*static_cast<StandInSurface*>(target), 7, 3), 0xFF102030u);
    // Floating-point targets take the colour's channels as fractions of 255 (the target
    // bound so far is held meanwhile, as only its binding holds it).
    target->AddRef();
    for (D3DFORMAT format : {D3DFMT_R32F, D3DFMT_A16B16G16R16F})
    {
        IDirect3DSurface9* floatTarget = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(8, 4, format, D3DMULTISAMPLE_NONE, 0, 0, &floatTarget, nullptr), D3D_OK);
        EXPECT_EQ(device->SetRenderTarget(0, floatTarget), D3D_OK);
        // The channels are alpha 0x40 = 64, red 0xFF = 255, green 0x80 = 128 and blue 0. R32F
        // stores red alone, so the other three are checked for the four-channel format.
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40FF8000u, 1.0f, 0), D3D_OK);
        float read[4] = {};
        ReadReferenceTarget(ReferenceSurfaceOf(*static_cast<StandInSurface*>(floatTarget)), 7, 3, read);
        EXPECT_NEAR(read[0], 1.0f, 1e-3f) << format;
        if (format == D3DFMT_A16B16G16R16F)
        {
            EXPECT_NEAR(read[1], 128.0f / 255.0f, 1e-3f);
            EXPECT_NEAR(read[2], 0.0f, 1e-3f);
            EXPECT_NEAR(read[3], 64.0f / 255.0f, 1e-3f);
        }
        // The binding keeps this target alive until the next pass, or the line after the loop,
        // binds another.
        floatTarget->Release();
    }
    EXPECT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    // The target is bound again, so the extra reference taken before the loop can go.
    target->Release();

    // Binding the swap chain's surfaces again lets them go.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, backBuffer), D3D_OK);
    backBuffer->Release();
    // Null unbinds the depth surface, and with that its last reference goes.
    EXPECT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    EXPECT_EQ(device->GetAliveObjects(), aliveBefore);
    // Each call bound a surface other than the one before it, so none counts as a repeat.
    EXPECT_EQ(recorder.GetUnchangedCalls("SetRenderTarget"), 0);

    // A target still bound when the device goes is let go with it: nothing is left alive.
    ASSERT_EQ(device->CreateRenderTarget(8, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    target->Release();
    // Read before the release below, as the recorder is reached through the device.
    EXPECT_EQ(recorder.GetValidationErrors(), 0);
    // Starts before the final release, since that is when a report of objects still alive would be
    // printed.
    CapturedOutput output;
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(output.Text(), "");
}

TEST(StandInDevice, ReleasingTheDeviceReportsObjectsStillAlive)
{
    StandInDevice* device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    // With two references the first release is not the last and returns 1; the report comes with
    // the second, after the capture has begun.
    device->AddRef();
    EXPECT_EQ(device->Release(), 1u);
    CapturedOutput output;
    EXPECT_EQ(device->Release(), 0u);
    // Reading the device after its count reached 0 works here because the buffer is still alive
    // and keeps it; without that buffer the pointer would dangle.
    EXPECT_EQ(device->GetAliveObjectsAtRelease(), 1);
    EXPECT_EQ(output.Text(), "d3d stand-in: device released with 1 objects alive\n");
    // The device goes with its last object.
    buffer->Release();
}

TEST(StandInDevice, ALostDeviceCycle)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // The back buffer format stays 0, which is D3DFMT_UNKNOWN; in a window the device then picks
    // one, checked below as X8R8G8B8.
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 32;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = 1;
    parameters.EnableAutoDepthStencil = 1;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice9* created = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &created),
              D3D_OK);
    StandInDevice& device = *static_cast<StandInDevice*>(created);
    StandInRecorder& recorder = device.GetRecorder();
    EXPECT_EQ(device.GetPresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);

    EXPECT_EQ(device.BeginScene(), D3D_OK);
    // Presenting between BeginScene and EndScene is refused, but it does not end the scene: the
    // first EndScene still succeeds and the second has nothing to close.
    EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.EndScene(), D3D_OK);
    EXPECT_EQ(device.EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(recorder.GetValidationErrors(), 2);

    // The queued result serves one Present. The next call reports the loss again without an entry,
    // because the device now stays lost.
    recorder.presentResults.push_back(D3DERR_DEVICELOST);
    EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_TRUE(device.IsLost());
    EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // A queued entry is answered first; with the queue empty, a lost device says that it is ready
    // to be reset.
    recorder.cooperativeLevelResults.push_back(D3DERR_DEVICELOST);
    EXPECT_EQ(device.TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device.TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // A held back buffer blocks the reset.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device.GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    EXPECT_EQ(device.Reset(&parameters), D3DERR_INVALIDCALL);
    backBuffer->Release();
    // The refused reset leaves the device lost but usable for another try, which succeeds once the
    // back buffer is released.
    EXPECT_EQ(device.Reset(&parameters), D3D_OK);
    EXPECT_FALSE(device.IsLost());
    EXPECT_EQ(device.TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Just the last Present counts; the one inside the scene and the two on the lost device do
    // not.
    EXPECT_EQ(device.GetFramesPresented(), 1);
    // A return of 0 shows that nothing in the cycle left a reference on the device.
    EXPECT_EQ(created->Release(), 0u);
    d3d->Release();
}

TEST(StandInDevice, CreationChecksItsParameters)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // The common starting point: each case spoils one setting of a copy, so a refusal points to
    // that setting.
    D3DPRESENT_PARAMETERS good = {};
    good.BackBufferWidth = 640;
    good.BackBufferHeight = 480;
    good.SwapEffect = D3DSWAPEFFECT_DISCARD;
    good.Windowed = 1;
    const struct
    {
        const char* name;
        void (*change)(D3DPRESENT_PARAMETERS&, DWORD&);
    } cases[] = {
        {"two kinds of vertex processing",
         [](D3DPRESENT_PARAMETERS&, DWORD& flags) { flags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING; }},
        {"full screen in a mode the adapter lacks", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.Windowed = 0; p.BackBufferWidth = 700; }},
        {"multisample type the adapter lacks", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.MultiSampleType = 8; }},
        {"depth format the adapter lacks",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.EnableAutoDepthStencil = 1; p.AutoDepthStencilFormat = D3DFMT_D32; }},
        {"interval the adapter lacks", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.PresentationInterval = 2; }},
    };
    CapturedOutput output;
    for (const auto& entry : cases)
    {
        D3DPRESENT_PARAMETERS parameters = good;
        DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        // For the first case the flags end up with both hardware and software processing, as the
        // change adds a bit and clears none.
        entry.change(parameters, flags);
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, flags, &parameters, &device), D3DERR_INVALIDCALL)
            << entry.name;
        EXPECT_EQ(device, nullptr);
    }
    IDirect3DDevice9* device = nullptr;
    // The unspoiled parameters are used here, so the refusal comes from the device type and has an
    // error code of its own.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &good, &device),
              D3DERR_NOTAVAILABLE);
    d3d->Release();
}
