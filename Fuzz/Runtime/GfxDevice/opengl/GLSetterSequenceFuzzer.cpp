// Random sequences of the OpenGL device's setters, with any arguments, on the headless
// device: the OpenGL state the sequence leaves must equal the state the same sequence
// leaves with the cache bypassed, when every setter reaches OpenGL.
//
// An input is a prefix, sent with the cache bypassed from a fixed baseline, that leaves
// OpenGL in some state the device does not know (as another context or the state before
// a reset would), then the body, which runs once cached and once bypassed from exactly
// that state. So every finding reproduces from its one input.
#include "Fuzz/Runtime/GfxDevice/opengl/GLFuzzDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tools/fuzz/FuzzByteReader.h"


#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Runs one byte-driven list of setter calls twice and compares what OpenGL then reports.
// RunSequence decodes bytes into calls, Snapshot flattens the resulting state into a list of
// floats, and SameState compares two such lists. The entry point gives both runs a copy of the
// same reader, and uses OpenGL's attribute stack to bring back the same starting state. One entry,
// the baseline, must be on that stack between inputs, so pushes and pops have to stay matched.
// Each run begins with InvalidateState and ResetKeptDeviceState, in that order.
class Input : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;
    // Small integers around every table, negative ones included.
    int Small() { return static_cast<int>(static_cast<std::int8_t>(Byte())) % 24; }
    // Any float: the common ones, the edges and raw bits.
    float Float()
    {
        // Kinds below 200 pick a common value and stretch it by 1.00 to 1.96: kind 13 gives
        // kCommon[5] * (1 + 1 / 25) = 133.12, and kinds 0 to 7 give the listed values unchanged.
        // The rest take four raw bytes.
        const std::uint8_t kind = Byte();
        static const float kCommon[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 128.0f, -1000.0f, 1e30f};
        if (kind < 200)
            return kCommon[kind % 8] * (1.0f + static_cast<float>(kind / 8) / 25.0f);
        std::uint32_t bits = 0;
        // The lowest byte comes first, so 00 00 80 7F is positive infinity.
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
};

// Null until the first input, which is also how the entry point knows that the device has still to
// be made.
GfxDeviceGL* gDevice = nullptr;
typedef void (*PushAttribFunction)(GLbitfield);
typedef void (*PopAttribFunction)();
PushAttribFunction gPushAttrib = nullptr;
PopAttribFunction gPopAttrib = nullptr;

void CreateDevice()
{
    // Comes first because the look-ups and the push below need the OpenGL context that this call
    // makes.
    gDevice = &glfuzz::Device();
    // The harness saves and restores OpenGL state outside the device's table.
    gPushAttrib = reinterpret_cast<PushAttribFunction>(GetGLProcAddress("glPushAttrib"));
    gPopAttrib = reinterpret_cast<PopAttribFunction>(GetGLProcAddress("glPopAttrib"));
    // Without the pair no run could return to its starting state, and every comparison would be
    // meaningless.
    if (gPushAttrib == nullptr || gPopAttrib == nullptr)
        std::abort();
    // The baseline every input starts from.
    gPushAttrib(GL_ALL_ATTRIB_BITS);
}

// The device's own state that a reset keeps, at its values of creation.
void ResetKeptDeviceState()
{
    // These values shape what later setters send, so one left over from the first run would make
    // the second differ without any error in the cache. Called after each InvalidateState, which
    // does not reset them.
    gDevice->SetIndirectBlendFactors(kBlendOne, kBlendZero);
    gDevice->SetIndirectDepthWrite(true);
    gDevice->SetRevertBackfacing(false);
    gDevice->SetOddNegativeScale(false);
    gDevice->SetInvertProjectionMatrix(false);
}

ColorRGBAf Color(Input& in)
{
    // Braces fix the order in which the four floats are read.
    return ColorRGBAf{in.Float(), in.Float(), in.Float(), in.Float()};
}

// Texture names by dimension, so that a name always meets the target it was made for.
int TextureFor(int dimension, int pick)
{
    // Gives four names per dimension: dimension 2 with pick 5 is 20 + 1 + 1 = 22. Dimensions lie
    // 10 apart and use only offsets 1 to 4, so their names cannot overlap, negative dimensions
    // included.
    return dimension * 10 + (pick & 3) + 1;
}

// Advances the caller's reader, so after the prefix it stands at the first byte of the body. Every
// choice comes from the bytes or from constants and none from the device's answers; two copies of
// a reader therefore produce the same calls, cached or not.
void RunSequence(Input& in, int maxSteps, std::vector<TextureStage>& stages)
{
    GfxDeviceGL& d = *gDevice;
    int steps = 0;
    // Ends at the end of the data or after maxSteps operations, whichever comes first; zero steps
    // make no call.
    while (in.More() && steps++ < maxSteps)
    {
        // Remainder 29 has no case of its own and reaches the default, a clear.
        switch (in.Byte() % 30)
        {
        // Reading the first argument into a local fixes which byte goes to which parameter, as C++
        // leaves the order of evaluating call arguments open.
        case 0: { const int w = in.Small(); d.SetDepthState(w, in.Small()); break; }
        case 1: { const int c = in.Small(); const float r = in.Float(); d.SetAlphaTest(c, r, in.Byte() & 1); break; }
        case 2: { const int s = in.Small(); d.SetBlendFunc(s, in.Small()); break; }
        case 3: { const int a = in.Small(); d.SetIndirectBlendFactors(a, in.Small()); break; }
        case 4: d.SetIndirectDepthWrite(in.Byte() & 1); break;
        case 5: d.SetCullMode(in.Small()); break;
        case 6: d.SetColorMask(in.Small()); break;
        case 7: { const float f = in.Float(); d.SetDepthOffset(f, in.Float()); break; }
        case 8: d.SetColorMaterial(in.Small()); break;
        case 9: { const bool on = in.Byte() & 1; d.SetLighting(on, in.Byte() & 1); break; }
        case 10:
        {
            const ColorRGBAf a = Color(in), df = Color(in), s = Color(in), e = Color(in);
            d.SetMaterial(a, df, s, e, in.Float());
            break;
        }
        case 11: d.SetBlendColor(Color(in)); break;
        case 12: d.SetScissorEnabled(in.Byte() & 1); break;
        // Passes the address of the first component, from which the setter reads the colour as an
        // array of floats.
        case 13: { const ColorRGBAf c = Color(in); d.SetAmbient(&c.r); break; }
        case 14:
        {
            const int mode = in.Small();
            const float start = in.Float(), end = in.Float(), density = in.Float();
            const ColorRGBAf c = Color(in);
            d.EnableFog(mode, start, end, density, &c.r);
            break;
        }
        case 15: d.DisableFog(); break;
        case 16: d.EnableLight(in.Small()); break;
        case 17: d.DisableLight(in.Small()); break;
        case 18:
        {
            LightData light;
            // Read before the light's fields, so the index keeps its place in the data; it may be
            // negative or beyond the last light.
            const int index = in.Small();
            for (float& p : light.position)
                p = in.Float();
            for (float& p : light.spotDirection)
                p = in.Float();
            light.color = Color(in);
            light.quadraticAttenuation = in.Float();
            light.spotAngle = in.Float();
            light.type = in.Small();
            d.SetLight(index, light, in.Byte() & 1);
            break;
        }
        case 19: d.SetNormalizationMode(in.Small()); break;
        case 20:
        {
            const int unit = in.Small(), dimension = in.Small();
            // The name is derived from the same dimension that is passed on, even when that
            // dimension is not a valid one.
            d.SetTexture(unit, TextureFor(dimension, in.Byte()), dimension, in.Byte() & 1);
            break;
        }
        case 21: d.DisableTextureUnit(in.Small()); break;
        case 22: { const int unit = in.Small(); d.SetTextureBias(unit, in.Float()); break; }
        case 23:
        {
            const int unit = in.Small(), texGen = in.Small();
            Matrix4x4f identity;
            identity.SetIdentity();
            const float scaleOffset[4] = {1, 1, 0, 0};
            // OpenGL's texture-coordinate generation and texture matrix act on the active unit, so
            // the unit is selected before its transform is set.
            d.SelectTextureUnit(unit);
            d.SetTextureTransform(unit, kTexDim2D, texGen, true, identity, -1, scaleOffset);
            break;
        }
        case 24:
        {
            // From 0 to 3 stages, with raw words as combiners. The vector belongs to the caller
            // and so outlives this call.
            const int count = in.Byte() % 4;
            stages.assign(static_cast<std::size_t>(count), TextureStage());
            for (TextureStage& stage : stages)
            {
                stage.colorCombiner = in.Word();
                stage.alphaCombiner = in.Word();
                for (FloatOrProperty& component : stage.constantColor.components)
                    component.SetLiteral(in.Float());
            }
            TextureCombinersHandle handle = d.CreateTextureCombiners(count, stages.data(), false, false);
            d.SetTextureCombiners(handle, in.Small());
            // Deleted straight after use, so combiners do not pile up over many inputs; later
            // steps go on with the state they left in OpenGL.
            d.DeleteTextureCombiners(handle);
            break;
        }
        case 25: d.SetRevertBackfacing(in.Byte() & 1); break;
        case 26: d.SetOddNegativeScale(in.Byte() & 1); break;
        case 27: d.SetInvertProjectionMatrix(in.Byte() & 1); break;
        // All negative values become -1, leaving -1 to 23 as the first argument.
        case 28: { const int k = in.Small(); d.SetGpuPrograms(k < 0 ? -1 : k, 0, -1, 0); break; }
        default: { const int w = in.Small(); d.Clear(in.Byte() & 1, w & 1, Color(in), in.Float()); break; }
        }
    }
}

// The state the setters touch, as OpenGL reports it.
std::vector<float> Snapshot()
{
    // A flat list whose positions carry the meaning. The first 15 entries are the capabilities,
    // then each light takes 25: its enable flag, five groups of four and four scalars. Entry 42 is
    // thus 15 + 25 + 2, the second diffuse component of light 1. Adding a query shifts all entries
    // after it.
    std::vector<float> state;
    auto integer = [&](GLenum name, int count = 1) {
        // Holds four values, the most that any query here returns, so count must not exceed 4.
        // Integers join the list as floats.
        GLint values[4] = {};
        gGL.glGetIntegerv(name, values);
        state.insert(state.end(), values, values + count);
    };
    auto real = [&](GLenum name, int count = 1) {
        GLfloat values[4] = {};
        gGL.glGetFloatv(name, values);
        state.insert(state.end(), values, values + count);
    };
    const GLenum capabilities[] = {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_LIGHTING,
                                   GL_COLOR_MATERIAL, GL_FOG, GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST,
                                   GL_NORMALIZE, GL_RESCALE_NORMAL, GL_COLOR_SUM_EXT, GL_SAMPLE_ALPHA_TO_COVERAGE_ARB,
                                   GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};
    for (GLenum capability : capabilities)
        state.push_back(gGL.glIsEnabled(capability));
    for (int light = 0; light < gGraphicsCaps.maxLights; ++light)
    {
        state.push_back(gGL.glIsEnabled(GL_LIGHT0 + light));
        const GLenum names[] = {GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT, GL_POSITION, GL_SPOT_DIRECTION};
        for (GLenum name : names)
        {
            // Zeroed because GL_SPOT_DIRECTION fills only three values; the fourth must be the
            // same in both snapshots.
            GLfloat values[4] = {};
            gGL.glGetLightfv(GL_LIGHT0 + light, name, values);
            state.insert(state.end(), values, values + 4);
        }
        const GLenum scalars[] = {GL_SPOT_CUTOFF, GL_SPOT_EXPONENT, GL_CONSTANT_ATTENUATION, GL_QUADRATIC_ATTENUATION};
        for (GLenum name : scalars)
        {
            GLfloat value = 0;
            gGL.glGetLightfv(GL_LIGHT0 + light, name, &value);
            state.push_back(value);
        }
    }
    integer(GL_DEPTH_FUNC);
    integer(GL_DEPTH_WRITEMASK);
    integer(GL_BLEND_SRC);
    integer(GL_BLEND_DST);
    integer(GL_ALPHA_TEST_FUNC);
    real(GL_ALPHA_TEST_REF);
    integer(GL_CULL_FACE_MODE);
    integer(GL_FRONT_FACE);
    integer(GL_COLOR_WRITEMASK, 4);
    real(GL_POLYGON_OFFSET_FACTOR);
    real(GL_POLYGON_OFFSET_UNITS);
    integer(GL_COLOR_MATERIAL_PARAMETER);
    integer(GL_LIGHT_MODEL_COLOR_CONTROL);
    real(GL_LIGHT_MODEL_AMBIENT, 4);
    real(GL_BLEND_COLOR, 4);
    integer(GL_FOG_MODE);
    real(GL_FOG_START);
    real(GL_FOG_END);
    real(GL_FOG_DENSITY);
    real(GL_FOG_COLOR, 4);
    // A colour that colour material drives follows the current colour, and each switch of
    // colour material copies it again: it is left out while driven.
    GLint driven = 0;
    // Asks OpenGL and not the device, so the exclusion follows the state that is really in force.
    // The enable flag and this parameter are compared above, so a difference in them is still
    // found.
    gGL.glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &driven);
    const bool colorMaterial = gGL.glIsEnabled(GL_COLOR_MATERIAL);
    const GLenum materials[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS};
    for (GLenum name : materials)
    {
        GLfloat values[4] = {};
        gGL.glGetMaterialfv(GL_FRONT, name, values);
        // With GL_AMBIENT_AND_DIFFUSE in force both of those colours count as driven, while
        // specular, emission and shininess are still compared. With colour material off nothing is
        // left out.
        const bool isDriven = colorMaterial && (static_cast<GLenum>(driven) == name ||
                                                (driven == GL_AMBIENT_AND_DIFFUSE &&
                                                 (name == GL_AMBIENT || name == GL_DIFFUSE)));
        // Overwritten with zeros instead of skipped, so later entries keep their positions.
        if (isDriven)
            std::fill(values, values + 4, 0.0f);
        state.insert(state.end(), values, values + 4);
    }
    for (int unit = 0; unit < gGraphicsCaps.maxTexUnits; ++unit)
    {
        // The queries below answer for the active unit, so it has to be switched before them.
        gGL.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        const GLenum targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP_ARB,
                                  GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
        for (GLenum target : targets)
            state.push_back(gGL.glIsEnabled(target));
        integer(GL_TEXTURE_BINDING_2D);
        integer(GL_TEXTURE_BINDING_CUBE_MAP_ARB);
        const GLenum envs[] = {GL_TEXTURE_ENV_MODE,   GL_COMBINE_RGB_ARB,     GL_COMBINE_ALPHA_ARB,
                               GL_SOURCE0_RGB_ARB,    GL_SOURCE1_RGB_ARB,     GL_SOURCE2_RGB_ARB,
                               GL_OPERAND0_RGB_ARB,   GL_OPERAND1_RGB_ARB,    GL_OPERAND2_RGB_ARB,
                               GL_SOURCE0_ALPHA_ARB,  GL_SOURCE1_ALPHA_ARB,   GL_SOURCE2_ALPHA_ARB,
                               GL_OPERAND0_ALPHA_ARB, GL_OPERAND1_ALPHA_ARB,  GL_OPERAND2_ALPHA_ARB};
        for (GLenum name : envs)
        {
            GLint value = 0;
            gGL.glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
            state.push_back(static_cast<float>(value));
        }
        GLfloat scales[2] = {};
        gGL.glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, &scales[0]);
        gGL.glGetTexEnvfv(GL_TEXTURE_ENV, GL_ALPHA_SCALE, &scales[1]);
        state.insert(state.end(), scales, scales + 2);
        GLint texGen = 0;
        // Reads the mode of the S coordinate alone; T and R take part through their enable flags
        // above.
        gGL.glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &texGen);
        state.push_back(static_cast<float>(texGen));
    }
    // The loop moved the active unit without the device's knowledge. This puts unit 0 back, and
    // InvalidateState runs before the next sequence of setters.
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    return state;
}

bool SameState(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    // Compares exactly, with no tolerance, since both runs send the same values to the same
    // OpenGL. Only a NaN differs from itself, so the second test lets two NaNs match, while a NaN
    // against a number is a difference. The first mismatch ends the search.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(a[i] != a[i] && b[i] != b[i]))
        {
            std::fprintf(stderr, "state entry %zu differs: %g with the cache, %g without\n", i, a[i], b[i]);
            return false;
        }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (gDevice == nullptr)
        CreateDevice();
    std::vector<TextureStage> stages;
    Input prefix(data, size);
    // From 0 to 15 steps; with 0 the body starts from the baseline itself.
    const int prefixSteps = prefix.Byte() % 16;

    // Restores the baseline that CreateDevice or the previous input left on the stack. The pop
    // uses the entry up, so it is pushed again at once.
    gPopAttrib();
    gPushAttrib(GL_ALL_ATTRIB_BITS);
    // Switched on before the reset, so that the reset's own setters reach OpenGL too.
    gDevice->SetCacheBypassed(true);
    gDevice->InvalidateState();
    ResetKeptDeviceState();
    RunSequence(prefix, prefixSteps, stages);
    gDevice->SetCacheBypassed(false);
    // Both runs start from the state as OpenGL restores it: a restored state is not
    // always the one saved (Mesa copies the current colour into a colour-material colour
    // again when it restores colour material), but it is the same every time.
    gPushAttrib(GL_ALL_ATTRIB_BITS);
    gPopAttrib();
    // The stack now holds two entries, the baseline and the state both runs start from. The pop
    // before the second run takes the upper one, and the baseline stays for the next input.
    gPushAttrib(GL_ALL_ATTRIB_BITS);

    // A copy, position included: prefix itself stays at the first byte of the body for the second
    // run.
    Input cachedBody = prefix;
    // The prefix and the restores changed OpenGL behind the cache, so the device must forget what
    // it believes before it may skip any call.
    gDevice->InvalidateState();
    ResetKeptDeviceState();
    // Runs at most 64 steps; the second run needs the same limit, or the two would execute
    // different calls.
    RunSequence(cachedBody, 64, stages);
    // Taken before the pop below, which wipes out what the cached run left.
    const std::vector<float> cached = Snapshot();

    // Brings back the state the cached run started from. No push follows, which leaves the
    // baseline alone on the stack.
    gPopAttrib();
    Input directBody = prefix;
    gDevice->SetCacheBypassed(true);
    gDevice->InvalidateState();
    ResetKeptDeviceState();
    RunSequence(directBody, 64, stages);
    // Leaves the device as the next input expects it; Snapshot queries OpenGL directly and does
    // not depend on this switch.
    gDevice->SetCacheBypassed(false);
    const std::vector<float> direct = Snapshot();
    // Aborting makes the fuzzer keep the input, after SameState has printed the first entry that
    // differs.
    if (!SameState(cached, direct))
        std::abort();
    return 0;
}
