// The Direct3D 9 device's state setters as data and scripts drive them: any function,
// factor, mode, unit, light, colour and matrix, non-finite values included, interleaved
// with frames, immediate-mode draws, read-backs and grabs into a render texture. The
// stand-in validates every call as the debug runtime does; none may be refused, and the
// sanitizers catch reads and writes outside the device's tables.
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/FuzzByteReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Turns fuzz bytes into calls on one Direct3D 9 device that is kept for the whole process. The
// entry point invalidates the device's state, opens a frame and lets OneCall run up to 256
// operations, each taking its selector and arguments from Input in turn. A last draw, the end of
// the frame and a present follow, and then the recorder's count of validation errors must be zero.
// The device, its grab target and the recorder outlive an input, so the recorder is emptied before
// returning.
class Input : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;
    // Tested only between operations: one that starts on the last byte still asks for all its
    // arguments, so Byte() is also called past the end.
    bool Empty() const { return m_Offset >= m_Size; }
    // Mostly small values around the tables, sometimes any 32-bit value.
    int Int()
    {
        const std::uint8_t kind = Byte();
        // Seven kinds in eight take this path and give -8 to 247: the bytes 10, 20 become 12. The
        // other kinds build a full 32-bit value.
        if (kind < 224)
            return static_cast<int>(Byte()) - 8;
        std::uint32_t value = 0;
        // The first byte ends up highest, so 00 01 00 00 gives 65536 and 80 00 00 00 the lowest
        // int.
        for (int i = 0; i < 4; ++i)
            value = value << 8 | Byte();
        return static_cast<int>(value);
    }
    // Ordinary values, and now and then raw bits: infinities, NaNs, huge numbers.
    float Float()
    {
        const std::uint8_t kind = Byte();
        // Gives -8 to 7.9375 in steps of 1/16; byte 128 is exactly zero.
        if (kind < 200)
            return (static_cast<float>(Byte()) - 128.0f) / 16.0f;
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | Byte();
        float value;
        // Copies the bit pattern instead of converting the number: 7F 80 00 00 becomes positive
        // infinity and 7F C0 00 00 a NaN.
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    void Floats(float* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = Float();
    }
    Matrix4x4f Matrix()
    {
        Matrix4x4f matrix;
        matrix.SetIdentity();
        // From 0 to 16 writes over an identity matrix. Zero keeps the identity, and since an
        // element may be picked twice, 16 writes need not replace all 16 elements.
        const int changed = Byte() % 17;
        for (int i = 0; i < changed; ++i)
            matrix.m_Data[Byte() % 16] = Float();
        return matrix;
    }
    // Braces evaluate their initialisers from left to right, so the first component takes the
    // first bytes with any compiler.
    ColorRGBAf Color() { return ColorRGBAf{Float(), Float(), Float(), Float()}; }
};

struct Fixture
{
    GfxDeviceD3D9* device = nullptr;
    RenderTextureHandle grabTarget = nullptr;
    Fixture()
    {
        StandInProfile profile;
        profile.adapters.push_back(MakeStandInReferenceAdapter());
        SetStandInProfile(profile);
        OfferStandInD3D9Library(true);
        device = static_cast<GfxDeviceD3D9*>(CreateGfxDeviceD3D9(true));
        D3D9SurfaceValues surface;
        InitializeD3D9Device(nullptr, 64, 32, 60, false, false, 0, surface);
        RestoreD3D9BackBufferTarget();
        device->InvalidateState();
        int bytes = 0;
        // Made once and kept, since every grab in OneCall goes into this same handle.
        grabTarget = device->CreateRenderTexture(1, 16, 8, 0, true, false, false, 0, bytes);
    }
};

Fixture& GetFixture()
{
    // Built on the first call and never deleted, so no destructor runs at exit; the static pointer
    // keeps it reachable for leak checkers.
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void DrawSomething(GfxDeviceD3D9& device, Input& in)
{
    device.ImmediateBegin(in.Int());
    // From 0 to 12 vertices, so empty begin and end pairs occur, as do counts that do not fill a
    // whole primitive.
    const int vertices = in.Byte() % 13;
    for (int i = 0; i < vertices; ++i)
    {
        // At most one attribute changes before each vertex; remainder 4 sends the vertex with no
        // attribute call in front of it.
        switch (in.Byte() % 5)
        {
            case 0: device.ImmediateNormal(in.Float(), in.Float(), in.Float()); break;
            case 1: device.ImmediateColor(in.Float(), in.Float(), in.Float(), in.Float()); break;
            case 2: device.ImmediateTexCoordAll(in.Float(), in.Float(), in.Float()); break;
            case 3: device.ImmediateTexCoord(in.Int(), in.Float(), in.Float(), in.Float()); break;
            default: break;
        }
        device.ImmediateVertex(in.Float(), in.Float(), in.Float());
    }
    device.ImmediateEnd();
}

void OneCall(Fixture& fixture, Input& in)
{
    GfxDeviceD3D9& device = *fixture.device;
    float values[4];
    // Remainders 0 to 33 have their own case and 34 falls to the default, a draw: byte 69 gives 69
    // % 35 = 34. A new case needs a larger divisor, which also changes what the bytes of saved
    // inputs select.
    switch (in.Byte() % 35)
    {
        case 0: device.SetDepthState(in.Int(), in.Int()); break;
        case 1: device.SetAlphaTest(in.Int(), in.Float(), in.Byte() & 1); break;
        case 2: device.SetBlendFunc(in.Int(), in.Int()); break;
        case 3: device.SetIndirectBlendFactors(in.Int(), in.Int()); break;
        case 4: device.SetColorMask(in.Int()); break;
        case 5: device.SetDepthOffset(in.Float(), in.Float()); break;
        case 6: device.SetCullMode(in.Int()); break;
        case 7: device.SetOddNegativeScale(in.Byte() & 1); break;
        case 8: device.SetRevertBackfacing(in.Byte() & 1); break;
        case 9: device.SetInvertProjectionMatrix(in.Byte() & 1); break;
        case 10: device.SetProjectionMatrix(in.Matrix()); break;
        case 11: device.SetModelviewMatrix(in.Matrix()); break;
        case 12: device.MultModelviewMatrix(in.Matrix()); break;
        // Nothing balances the two, so a pop may come without a push before it.
        case 13: (in.Byte() & 1) ? device.PushMatrices() : device.PopMatrices(); break;
        case 14: device.SetNormalizationMode(in.Int()); break;
        case 15: device.SetColorMaterial(in.Int()); break;
        case 16: device.SetLighting(in.Byte() & 1, in.Byte() & 1); break;
        case 17: device.SetMaterial(in.Color(), in.Color(), in.Color(), in.Color(), in.Float()); break;
        case 18:
            in.Floats(values, 4);
            device.SetColor(values);
            break;
        case 19: device.SetBlendColor(in.Color()); break;
        case 20: device.SetViewport(in.Int(), in.Int(), in.Int(), in.Int()); break;
        case 21: device.SetScissorEnabled(in.Byte() & 1); break;
        case 22: device.SetScissorRect(in.Int(), in.Int(), in.Int(), in.Int()); break;
        case 23: device.SetTexture(in.Int(), in.Int(), in.Int(), in.Byte() & 1); break;
        case 24: device.DisableTextureUnit(in.Int()); break;
        case 25: device.SetTextureBias(in.Int(), in.Float()); break;
        case 26:
            // The floats are filled in a statement of their own, so they take their bytes before
            // the arguments of the call do.
            in.Floats(values, 4);
            device.SetTextureTransform(in.Int(), in.Int(), in.Int(), in.Byte() & 1, in.Matrix(), -1, values);
            break;
        case 27: (in.Byte() & 1) ? device.EnableLight(in.Int()) : device.DisableLight(in.Int()); break;
        case 28:
        {
            LightData light;
            in.Floats(light.position, 4);
            in.Floats(light.spotDirection, 4);
            light.color = in.Color();
            light.range = in.Float();
            light.quadraticAttenuation = in.Float();
            light.spotAngle = in.Float();
            light.type = in.Int();
            device.SetLight(in.Int(), light, in.Byte() & 1);
            break;
        }
        case 29:
            in.Floats(values, 4);
            device.SetAmbient(values);
            break;
        case 30:
            in.Floats(values, 4);
            device.EnableFog(in.Int(), in.Float(), in.Float(), in.Float(), values);
            break;
        case 31: device.DisableFog(); break;
        case 32:
        {
            // Room for the largest read, 4 by 4 pixels of four bytes. Width and height are 1 to 4,
            // while the position may be any integer, far outside the target too.
            std::uint8_t pixels[4 * 4 * 4];
            device.ReadPixels(in.Int(), in.Int(), 1 + in.Byte() % 4, 1 + in.Byte() % 4, pixels);
            break;
        }
        case 33: device.GrabIntoRenderTexture(fixture.grabTarget, in.Int(), in.Int(), in.Int(), in.Int()); break;
        default: DrawSomething(device, in); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Fixture& fixture = GetFixture();
    GfxDeviceD3D9& device = *fixture.device;
    // Fetched after GetFixture(), which creates the device on the first input.
    StandInRecorder& recorder = static_cast<StandInDevice*>(GetD3DDevice())->GetRecorder();
    device.InvalidateState();
    Input in(bytes, size);
    device.BeginFrame();
    // The cap bounds the time of a long input: some calls, such as DisableFog, use up a single
    // byte.
    for (int calls = 0; calls < 256 && !in.Empty(); ++calls)
        OneCall(fixture, in);
    // Puts a draw behind the last setter, so state set at the very end of the data is also drawn
    // with.
    DrawSomething(device, in);
    device.EndFrame();
    device.PresentFrame();
    FUZZ_CHECK(recorder.GetValidationErrors() == 0);
    // The recorder lives as long as the device: without clearing, errors would count against later
    // inputs and the list of draws would keep growing.
    recorder.ClearCounts();
    recorder.draws.clear();
    return 0;
}
