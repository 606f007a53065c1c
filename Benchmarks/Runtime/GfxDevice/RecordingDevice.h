/*
 * Measures what each engine call to a graphics device costs in API calls. Every override passes
 * its name, a setter flag and a call to the base device to Run, which opens a Scope around that
 * call. The Scope reads the observer's running total before and after and appends the difference
 * to a DeviceCallLog. That log is owned outside the device and shared with the code that drives
 * the recording: it sets the observer first, then turns recording on, runs a frame, turns it off
 * and reads the operations.
 */
#pragma once
// A recording layer over a graphics device's operations: a subclass of the device that
// logs each operation the engine calls, in order, with the graphics API calls it made,
// and then hands it to the device itself. Being the device's own subclass, it is still
// the device wherever the device's code looks at the global device as its own type.
// Only operations called from outside the device are logged; the device's calls to its
// own operations count towards the outer one.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <vector>

// Counts the graphics API calls made so far; told when a setter operation starts and ends.
class DeviceCallObserver
{
public:
    virtual ~DeviceCallObserver() = default;
    // A running total, not a count per operation: the log subtracts the value before an operation
    // from the value after it, so the total must not be reset while one is running.
    virtual long ApiCalls() const = 0;
    // The two setter hooks come in pairs and never nest, because only outermost operations are
    // logged. They do nothing by default, for observers that need just the total.
    virtual void SetterStarts() {}
    virtual void SetterEnds() {}
};

struct RecordedOperation
{
    // The pointer is stored, not the text, so it must outlive the log; the overrides below pass
    // string literals. StateCacheFrameBenchmark.cpp sorts operations by how these names begin
    // ("Get", "Is", "Has", "Estimate", "Upload"), so changing one can move an operation to another
    // group.
    const char* name;
    // Operations that set state (as opposed to draws, uploads, queries and frame calls).
    bool setter;
    // API calls made while the operation ran.
    long apiCalls;
};

struct DeviceCallLog
{
    // Must be set before recording is turned on, as logged operations use it without a null check.
    // It is not owned here, and may be null while recording is off.
    DeviceCallObserver* observer = nullptr;
    // Read only when an operation starts. One that began while this was on is still logged if it
    // is turned off before the operation ends.
    bool recording = false;
    // How many device operations are now running inside one another; 0 means the next call comes
    // from outside. It is kept up while recording is off too, so turning recording on in the
    // middle of an operation does not make its inner calls look like outer ones.
    int depth = 0;
    // Grows until the code that drives the recording clears it. Entries are added as operations
    // end, which is also the order they started in, since logged operations do not overlap.
    std::vector<RecordedOperation> operations;
};

template <class Device>
class RecordingDevice final : public Device
{
public:
    // The base device is built first, with its default constructor. Operations it calls on itself
    // there run its own versions, because the overrides are not yet in effect, so construction
    // leaves nothing in the log.
    explicit RecordingDevice(DeviceCallLog& log) : m_Log(log) {}

    // The pattern for all the overrides: the qualified Device:: call skips virtual dispatch,
    // without which the override would call itself forever. Capturing by reference is fine because
    // Run makes the call before it returns.
    void InvalidateState() override { Run("InvalidateState", false, [&] { Device::InvalidateState(); }); }
    void Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue) override
    {
        Run("Clear", false, [&] { Device::Clear(color, depth, clearColor, depthValue); });
    }
    void SetCullMode(int mode) override { Run("SetCullMode", true, [&] { Device::SetCullMode(mode); }); }
    void SetRevertBackfacing(bool revert) override
    {
        Run("SetRevertBackfacing", true, [&] { Device::SetRevertBackfacing(revert); });
    }
    void SetOddNegativeScale(bool odd) override
    {
        Run("SetOddNegativeScale", true, [&] { Device::SetOddNegativeScale(odd); });
    }
    void SetInvertProjectionMatrix(bool invert) override
    {
        Run("SetInvertProjectionMatrix", true, [&] { Device::SetInvertProjectionMatrix(invert); });
    }
    // Queries are const and still have to be logged, which is why Run is const as well.
    bool GetInvertProjectionMatrix() const override
    {
        return Run("GetInvertProjectionMatrix", false, [&] { return Device::GetInvertProjectionMatrix(); });
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        Run("SetProjectionMatrix", true, [&] { Device::SetProjectionMatrix(matrix); });
    }
    void SetModelviewMatrix(const Matrix4x4f& matrix) override
    {
        Run("SetModelviewMatrix", true, [&] { Device::SetModelviewMatrix(matrix); });
    }
    void GetModelviewMatrix(Matrix4x4f& matrix) const override
    {
        Run("GetModelviewMatrix", false, [&] { Device::GetModelviewMatrix(matrix); });
    }
    void MultModelviewMatrix(const Matrix4x4f& matrix) override
    {
        Run("MultModelviewMatrix", true, [&] { Device::MultModelviewMatrix(matrix); });
    }
    // A push is not marked as a setter but a pop is, since the pop is what puts another matrix in
    // effect. The same split holds for PushMatrices and PopMatrices.
    void PushModelviewMatrix() override { Run("PushModelviewMatrix", false, [&] { Device::PushModelviewMatrix(); }); }
    void PopModelviewMatrix() override { Run("PopModelviewMatrix", true, [&] { Device::PopModelviewMatrix(); }); }
    void PushMatrices() override { Run("PushMatrices", false, [&] { Device::PushMatrices(); }); }
    void PopMatrices() override { Run("PopMatrices", true, [&] { Device::PopMatrices(); }); }
    void LoadIdentityModelview() override
    {
        Run("LoadIdentityModelview", true, [&] { Device::LoadIdentityModelview(); });
    }
    void SetNormalizationMode(int mode) override
    {
        Run("SetNormalizationMode", true, [&] { Device::SetNormalizationMode(mode); });
    }
    void SetDepthState(int depthWriteIndex, int compareFunction) override
    {
        Run("SetDepthState", true, [&] { Device::SetDepthState(depthWriteIndex, compareFunction); });
    }
    void SetAlphaTest(int compareFunction, float reference, bool alphaToMask) override
    {
        Run("SetAlphaTest", true, [&] { Device::SetAlphaTest(compareFunction, reference, alphaToMask); });
    }
    void SetBlendFunc(int srcFactor, int dstFactor) override
    {
        Run("SetBlendFunc", true, [&] { Device::SetBlendFunc(srcFactor, dstFactor); });
    }
    void SetColorMask(int mask) override { Run("SetColorMask", true, [&] { Device::SetColorMask(mask); }); }
    void SetDepthOffset(float factor, float units) override
    {
        Run("SetDepthOffset", true, [&] { Device::SetDepthOffset(factor, units); });
    }
    void SetColorMaterial(int mode) override { Run("SetColorMaterial", true, [&] { Device::SetColorMaterial(mode); }); }
    void SetLighting(bool on, bool separateSpecular) override
    {
        Run("SetLighting", true, [&] { Device::SetLighting(on, separateSpecular); });
    }
    void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                     const ColorRGBAf& emissive, float shininess) override
    {
        Run("SetMaterial", true, [&] { Device::SetMaterial(ambient, diffuse, specular, emissive, shininess); });
    }
    // A setter that ends with no API calls is what the frame benchmark counts as filtered by the
    // cache, so the setter flag decides which operations enter that figure.
    void SetColor(const float color[4]) override { Run("SetColor", true, [&] { Device::SetColor(color); }); }
    void SetColorBytes(const std::uint8_t color[4]) override
    {
        Run("SetColorBytes", true, [&] { Device::SetColorBytes(color); });
    }
    void SetBlendColor(const ColorRGBAf& color) override
    {
        Run("SetBlendColor", true, [&] { Device::SetBlendColor(color); });
    }
    void SetViewport(int x, int y, int width, int height) override
    {
        Run("SetViewport", true, [&] { Device::SetViewport(x, y, width, height); });
    }
    void GetViewport(int viewport[4]) const override
    {
        Run("GetViewport", false, [&] { Device::GetViewport(viewport); });
    }
    void SetScissorEnabled(bool enabled) override
    {
        Run("SetScissorEnabled", true, [&] { Device::SetScissorEnabled(enabled); });
    }
    bool IsScissorEnabled() const override
    {
        return Run("IsScissorEnabled", false, [&] { return Device::IsScissorEnabled(); });
    }
    void SetScissorRect(int x, int y, int width, int height) override
    {
        Run("SetScissorRect", true, [&] { Device::SetScissorRect(x, y, width, height); });
    }
    void GetScissorRect(int rect[4]) const override
    {
        Run("GetScissorRect", false, [&] { Device::GetScissorRect(rect); });
    }
    TextureCombinersHandle CreateTextureCombiners(int count, const TextureStage* stages, bool primaryFromVertex,
                                                  bool addSpecular) override
    {
        return Run("CreateTextureCombiners", false, [&] {
            return Device::CreateTextureCombiners(count, stages, primaryFromVertex, addSpecular);
        });
    }
    // The handle is passed on by reference, so a change the device makes to it reaches the
    // caller's own variable.
    void DeleteTextureCombiners(TextureCombinersHandle& handle) override
    {
        Run("DeleteTextureCombiners", false, [&] { Device::DeleteTextureCombiners(handle); });
    }
    void SetTextureCombiners(TextureCombinersHandle handle, int firstUnit) override
    {
        Run("SetTextureCombiners", true, [&] { Device::SetTextureCombiners(handle, firstUnit); });
    }
    void SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord) override
    {
        Run("SetTexture", true, [&] { Device::SetTexture(unit, textureID, dimension, keepUnitRecord); });
    }
    void DisableTextureUnit(int unit) override
    {
        Run("DisableTextureUnit", true, [&] { Device::DisableTextureUnit(unit); });
    }
    void SelectTextureUnit(int unit) override
    {
        Run("SelectTextureUnit", true, [&] { Device::SelectTextureUnit(unit); });
    }
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMaps) override
    {
        Run("SetTextureParams", true,
            [&] { Device::SetTextureParams(textureID, dimension, filter, wrap, anisoLevel, hasMipMaps); });
    }
    void SetTextureBias(int unit, float bias) override
    {
        Run("SetTextureBias", true, [&] { Device::SetTextureBias(unit, bias); });
    }
    void SetTextureBorderColor(int textureID, int dimension, const float color[4]) override
    {
        Run("SetTextureBorderColor", true, [&] { Device::SetTextureBorderColor(textureID, dimension, color); });
    }
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const Matrix4x4f& textureMatrix,
                             int key, const float scaleOffset[4]) override
    {
        Run("SetTextureTransform", true, [&] {
            Device::SetTextureTransform(unit, dimension, texGen, identity, textureMatrix, key, scaleOffset);
        });
    }
    void SetIndirectBlendFactors(int factorA, int factorB) override
    {
        Run("SetIndirectBlendFactors", true, [&] { Device::SetIndirectBlendFactors(factorA, factorB); });
    }
    void SetIndirectDepthWrite(bool on) override
    {
        Run("SetIndirectDepthWrite", true, [&] { Device::SetIndirectDepthWrite(on); });
    }
    void SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram) override
    {
        Run("SetGpuPrograms", true,
            [&] { Device::SetGpuPrograms(vertexKind, vertexProgram, fragmentKind, fragmentProgram); });
    }
    bool IsShaderActive(int stage) const override
    {
        return Run("IsShaderActive", false, [&] { return Device::IsShaderActive(stage); });
    }
    bool HasTexGen(int unit) const override
    {
        return Run("HasTexGen", false, [&] { return Device::HasTexGen(unit); });
    }
    void EnableLight(int light) override { Run("EnableLight", true, [&] { Device::EnableLight(light); }); }
    void DisableLight(int light) override { Run("DisableLight", true, [&] { Device::DisableLight(light); }); }
    void SetLight(int light, const LightData& data, bool keepLightRecord) override
    {
        Run("SetLight", true, [&] { Device::SetLight(light, data, keepLightRecord); });
    }
    void SetAmbient(const float color[4]) override { Run("SetAmbient", true, [&] { Device::SetAmbient(color); }); }
    void EnableFog(int fogMode, float start, float end, float density, const float color[4]) override
    {
        Run("EnableFog", true, [&] { Device::EnableFog(fogMode, start, end, density, color); });
    }
    void DisableFog() override { Run("DisableFog", true, [&] { Device::DisableFog(); }); }
    VBO* CreateVBO() override { return Run("CreateVBO", false, [&] { return Device::CreateVBO(); }); }
    void DeleteVBO(VBO* vbo) override { Run("DeleteVBO", false, [&] { Device::DeleteVBO(vbo); }); }
    // The lambda needs its explicit return type: without it the type would be deduced as a plain
    // DynamicVBO, not a reference to the device's object. Only the fetch is measured; what the
    // caller then does with the object falls outside this entry. By its name the frame comparison
    // treats this as a query.
    DynamicVBO& GetDynamicVBO() override
    {
        return Run("GetDynamicVBO", false, [&]() -> DynamicVBO& { return Device::GetDynamicVBO(); });
    }
    // The byte count is an output, so it goes through by reference like the handles elsewhere.
    RenderTextureHandle CreateRenderTexture(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo,
                                            bool isCubemap, bool mipMap, int colorFormat, int& bytes) override
    {
        return Run("CreateRenderTexture", false, [&] {
            return Device::CreateRenderTexture(textureID, width, height, depthFormat, isPowerOfTwo, isCubemap, mipMap,
                                               colorFormat, bytes);
        });
    }
    void DestroyRenderTexture(RenderTextureHandle& handle, int bytes) override
    {
        Run("DestroyRenderTexture", false, [&] { Device::DestroyRenderTexture(handle, bytes); });
    }
    int EstimateRenderTextureSize(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                  int colorFormat) override
    {
        return Run("EstimateRenderTextureSize", false, [&] {
            return Device::EstimateRenderTextureSize(width, height, depthFormat, isCubemap, mipMap, colorFormat);
        });
    }
    // Marked as a setter, so any API calls made to switch targets count among those sent by
    // setters.
    void SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace) override
    {
        Run("SetActiveRenderTexture", true, [&] { Device::SetActiveRenderTexture(handle, cubeFace); });
    }
    RenderTextureHandle GetActiveRenderTexture() const override
    {
        return Run("GetActiveRenderTexture", false, [&] { return Device::GetActiveRenderTexture(); });
    }
    int GetActiveRenderTextureFace() const override
    {
        return Run("GetActiveRenderTextureFace", false, [&] { return Device::GetActiveRenderTextureFace(); });
    }
    // The "Upload" prefix shared by this group makes the frame comparison count these apart and
    // leave them out of the order check, while they stay in the total of device calls.
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         TextureFormat format, int mipCount, bool respecify, int baseMipLevel) override
    {
        Run("UploadTexture2D", false, [&] {
            Device::UploadTexture2D(textureID, dimension, data, width, height, format, mipCount, respecify,
                                    baseMipLevel);
        });
    }
    void UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width,
                                int height, TextureFormat format) override
    {
        Run("UploadTextureSubData2D", false,
            [&] { Device::UploadTextureSubData2D(textureID, data, mipLevel, x, y, width, height, format); });
    }
    void UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size, TextureFormat format,
                           int mipCount, bool respecify) override
    {
        Run("UploadTextureCube", false,
            [&] { Device::UploadTextureCube(textureID, data, faceDataSize, size, format, mipCount, respecify); });
    }
    void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                         TextureFormat format, int mipCount, bool respecify) override
    {
        Run("UploadTexture3D", false,
            [&] { Device::UploadTexture3D(textureID, data, width, height, depth, format, mipCount, respecify); });
    }
    void UploadTextureRect(int textureID, const std::uint8_t* data, int width, int height,
                           TextureFormat format) override
    {
        Run("UploadTextureRect", false, [&] { Device::UploadTextureRect(textureID, data, width, height, format); });
    }
    bool IsTexture(int textureID) const override
    {
        return Run("IsTexture", false, [&] { return Device::IsTexture(textureID); });
    }
    void DeleteTexture(int textureID) override { Run("DeleteTexture", false, [&] { Device::DeleteTexture(textureID); }); }
    void BeginFrame() override { Run("BeginFrame", false, [&] { Device::BeginFrame(); }); }
    void EndFrame() override { Run("EndFrame", false, [&] { Device::EndFrame(); }); }
    bool IsOutsideFrame() const override
    {
        return Run("IsOutsideFrame", false, [&] { return Device::IsOutsideFrame(); });
    }
    void PresentFrame() override { Run("PresentFrame", false, [&] { Device::PresentFrame(); }); }
    bool IsValidState() const override
    {
        return Run("IsValidState", false, [&] { return Device::IsValidState(); });
    }
    void FinishRendering() override { Run("FinishRendering", false, [&] { Device::FinishRendering(); }); }
    // Each immediate call gets its own entry: a quad sent as four bare vertices between begin and
    // end logs six operations.
    void ImmediateVertex(float x, float y, float z) override
    {
        Run("ImmediateVertex", false, [&] { Device::ImmediateVertex(x, y, z); });
    }
    void ImmediateNormal(float x, float y, float z) override
    {
        Run("ImmediateNormal", false, [&] { Device::ImmediateNormal(x, y, z); });
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        Run("ImmediateColor", false, [&] { Device::ImmediateColor(r, g, b, a); });
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        Run("ImmediateTexCoordAll", false, [&] { Device::ImmediateTexCoordAll(x, y, z); });
    }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        Run("ImmediateTexCoord", false, [&] { Device::ImmediateTexCoord(unit, x, y, z); });
    }
    void ImmediateBegin(int primitive) override
    {
        Run("ImmediateBegin", false, [&] { Device::ImmediateBegin(primitive); });
    }
    void ImmediateEnd() override { Run("ImmediateEnd", false, [&] { Device::ImmediateEnd(); }); }
    // Not a setter, yet its name has none of the query prefixes, so the frame comparison expects
    // it at the same place on both devices.
    bool ReadPixels(int x, int y, int width, int height, std::uint8_t* rgba) override
    {
        return Run("ReadPixels", false, [&] { return Device::ReadPixels(x, y, width, height, rgba); });
    }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override
    {
        return Run("ReadbackImage", false,
                   [&] { return Device::ReadbackImage(image, left, bottom, width, height, destX, destY); });
    }
    void GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height) override
    {
        Run("GrabIntoRenderTexture", false, [&] { Device::GrabIntoRenderTexture(handle, x, y, width, height); });
    }
    // Not marked as a setter, so API calls the device puts off until a draw are counted in this
    // entry and not against the setter that asked for the state.
    void BeforeDrawCall(bool immediateMode) override
    {
        Run("BeforeDrawCall", false, [&] { Device::BeforeDrawCall(immediateMode); });
    }

private:
    // Logs the operation once it has run, when it was called from outside the device.
    class Scope
    {
    public:
        // The decision to log is made once, before the depth is raised, so an outermost call sees
        // 0. If the device then calls one of its own virtual operations, that inner scope sees at
        // least 1 and logs nothing, and its API calls fall within the outer difference.
        Scope(DeviceCallLog& log, const char* name, bool setter)
            : m_Log(log), m_Name(name), m_Setter(setter), m_Logged(log.recording && log.depth == 0)
        {
            if (m_Logged)
            {
                // The setter hook runs before the total is read, and the destructor does the
                // reverse, so the observer's own work stays outside the measured span.
                if (m_Setter)
                    m_Log.observer->SetterStarts();
                m_Before = m_Log.observer->ApiCalls();
            }
            // Raised for unlogged operations too, to match the destructor, which lowers it every
            // time.
            ++m_Log.depth;
        }
        ~Scope()
        {
            // Has to come before the early return, or each unlogged operation would leave the
            // depth too high and later calls from outside would no longer be logged.
            --m_Log.depth;
            if (!m_Logged)
                return;
            // For example, a total of 120 before and 123 after gives 3; a setter the cache
            // filtered out gives 0.
            const long calls = m_Log.observer->ApiCalls() - m_Before;
            if (m_Setter)
                m_Log.observer->SetterEnds();
            m_Log.operations.push_back({m_Name, m_Setter, calls});
        }
        // A copy would run the destructor a second time, lowering the depth twice and possibly
        // logging the operation twice.
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DeviceCallLog& m_Log;
        const char* m_Name;
        bool m_Setter;
        // Kept from the start of the operation so that the destructor matches what the constructor
        // did, even if the recording flag has changed since.
        bool m_Logged;
        // Holds a real total only when the operation is logged; otherwise it stays 0 and is not
        // read.
        long m_Before = 0;
    };

    // Shared by all the overrides. The decltype(auto) return passes on exactly what the call
    // gives: nothing, a value or a reference, as GetDynamicVBO needs.
    template <class Call>
    decltype(auto) Run(const char* name, bool setter, Call&& call) const
    {
        // Has to be a named local: an unnamed temporary would be destroyed at the end of this
        // line, before the call, and would measure nothing.
        Scope scope(m_Log, name, setter);
        // The result is produced before the scope is destroyed, so the API calls behind it are
        // counted.
        return call();
    }

    // Refers to the caller's log, which must outlive the device. Because it is a reference, const
    // operations can still add entries to it.
    DeviceCallLog& m_Log;
};
