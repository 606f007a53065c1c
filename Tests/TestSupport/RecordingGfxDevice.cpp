/*
 * Turns device calls into named log entries of floats and bytes, and turns those entries back into
 * typed structs for tests. An override that changes device state updates its own field as well as
 * the log, and the draw, clear and surface calls read those fields to log what was current at that
 * moment. The views find their arguments by position, so the order in which an override passes
 * values to Log and the indices in the matching view must change together. Since the views read
 * only the log, removing entries also removes them from the views, while the state fields stay as
 * they were.
 */
#include "Tests/TestSupport/RecordingGfxDevice.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/NullVertexBuffer.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
std::vector<float> MatrixValues(const Matrix4x4f& matrix)
{
    return std::vector<float>(std::begin(matrix.m_Data), std::end(matrix.m_Data));
}

// Takes at most the first 16 values. With fewer, the remaining elements stay as the default
// constructor left them.
Matrix4x4f MatrixFrom(const std::vector<float>& values)
{
    Matrix4x4f matrix;
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), 16), matrix.m_Data);
    return matrix;
}

// The index is not checked, so it must lie within the values the named call logs. The float came
// from an int, and a float holds whole numbers exactly only up to 16777216 in size.
int Int(const GfxDeviceCall& call, std::size_t index)
{
    return static_cast<int>(call.values[index]);
}

std::vector<int> Ints(const GfxDeviceCall& call)
{
    std::vector<int> ints;
    for (float value : call.values)
        ints.push_back(static_cast<int>(value));
    return ints;
}

float Flag(bool value)
{
    return value ? 1.0f : 0.0f;
}
} // namespace

// Has to stay outside the unnamed namespace: the friend declaration in RecordingGfxDevice names a
// class of the enclosing namespace, and that friendship is what lets DrawVBO call the private Log.
class RecordingVBO final : public NullVBO
{
public:
    explicit RecordingVBO(RecordingGfxDevice& device) : m_Device(device) {}

    // Logs 23 values: seven draw arguments at indices 0 to 6, then the 16 modelview elements from
    // index 7. MatricesOf reads from index 0, so it does not fit these entries.
    void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, bool isStrip, int triangleCount,
                 int firstVertex, int vertexCount) override
    {
        std::vector<float> values{float(firstIndexByte), float(indexCount), Flag(isStrip), float(triangleCount),
                                  float(firstVertex), float(vertexCount), float(channels.GetTargetMask())};
        // Copied at the time of the draw, so later matrix changes do not alter what the entry says
        // the draw used.
        const std::vector<float> modelview = MatrixValues(m_Device.modelview);
        values.insert(values.end(), modelview.begin(), modelview.end());
        m_Device.Log("DrawVBO", std::move(values));
    }

private:
    // A reference to the device that made the buffer, so that device must outlive each draw.
    RecordingGfxDevice& m_Device;
};

GfxDevice* CreateRecordingGfxDevice()
{
    // Fills the capability record before the device exists; CreateTextureCombiners later compares
    // its stage count with maxTexUnits from that record.
    NullGfxDevice::FillCaps();
    return new RecordingGfxDevice();
}

RecordingGfxDevice::RecordingGfxDevice() = default;

// Frees the address markers of the surfaces still alive. Those already destroyed have left the
// map, so none is freed twice.
RecordingGfxDevice::~RecordingGfxDevice()
{
    for (auto& [handle, textureID] : surfaces)
        delete reinterpret_cast<int*>(handle);
}

// Appends to the public vector, which may reallocate: a reference or iterator a test holds into
// calls does not survive the next logged call.
void RecordingGfxDevice::Log(const char* name, std::vector<float> values, std::vector<std::uint8_t> bytes)
{
    calls.push_back(GfxDeviceCall{name, std::move(values), std::move(bytes)});
}

std::vector<std::string> RecordingGfxDevice::Names() const
{
    std::vector<std::string> names;
    for (const GfxDeviceCall& call : calls)
        names.push_back(call.name);
    return names;
}

// Returns copies in log order, so the result stays valid after the test clears the log. The name
// must match in full: "UploadTexture2D" does not find "UploadTextureSubData2D".
std::vector<GfxDeviceCall> RecordingGfxDevice::CallsNamed(std::string_view name) const
{
    std::vector<GfxDeviceCall> named;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(named),
                 [name](const GfxDeviceCall& call) { return call.name == name; });
    return named;
}

int RecordingGfxDevice::CountOf(std::string_view name) const
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [name](const GfxDeviceCall& call) { return call.name == name; }));
}

// The entries left keep their order. Only the log changes; a texture whose upload is forgotten
// here is still in knownTextures.
void RecordingGfxDevice::RemoveCalls(std::string_view name)
{
    std::erase_if(calls, [name](const GfxDeviceCall& call) { return call.name == name; });
}

// Covers the four whole-texture uploads. Entries of UploadTextureSubData2D stay and still show in
// SubUploads.
void RecordingGfxDevice::RemoveUploads()
{
    for (const char* name : {"UploadTexture2D", "UploadTextureCube", "UploadTexture3D", "UploadTextureRect"})
        RemoveCalls(name);
}

// Meant for calls whose values are just a matrix, such as SetModelviewMatrix. For
// MultModelviewMatrix it gives the factors, not the products.
std::vector<Matrix4x4f> RecordingGfxDevice::MatricesOf(std::string_view name) const
{
    std::vector<Matrix4x4f> matrices;
    for (const GfxDeviceCall& call : CallsNamed(name))
        matrices.push_back(MatrixFrom(call.values));
    return matrices;
}

std::vector<TextureParamsCall> RecordingGfxDevice::TextureParams() const
{
    std::vector<TextureParamsCall> params;
    for (const GfxDeviceCall& call : CallsNamed("SetTextureParams"))
        params.push_back({Int(call, 0), Int(call, 1), Int(call, 2), Int(call, 3), Int(call, 4), Int(call, 5) != 0});
    return params;
}

// Walks the whole log once instead of asking CallsNamed for each kind, which keeps uploads of
// different kinds in the order they were made. Fields a kind does not log are filled with
// constants: a cube of size 64 reads as width 64, height 64, depth 6, and a rectangle as one mip
// level, respecified. The cube's face data size, at index 1, is left out.
std::vector<TextureUploadCall> RecordingGfxDevice::Uploads() const
{
    std::vector<TextureUploadCall> uploads;
    for (const GfxDeviceCall& call : calls)
    {
        // Logged as textureID, then the call's own arguments.
        if (call.name == "UploadTexture2D")
            uploads.push_back({2, Int(call, 0), Int(call, 1), Int(call, 2), Int(call, 3), 1,
                               static_cast<TextureFormat>(Int(call, 4)), Int(call, 5), Int(call, 6) != 0, Int(call, 7),
                               call.bytes});
        else if (call.name == "UploadTextureCube")
            uploads.push_back({4, Int(call, 0), 4, Int(call, 2), Int(call, 2), 6,
                               static_cast<TextureFormat>(Int(call, 3)), Int(call, 4), Int(call, 5) != 0, 0,
                               call.bytes});
        else if (call.name == "UploadTexture3D")
            uploads.push_back({3, Int(call, 0), 3, Int(call, 1), Int(call, 2), Int(call, 3),
                               static_cast<TextureFormat>(Int(call, 4)), Int(call, 5), Int(call, 6) != 0, 0,
                               call.bytes});
        else if (call.name == "UploadTextureRect")
            uploads.push_back({5, Int(call, 0), 5, Int(call, 1), Int(call, 2), 1,
                               static_cast<TextureFormat>(Int(call, 3)), 1, true, 0, call.bytes});
    }
    return uploads;
}

std::vector<TextureSubUploadCall> RecordingGfxDevice::SubUploads() const
{
    std::vector<TextureSubUploadCall> uploads;
    for (const GfxDeviceCall& call : CallsNamed("UploadTextureSubData2D"))
        uploads.push_back({Int(call, 0), Int(call, 1), Int(call, 2), Int(call, 3), Int(call, 4), Int(call, 5),
                           static_cast<TextureFormat>(Int(call, 6)), call.bytes});
    return uploads;
}

// One element per call, so an ID deleted twice appears twice, and an ID that was never uploaded
// appears too.
std::vector<int> RecordingGfxDevice::DeletedTextures() const
{
    std::vector<int> deleted;
    for (const GfxDeviceCall& call : CallsNamed("DeleteTexture"))
        deleted.push_back(Int(call, 0));
    return deleted;
}

// Includes requests the device turned down, because ReadbackImage logs before it checks the
// rectangle.
std::vector<std::vector<int>> RecordingGfxDevice::Readbacks() const
{
    std::vector<std::vector<int>> readbacks;
    for (const GfxDeviceCall& call : CallsNamed("ReadbackImage"))
        readbacks.push_back(Ints(call));
    return readbacks;
}

std::vector<std::vector<int>> RecordingGfxDevice::Grabs() const
{
    std::vector<std::vector<int>> grabs;
    for (const GfxDeviceCall& call : CallsNamed("GrabIntoRenderTexture"))
        grabs.push_back(Ints(call));
    return grabs;
}

// Holds only viewports that were set; the initial one in the viewport field never appears.
std::vector<std::vector<int>> RecordingGfxDevice::Viewports() const
{
    std::vector<std::vector<int>> viewports;
    for (const GfxDeviceCall& call : CallsNamed("SetViewport"))
        viewports.push_back(Ints(call));
    return viewports;
}

// Indices follow the log entry: 0 and 1 the flags, 2 to 5 the colour, 6 the depth value, 7 the
// target's texture ID.
std::vector<ClearCall> RecordingGfxDevice::Clears() const
{
    std::vector<ClearCall> clears;
    for (const GfxDeviceCall& call : CallsNamed("Clear"))
        clears.push_back({Int(call, 0) != 0, Int(call, 1) != 0, call.values[2], call.values[3], call.values[4],
                          call.values[5], call.values[6], Int(call, 7)});
    return clears;
}

// One flat list across all begin and end pairs; to split it by primitive, read ImmediateBegin and
// ImmediateEnd from the log.
std::vector<Vector3f> RecordingGfxDevice::ImmediateVertices() const
{
    std::vector<Vector3f> vertices;
    for (const GfxDeviceCall& call : CallsNamed("ImmediateVertex"))
        vertices.push_back(Vector3f{call.values[0], call.values[1], call.values[2]});
    return vertices;
}

// A chunk drawn without vertex data gives an empty inner vector, so the outer size still equals
// the number of chunks drawn.
std::vector<std::vector<float>> RecordingGfxDevice::DynamicChunks() const
{
    std::vector<std::vector<float>> chunks;
    for (const GfxDeviceCall& call : CallsNamed("DrawChunk"))
        chunks.push_back(call.values);
    return chunks;
}

int RecordingGfxDevice::SurfaceTextureID(RenderTextureHandle handle) const
{
    // Uses find because the indexing operator would add an entry for an unknown handle. Null and
    // destroyed handles both give 0.
    auto found = surfaces.find(handle);
    return found != surfaces.end() ? found->second : 0;
}

// The clear logs the texture ID of its target after its own arguments.
void RecordingGfxDevice::Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue)
{
    // The ID is looked up now, so the entry still names the right target after the surface is
    // destroyed.
    Log("Clear", {Flag(color), Flag(depth), clearColor.r, clearColor.g, clearColor.b, clearColor.a, depthValue,
                  static_cast<float>(SurfaceTextureID(active))});
}

void RecordingGfxDevice::SetCullMode(int cullMode)
{
    Log("SetCullMode", {float(cullMode)});
}

void RecordingGfxDevice::SetOddNegativeScale(bool odd)
{
    oddNegativeScale = odd;
    Log("SetOddNegativeScale", {Flag(odd)});
}

void RecordingGfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // Only remembered and logged: SetProjectionMatrix stores its matrix as given, whatever this
    // flag says.
    invertProjection = invert;
    Log("SetInvertProjectionMatrix", {Flag(invert)});
}

void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    projection = matrix;
    Log("SetProjectionMatrix", MatrixValues(matrix));
}

void RecordingGfxDevice::SetModelviewMatrix(const Matrix4x4f& matrix)
{
    modelview = matrix;
    Log("SetModelviewMatrix", MatrixValues(matrix));
}

void RecordingGfxDevice::MultModelviewMatrix(const Matrix4x4f& matrix)
{
    // The product stays in modelview, where the next buffer draw picks it up; the log entry holds
    // only the factor.
    modelview.MultiplyInPlace(matrix);
    Log("MultModelviewMatrix", MatrixValues(matrix));
}

void RecordingGfxDevice::PushModelviewMatrix()
{
    // This stack is separate from the one PushMatrices uses, so each push must be undone by the
    // pop of its own pair.
    modelviewStack.push_back(modelview);
    Log("PushModelviewMatrix", {});
}

void RecordingGfxDevice::PopModelviewMatrix()
{
    // Logged before the check, so an unmatched pop still shows in the log.
    Log("PopModelviewMatrix", {});
    // On failure the assertion also returns from the function, which keeps back and pop_back off
    // an empty vector. It works only in a function returning void.
    ASSERT_FALSE(modelviewStack.empty()) << "pop without push";
    modelview = modelviewStack.back();
    modelviewStack.pop_back();
}

void RecordingGfxDevice::PushMatrices()
{
    // Saves both matrices as one pair, projection first, and leaves the current ones unchanged;
    // PopMatrices reads them in the same order.
    m_MatrixStack.emplace_back(projection, modelview);
    Log("PushMatrices", {});
}

void RecordingGfxDevice::PopMatrices()
{
    Log("PopMatrices", {});
    ASSERT_FALSE(m_MatrixStack.empty()) << "pop without push";
    projection = m_MatrixStack.back().first;
    modelview = m_MatrixStack.back().second;
    m_MatrixStack.pop_back();
}

void RecordingGfxDevice::SetDepthState(int depthWriteIndex, int compareFunction)
{
    Log("SetDepthState", {float(depthWriteIndex), float(compareFunction)});
}

void RecordingGfxDevice::SetAlphaTest(int compareFunction, float reference, bool alphaToMask)
{
    Log("SetAlphaTest", {float(compareFunction), reference, Flag(alphaToMask)});
}

void RecordingGfxDevice::SetBlendFunc(int srcFactor, int dstFactor)
{
    Log("SetBlendFunc", {float(srcFactor), float(dstFactor)});
}

void RecordingGfxDevice::SetColorMask(int mask)
{
    Log("SetColorMask", {float(mask)});
}

void RecordingGfxDevice::SetDepthOffset(float factor, float units)
{
    Log("SetDepthOffset", {factor, units});
}

void RecordingGfxDevice::SetColorMaterial(int mode)
{
    Log("SetColorMaterial", {float(mode)});
}

void RecordingGfxDevice::SetLighting(bool on, bool separateSpecular)
{
    Log("SetLighting", {Flag(on), Flag(separateSpecular)});
}

// The red channel of each colour tells the colours apart, then the shininess.
void RecordingGfxDevice::SetMaterial(const ColorRGBAf& ambientColor, const ColorRGBAf& diffuse,
                                     const ColorRGBAf& specular, const ColorRGBAf& emissive, float shininess)
{
    Log("SetMaterial", {ambientColor.r, diffuse.r, specular.r, emissive.r, shininess});
}

void RecordingGfxDevice::SetColor(const float color[4])
{
    Log("SetColor", {color[0], color[1], color[2], color[3]});
}

void RecordingGfxDevice::SetBlendColor(const ColorRGBAf& color)
{
    Log("SetBlendColor", {color.r, color.g, color.b, color.a});
}

void RecordingGfxDevice::SetViewport(int x, int y, int width, int height)
{
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
    Log("SetViewport", {float(x), float(y), float(width), float(height)});
}

// Writes four ints in the order x, y, width, height and logs nothing, so queries do not disturb
// the sequence a test compares.
void RecordingGfxDevice::GetViewport(int out[4]) const
{
    std::copy(viewport, viewport + 4, out);
}

TextureCombinersHandle RecordingGfxDevice::CreateTextureCombiners(int count, const TextureStage* stages,
                                                                  bool primaryFromVertex, bool addSpecular)
{
    // A count equal to maxTexUnits is still accepted. Neither outcome is logged; a refusal shows
    // only as the null handle.
    if (count > gGraphicsCaps.maxTexUnits)
        return nullptr;
    return NullGfxDevice::CreateTextureCombiners(count, stages, primaryFromVertex, addSpecular);
}

void RecordingGfxDevice::SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord)
{
    Log("SetTexture", {float(unit), float(textureID), float(dimension), Flag(keepUnitRecord)});
}

void RecordingGfxDevice::SelectTextureUnit(int unit)
{
    Log("SelectTextureUnit", {float(unit)});
}

void RecordingGfxDevice::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                                          bool hasMipMaps)
{
    Log("SetTextureParams",
        {float(textureID), float(dimension), float(filter), float(wrap), float(anisoLevel), Flag(hasMipMaps)});
}

void RecordingGfxDevice::SetTextureBias(int unit, float bias)
{
    Log("SetTextureBias", {float(unit), bias});
}

// The matrix is kept apart (lastTextureMatrix) rather than logged.
void RecordingGfxDevice::SetTextureTransform(int unit, int dimension, int texGen, bool identity,
                                             const Matrix4x4f& textureMatrix, int key, const float scaleOffset[4])
{
    lastTextureMatrix = textureMatrix;
    Log("SetTextureTransform", {float(unit), float(dimension), float(texGen), Flag(identity), float(key),
                                scaleOffset[0], scaleOffset[1], scaleOffset[2], scaleOffset[3]});
}

void RecordingGfxDevice::SetIndirectBlendFactors(int factorA, int factorB)
{
    indirectBlend[0] = factorA;
    indirectBlend[1] = factorB;
    Log("SetIndirectBlendFactors", {float(factorA), float(factorB)});
}

void RecordingGfxDevice::SetIndirectDepthWrite(bool on)
{
    indirectDepthWrite = on;
    Log("SetIndirectDepthWrite", {Flag(on)});
}

void RecordingGfxDevice::SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram)
{
    // The null device gets the programs too, so its own handling of them still takes place before
    // the call is logged.
    NullGfxDevice::SetGpuPrograms(vertexKind, vertexProgram, fragmentKind, fragmentProgram);
    Log("SetGpuPrograms", {float(vertexKind), float(vertexProgram), float(fragmentKind), float(fragmentProgram)});
}

void RecordingGfxDevice::EnableLight(int light)
{
    Log("EnableLight", {float(light)});
    // The slot is logged as asked, but an index outside 0 to kMaxSupportedVertexLights - 1 goes no
    // further, since it would read past lightEnabled.
    if (light < 0 || light >= kMaxSupportedVertexLights)
        return;
    // Only a change from off to on clears the record; enabling a slot that is already on keeps it.
    if (!lightEnabled[light])
        ClearLightRecord(light);
    lightEnabled[light] = true;
}

void RecordingGfxDevice::DisableLight(int light)
{
    Log("DisableLight", {float(light)});
    if (light < 0 || light >= kMaxSupportedVertexLights)
        return;
    // The mirror of EnableLight: the old state has to be tested before the flag is overwritten,
    // and a slot already off keeps its record.
    if (lightEnabled[light])
        ClearLightRecord(light);
    lightEnabled[light] = false;
}

// After the slot: the light data, then whether the record is kept.
void RecordingGfxDevice::SetLight(int light, const LightData& data, bool keepLightRecord)
{
    // The slot is value 0, so the position starts at index 1. The last nine values are the four
    // colour channels, range, attenuation, spot angle, type and the keep flag.
    std::vector<float> values{float(light)};
    values.insert(values.end(), std::begin(data.position), std::end(data.position));
    values.insert(values.end(), std::begin(data.spotDirection), std::end(data.spotDirection));
    values.insert(values.end(), {data.color.r, data.color.g, data.color.b, data.color.a, data.range,
                                 data.quadraticAttenuation, data.spotAngle, float(data.type), Flag(keepLightRecord)});
    Log("SetLight", std::move(values));
    if (!keepLightRecord)
        ClearLightRecord(light);
}

void RecordingGfxDevice::SetAmbient(const float color[4])
{
    // Copies the four channels. The vector is empty until the first call, which lets a test tell
    // "never set" from black.
    ambient.assign(color, color + 4);
    Log("SetAmbient", {color[0], color[1], color[2], color[3]});
}

void RecordingGfxDevice::EnableFog(int fogMode, float start, float end, float density, const float color[4])
{
    Log("EnableFog", {float(fogMode), start, end, density, color[0], color[1], color[2], color[3]});
}

void RecordingGfxDevice::DisableFog()
{
    Log("DisableFog", {});
}

VBO* RecordingGfxDevice::CreateVBO()
{
    // Made with new and bound to this device, so its draws land in the same log as the state calls
    // around them.
    return new RecordingVBO(*this);
}

void RecordingGfxDevice::RecordingDynamicVBO::DrawChunk(const ChannelAssigns&)
{
    const auto* data = static_cast<const float*>(GetChannelData(kShaderChannelVertex));
    std::vector<float> values;
    // The stride is in bytes and a float takes four: 4 vertices of stride 24 are 96 bytes, so 24
    // floats are copied. Without data or with a zero stride the chunk is logged with no values.
    if (data != nullptr && stride > 0)
        values.assign(data, data + static_cast<std::size_t>(vertexCount) * static_cast<std::size_t>(stride) / 4);
    m_Device.Log("DrawChunk", std::move(values));
}

RenderTextureHandle RecordingGfxDevice::CreateRenderTexture(int textureID, int width, int height, int depthFormat,
                                                            bool isPowerOfTwo, bool isCubemap, bool mipMap,
                                                            int colorFormat, int& bytes)
{
    Log("CreateRenderTexture", {float(textureID), float(width), float(height), float(depthFormat),
                                Flag(isPowerOfTwo), Flag(isCubemap), Flag(mipMap), float(colorFormat)});
    // Set before the refusal, so a refused surface reports no memory. The request is already in
    // the log by then.
    bytes = 0;
    if (refuseRenderTextures)
        return nullptr;
    // A distinct address per surface, given back by DestroyRenderTexture.
    auto handle = reinterpret_cast<RenderTextureHandle>(new int(textureID));
    // The map holds the texture ID that later entries log in place of the address, which differs
    // from run to run.
    surfaces[handle] = textureID;
    // Four bytes per pixel whatever the formats, mip maps or cube flag: 64 by 32 gives 8192.
    bytes = width * height * 4;
    return handle;
}

void RecordingGfxDevice::DestroyRenderTexture(RenderTextureHandle& handle, int)
{
    // Must come before the erase: afterwards the lookup would give 0 instead of the surface's
    // texture ID.
    Log("DestroyRenderTexture", {float(SurfaceTextureID(handle))});
    auto found = surfaces.find(handle);
    // An unknown handle fails the test and returns here, so nothing is deleted, the count does not
    // rise and the caller's handle keeps its value.
    ASSERT_NE(found, surfaces.end()) << "a surface destroyed twice or never made";
    delete reinterpret_cast<int*>(handle);
    surfaces.erase(found);
    ++destroyedSurfaces;
    // Clears the caller's own variable, which was passed by reference. It comes last because the
    // lookup and the delete still need the address. The active field is not touched, so a surface
    // destroyed while active stays recorded there.
    handle = nullptr;
}

void RecordingGfxDevice::SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace)
{
    // A null handle is logged as texture ID 0, which ClearCall describes as the screen.
    active = handle;
    activeFace = cubeFace;
    Log("SetActiveRenderTexture", {float(SurfaceTextureID(handle)), float(cubeFace)});
}

// Uploads log the texture ID first, then the call's other arguments in order, and keep
// the bytes given.
void RecordingGfxDevice::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width,
                                         int height, TextureFormat format, int mipCount, bool respecify,
                                         int baseMipLevel)
{
    // The size of the whole chain, starting at the given width and height. The caller's data must
    // hold at least that many bytes, as all of them are copied into the log.
    const std::int64_t size = CalculateMipChainSize(width, height, format, mipCount);
    Log("UploadTexture2D",
        {float(textureID), float(dimension), float(width), float(height), float(format), float(mipCount),
         Flag(respecify), float(baseMipLevel)},
        std::vector<std::uint8_t>(data, data + size));
    // From here IsTexture answers true for this ID. Uploading again changes nothing, since a set
    // holds each ID once.
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y,
                                                int width, int height, TextureFormat format)
{
    // The data holds just the replaced rectangle: x and y say where it goes in the texture and do
    // not offset the read. Unlike the whole uploads, this one does not make the ID known.
    const std::int64_t size = CalculateImageSize(width, height, format, 1);
    Log("UploadTextureSubData2D",
        {float(textureID), float(mipLevel), float(x), float(y), float(width), float(height), float(format)},
        std::vector<std::uint8_t>(data, data + size));
}

void RecordingGfxDevice::UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size,
                                           TextureFormat format, int mipCount, bool respecify)
{
    // Copies six faces lying back to back, so a face data size of 4096 means 24576 bytes. The cast
    // comes before the multiplication to keep a large product from overflowing int.
    Log("UploadTextureCube",
        {float(textureID), float(faceDataSize), float(size), float(format), float(mipCount), Flag(respecify)},
        std::vector<std::uint8_t>(data, data + 6 * static_cast<std::int64_t>(faceDataSize)));
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                                         TextureFormat format, int mipCount, bool respecify)
{
    const std::int64_t size = CalculateImageSize(width, height, format, depth);
    Log("UploadTexture3D",
        {float(textureID), float(width), float(height), float(depth), float(format), float(mipCount),
         Flag(respecify)},
        std::vector<std::uint8_t>(data, data + size));
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::UploadTextureRect(int textureID, const std::uint8_t* data, int width, int height,
                                           TextureFormat format)
{
    // This call has no mip count or respecify argument, so only four values are logged and Uploads
    // supplies the other two.
    const std::int64_t size = CalculateImageSize(width, height, format);
    Log("UploadTextureRect", {float(textureID), float(width), float(height), float(format)},
        std::vector<std::uint8_t>(data, data + size));
    knownTextures.insert(textureID);
}

void RecordingGfxDevice::DeleteTexture(int textureID)
{
    Log("DeleteTexture", {float(textureID)});
    // Erasing an ID that is not in the set does nothing, so deleting an unknown texture is logged
    // but raises no failure.
    knownTextures.erase(textureID);
}

void RecordingGfxDevice::ImmediateVertex(float x, float y, float z)
{
    Log("ImmediateVertex", {x, y, z});
}

void RecordingGfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    Log("ImmediateTexCoordAll", {x, y, z});
}

void RecordingGfxDevice::ImmediateBegin(int primitive)
{
    Log("ImmediateBegin", {float(primitive)});
}

void RecordingGfxDevice::ImmediateEnd()
{
    Log("ImmediateEnd", {});
}

bool RecordingGfxDevice::ReadPixels(int x, int y, int width, int height, std::uint8_t* rgba)
{
    // Logged before the knob is read, so a failing read still shows in the log. On failure the
    // buffer is left untouched.
    Log("ReadPixels", {float(x), float(y), float(width), float(height)});
    if (failReadPixels)
        return false;
    // The pattern depends only on the position in the buffer, not on x or y. Byte 37 is 259, which
    // wraps to 3. The buffer must hold width × height × 4 bytes.
    for (int i = 0; i < width * height * 4; ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 7);
    return true;
}

bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                       int destY)
{
    Log("ReadbackImage", {float(left), float(bottom), float(width), float(height), float(destX), float(destY)});
    const int pixelBytes = GetBytesFromTextureFormat(image.GetFormat());
    // A rectangle that ends exactly at the image's edge passes. Formats under three bytes per
    // pixel are turned down because three bytes are written to each pixel.
    if (destX < 0 || destY < 0 || destX + width > image.GetWidth() || destY + height > image.GetHeight() ||
        pixelBytes < 3)
    {
        // Records the failure without returning by itself; the fatal assertions cannot be used in
        // a function that returns bool.
        ADD_FAILURE() << "read back outside the image or into an unexpected format";
        return false;
    }
    // ARGB32 keeps its alpha byte first.
    const int first = image.GetFormat() == kTexFormatARGB32 ? 1 : 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            // With destination x 3, column 2, four bytes per pixel and ARGB32, the write starts at
            // byte 5 × 4 + 1 = 21 of the row, just past the alpha.
            std::uint8_t* pixel = image.GetRowPtr(destY + row) + (destX + column) * pixelBytes + first;
            // Source coordinates, not destination ones: left 10 and column 2 give 12. Values wrap
            // at 256, so 300 is stored as 44.
            pixel[0] = static_cast<std::uint8_t>(left + column);
            pixel[1] = static_cast<std::uint8_t>(bottom + row);
            pixel[2] = 7;
        }
    return true;
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height)
{
    // No pixels are copied. The destination is logged by texture ID, 0 when the handle is not a
    // live surface.
    Log("GrabIntoRenderTexture", {float(SurfaceTextureID(handle)), float(x), float(y), float(width), float(height)});
}
