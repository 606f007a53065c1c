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

#include <cmath>
#include <cstring>

bool GUIBatchState::DrawsLike(const GUIBatchState& other) const
{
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
    const Vector2f scale = material.GetTextureScale(kMainTex.GetIndex());
    const Vector2f offset = material.GetTextureOffset(kMainTex.GetIndex());
    return scale.x == 1.0f && scale.y == 1.0f && offset.x == 0.0f && offset.y == 0.0f;
}

namespace
{
bool IsWhole(float value)
{
    return std::floor(value) == value;
}
} // namespace

bool TextQuadsMapTexelsToPixels(const TextVertex* vertices, int vertexCount, float width, float height)
{
    for (int quad = 0; quad + 3 < vertexCount; quad += 4)
    {
        const TextVertex* c = vertices + quad;
        if (c[0].position.x == c[2].position.x || c[0].position.y == c[2].position.y)
            continue;
        for (int corner = 0; corner < 4; ++corner)
            if (!IsWhole(c[corner].position.x) || !IsWhole(c[corner].position.y) ||
                !IsWhole(c[corner].uv.x * width) || !IsWhole(c[corner].uv.y * height))
                return false;
        const bool axisAligned = c[1].position.y == c[0].position.y && c[2].position.x == c[1].position.x &&
                                 c[3].position.x == c[0].position.x && c[3].position.y == c[2].position.y &&
                                 c[1].uv.y == c[0].uv.y && c[2].uv.x == c[1].uv.x && c[3].uv.x == c[0].uv.x &&
                                 c[3].uv.y == c[2].uv.y;
        if (!axisAligned ||
            std::fabs(c[1].position.x - c[0].position.x) != std::fabs((c[1].uv.x - c[0].uv.x) * width) ||
            std::fabs(c[3].position.y - c[0].position.y) != std::fabs((c[3].uv.y - c[0].uv.y) * height))
            return false;
    }
    return true;
}

bool GUIElementBatch::Reserve(const GUIBatchState& state, int maxVertices, int maxIndices, void** vertices,
                              std::uint16_t** indices)
{
    *vertices = nullptr;
    *indices = nullptr;
    m_ReservedVertices = 0;
    m_ReservedIndices = 0;
    if (maxVertices < 0 || maxIndices < 0 || maxVertices > kMaxVertices)
        return false;
    const bool joins = m_VertexCount > 0 && state.passCount == 1 && m_State.DrawsLike(state) &&
                       m_VertexCount + maxVertices <= kMaxVertices;
    if (!joins)
    {
        Flush();
        m_State = state;
        m_Stride = VertexStrideFromChannelMask(static_cast<std::uint32_t>(state.channelMask));
    }
    else if (m_State.unfilteredTexture != state.unfilteredTexture)
        m_State.unfilteredTexture = nullptr;
    const std::size_t vertexBytes = static_cast<std::size_t>(m_VertexCount + maxVertices) * m_Stride;
    if (m_Vertices.size() < vertexBytes)
        m_Vertices.resize(vertexBytes);
    const std::size_t indexTotal = static_cast<std::size_t>(m_IndexCount) + static_cast<std::size_t>(maxIndices);
    if (m_Indices.size() < indexTotal)
        m_Indices.resize(indexTotal);
    *vertices = m_Vertices.data() + static_cast<std::size_t>(m_VertexCount) * m_Stride;
    *indices = m_Indices.data() + m_IndexCount;
    m_ReservedVertices = maxVertices;
    m_ReservedIndices = maxIndices;
    return true;
}

void GUIElementBatch::Commit(int vertexCount, int indexCount)
{
    // Counts beyond the room drop the element, so that no draw reads unwritten memory.
    if (vertexCount < 0 || indexCount < 0 || vertexCount > m_ReservedVertices || indexCount > m_ReservedIndices)
        vertexCount = indexCount = 0;
    m_ReservedVertices = 0;
    m_ReservedIndices = 0;
    if (vertexCount == 0)
        return;
    if (m_VertexCount > 0)
    {
        const auto base = static_cast<std::uint16_t>(m_VertexCount);
        std::uint16_t* written = m_Indices.data() + m_IndexCount;
        for (int i = 0; i < indexCount; ++i)
            written[i] = static_cast<std::uint16_t>(written[i] + base);
    }
    m_VertexCount += vertexCount;
    m_IndexCount += indexCount;
}

const GUITextResources* GUIElementBatch::FindTextResources(std::int32_t fontID, std::int32_t materialID,
                                                          Shader* replacementShader,
                                                          const std::string& replacementTag) const
{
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
    if (m_VertexCount > 0 && m_IndexCount > 0)
        Draw();
    m_VertexCount = 0;
    m_IndexCount = 0;
    m_ReservedVertices = 0;
    m_ReservedIndices = 0;
}

void GUIElementBatch::Draw()
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // A refused chunk draws nothing.
    if (!vbo.GetChunk(m_State.channelMask, m_VertexCount, m_IndexCount, kDynamicVBOIndexedTriangles, &vertices,
                      &indices))
        return;
    std::memcpy(vertices, m_Vertices.data(), static_cast<std::size_t>(m_VertexCount) * m_Stride);
    std::memcpy(indices, m_Indices.data(), static_cast<std::size_t>(m_IndexCount) * sizeof(std::uint16_t));
    vbo.ReleaseChunk(m_VertexCount, m_IndexCount);
    ++m_DrawnBatches;

    device.PushMatrices();
    if (m_State.space == GUIBatchSpace::kPixels)
        LoadPixelMatrix(Rectf{0.0f, 0.0f, m_State.pixelWidth, m_State.pixelHeight}, device, true, false);
    else if (m_State.space == GUIBatchSpace::kMatrices)
        device.SetModelviewMatrix(m_State.modelview);
    else
    {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.LoadIdentityModelview();
    }
    device.SetDepthOffset(0.0f, 0.0f);
    Texture* unfiltered = m_State.unfilteredTexture;
    if (unfiltered != nullptr)
    {
        GLTextureSettings point = unfiltered->GetSettings();
        point.m_FilterMode = kTexFilterNearest;
        point.Apply(unfiltered->GetTextureID(), unfiltered->GetDimension(), unfiltered->HasMipMap(), false);
    }
    Shader* shader = m_State.shader;
    if (m_State.material != nullptr)
    {
        static const FastPropertyName kMainTex("_MainTex");
        static const FastPropertyName kColor("_Color");
        if (m_State.binding == GUIBatchBinding::kGUITexture && m_State.texture != nullptr)
            BindGUITexture(m_State.material->GetProperties(), *m_State.texture);
        else if (m_State.binding == GUIBatchBinding::kTextTextureAndColor)
        {
            m_State.material->SetColor(kColor.GetIndex(), m_State.color);
            m_State.material->SetTexture(kMainTex.GetIndex(), m_State.texture);
        }
        for (int pass = 0; pass < m_State.passCount; ++pass)
            if (m_State.material->SetPassWithShader(pass, shader, m_State.subShader))
                if (ChannelAssigns* channels = GetCurrentPassChannels())
                    vbo.DrawChunk(*channels);
    }
    else
    {
        IntShader* parsed = shader->GetParsedShader();
        parsed->SetActiveSheet(m_State.sheet != nullptr ? m_State.sheet : &parsed->GetDefaultSheet());
        for (int pass = 0; pass < m_State.passCount; ++pass)
            if (shader->SetPass(m_State.subShader, pass))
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
