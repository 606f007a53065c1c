/*
 * Keeps the texture, transform and generation mode of a texture property and sends them to a
 * device unit when a pass binds it. Setters store their values and raise changeCounter;
 * ApplyTexture compares the unique id and that counter with the unit's record and goes through
 * ApplyChangedTexture when they differ. There the matrix property, the texture's UV scale and the
 * global override are combined in local copies. A new setter must raise the counter too, or units
 * already holding this environment keep the old state.
 */
#include "External/vexil/Library/TexEnv.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/Graphics/BuiltinDefaultTextures.h"
#include "Runtime/Graphics/Texture.h"

#include <cmath>

namespace
{
constexpr float kEpsilon = 0.000001f;

// Copies take a fresh number as well, so a unit record written for one environment does not match
// its copy.
int gNextTexEnvUniqueID = 1;

// The defaults are neutral: scale 1 and offset 0 change no coordinate, and device texture 0 leaves
// the environment's own texture in place.
struct GlobalTextureOverride
{
    float scaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    int deviceTexture = 0;
};
GlobalTextureOverride gTextureOverride;

// The device texture of the global texture bound under the name, 0 when none is.
int GlobalDefaultDeviceTexture(int defaultTextureName)
{
    if (defaultTextureName == -1)
        return 0;
    PropertySheet* globals = GetGlobalPropertySheet(0);
    const TexEnv* global = globals != nullptr ? globals->FindTexEnv(defaultTextureName) : nullptr;
    return global != nullptr ? global->GetDeviceTexture() : 0;
}
} // namespace

TexEnv::TexEnv() : m_Matrix(Matrix4x4f().SetIdentity()), m_UniqueID(gNextTexEnvUniqueID++)
{
}

TexEnv::TexEnv(const TexEnv& other)
    : m_TextureDimension(other.m_TextureDimension), m_DeclaredDimension(other.m_DeclaredDimension),
      m_Texture(other.m_Texture), m_DeviceTexture(other.m_DeviceTexture), m_MatrixProperty(other.m_MatrixProperty),
      m_Matrix(other.m_Matrix), m_Rotation(other.m_Rotation), m_Identity(other.m_Identity),
      m_UseGlobalOverride(other.m_UseGlobalOverride), m_TexGen(other.m_TexGen),
      m_DefaultTextureName(other.m_DefaultTextureName), m_UniqueID(gNextTexEnvUniqueID++)
{
    // The constructor names no base initializer, so the TextureUser part starts at its defaults
    // and its fields are copied by hand. The counter can start at 0 because the new unique id
    // matches no earlier record.
    uvScale[0] = other.uvScale[0];
    uvScale[1] = other.uvScale[1];
    mipBias = other.mipBias;
    changeCounter = 0;
    std::copy(std::begin(other.m_Pivot), std::end(other.m_Pivot), m_Pivot);
    std::copy(std::begin(other.m_ScaleOffset), std::end(other.m_ScaleOffset), m_ScaleOffset);
    std::copy(std::begin(other.m_LastScaleOffset), std::end(other.m_LastScaleOffset), m_LastScaleOffset);
    // The const source's node is only used as a position; the list itself changes.
    List<TextureUser>::InsertBefore(const_cast<ListNode<TextureUser>&>(other.userNode), userNode);
}

TexEnv::TexEnv(const TextureDefault& declaration)
    : m_TextureDimension(declaration.initialDimension), m_DeclaredDimension(declaration.declaredDimension),
      m_MatrixProperty(declaration.matrixProperty), m_Matrix(declaration.matrix), m_Identity(!declaration.hasMatrix),
      m_UseGlobalOverride(declaration.lightmap), m_TexGen(declaration.texGen),
      m_DefaultTextureName(declaration.defaultTextureName), m_UniqueID(gNextTexEnvUniqueID++)
{
}

void TexEnv::Reset()
{
    userNode.RemoveFromList();
    uvScale[0] = uvScale[1] = 1.0f;
    mipBias = 0.0f;
    m_TextureDimension = 0;
    m_DeclaredDimension = 6;
    m_Texture = 0;
    m_DeviceTexture = 0;
    m_MatrixProperty = -1;
    m_Matrix.SetIdentity();
    m_Rotation = 0.0f;
    m_Pivot[0] = m_Pivot[1] = 0.0f;
    const float scaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    std::copy(std::begin(scaleOffset), std::end(scaleOffset), m_ScaleOffset);
    std::fill(std::begin(m_LastScaleOffset), std::end(m_LastScaleOffset), 0.0f);
    m_Identity = true;
    m_UseGlobalOverride = false;
    m_TexGen = 0;
    m_DefaultTextureName = -1;
    // The unique id survives a reset, so the counter has to move on; set back to 0, it could meet
    // an old unit record again and the reset state would not be sent.
    changeCounter += 2;
}

void TexEnv::SetTexture(int instanceID, int deviceTexture, int dimension)
{
    // The global's device texture is read once, here; a later change of the global is not seen
    // until the next call. If this also yields 0, ApplyChangedTexture binds a built-in default.
    if (deviceTexture == 0)
        deviceTexture = GlobalDefaultDeviceTexture(m_DefaultTextureName);
    m_DeviceTexture = deviceTexture;
    // Back to 1 first, so that a missing texture does not leave the previous one's UV scale
    // behind.
    uvScale[0] = uvScale[1] = 1.0f;
    m_Texture = instanceID;
    m_TextureDimension = dimension;
    if (Texture* texture = dynamic_instanceID_cast<Texture>(instanceID))
    {
        uvScale[0] = texture->GetUVScaleX();
        uvScale[1] = texture->GetUVScaleY();
        mipBias = texture->GetSettings().m_MipBias;
        texture->AddTextureUser(*this);
    }
    else
    {
        // A texture that is gone, or none: no texture will notify this environment.
        userNode.RemoveFromList();
    }
    ++changeCounter;
}

void TexEnv::SetTextureID(int deviceTexture, float uvScaleX, float uvScaleY)
{
    mipBias = 0.0f;
    m_DeviceTexture = deviceTexture;
    uvScale[0] = uvScaleX;
    uvScale[1] = uvScaleY;
    // Once unlinked, the earlier texture no longer updates the scale and bias set here.
    userNode.RemoveFromList();
    ++changeCounter;
}

void TexEnv::SetTexGen(int mode)
{
    m_TexGen = mode;
    ++changeCounter;
}

void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    m_Matrix = matrix;
    // The property would otherwise win over this matrix when the environment is bound. A later
    // scale, offset, pivot or rotation call rebuilds m_Matrix and discards what was stored here.
    m_MatrixProperty = -1;
    m_Identity = false;
    ++changeCounter;
}

void TexEnv::SetMatrixProperty(int propertyID)
{
    m_MatrixProperty = propertyID;
    m_Identity = false;
    ++changeCounter;
}

void TexEnv::ResetTransform()
{
    m_Matrix.SetIdentity();
    m_ScaleOffset[0] = m_ScaleOffset[1] = 1.0f;
    m_ScaleOffset[2] = m_ScaleOffset[3] = 0.0f;
    m_Pivot[0] = m_Pivot[1] = 0.0f;
    m_Rotation = 0.0f;
    m_MatrixProperty = -1;
    m_Identity = true;
    ++changeCounter;
}

void TexEnv::SetScale(float x, float y)
{
    // Both components must be near 1 to be snapped: (1.0000005, 1) becomes (1, 1), while
    // (1.0000005, 2) is stored as given and clears the flag. Going back to (1, 1) does not set the
    // flag again; ResetTransform and Reset do that.
    if (std::fabs(x - 1.0f) < kEpsilon && std::fabs(y - 1.0f) < kEpsilon)
    {
        x = 1.0f;
        y = 1.0f;
    }
    else
        m_Identity = false;
    m_ScaleOffset[0] = x;
    m_ScaleOffset[1] = y;
    UpdateMatrix();
    ++changeCounter;
}

void TexEnv::SetOffset(float x, float y)
{
    if (std::fabs(x) < kEpsilon && std::fabs(y) < kEpsilon)
    {
        x = 0.0f;
        y = 0.0f;
    }
    else
        m_Identity = false;
    m_ScaleOffset[2] = x;
    m_ScaleOffset[3] = y;
    UpdateMatrix();
    ++changeCounter;
}

void TexEnv::SetPivot(float x, float y)
{
    m_Pivot[0] = x;
    m_Pivot[1] = y;
    // The identity flag needs no change: with scale 1 and no rotation the pivot cancels out, as px
    // - 1 * px is 0.
    UpdateMatrix();
    ++changeCounter;
}

void TexEnv::SetRotation(float degrees)
{
    m_Rotation = degrees;
    // The negated form also clears the flag for a NaN angle, for which a plain "greater or equal"
    // test would be false.
    if (!(std::fabs(degrees) < kEpsilon))
        m_Identity = false;
    UpdateMatrix();
    ++changeCounter;
}

void TexEnv::SetScaleOffsetComponent(int component, float value)
{
    if (component < 0 || component > 3)
        return;
    // Unlike SetScale and SetOffset, there is no test for near-identity values: the flag is
    // cleared even when the component is set to its default.
    m_Identity = false;
    m_ScaleOffset[component] = value;
    if (m_Rotation != 0.0f)
        UpdateMatrix();
    else
    {
        m_Matrix.Get(0, 0) = m_ScaleOffset[0];
        m_Matrix.Get(1, 1) = m_ScaleOffset[1];
        m_Matrix.Get(0, 3) = m_ScaleOffset[2];
        m_Matrix.Get(1, 3) = m_ScaleOffset[3];
    }
    ++changeCounter;
}

void TexEnv::UpdateMatrix()
{
    // Builds uv' = R * S * (uv - pivot) + pivot + offset, with the translation in column 3. For 90
    // degrees about (0.5, 0.5) at scale 1 and offset 0, c is about 0 and s is 1, so column 3 gets
    // 0 and 1 and (u, v) maps to (v, 1 - u); the pivot itself stays put.
    const float sx = m_ScaleOffset[0];
    const float sy = m_ScaleOffset[1];
    const float ox = m_ScaleOffset[2];
    const float oy = m_ScaleOffset[3];
    const float px = m_Pivot[0];
    const float py = m_Pivot[1];
    float c = 1.0f;
    float s = 0.0f;
    if (m_Rotation != 0.0f)
    {
        const float angle = m_Rotation / 360.0f * 2.0f * 3.1415927f;
        c = std::cos(angle);
        s = std::sin(angle);
    }
    m_Matrix.SetIdentity();
    m_Matrix.Get(0, 0) = c * sx;
    m_Matrix.Get(0, 1) = s * sy;
    m_Matrix.Get(0, 3) = ox + px - c * sx * px - s * sy * py;
    m_Matrix.Get(1, 0) = -s * sx;
    m_Matrix.Get(1, 1) = c * sy;
    m_Matrix.Get(1, 3) = oy + py + s * sx * px - c * sy * py;
}

void TexEnv::ApplyTexture(int unit, int builtinParamKey)
{
    // The unit indexes the device's record array below, so the range test has to come first.
    if (unit < 0 || unit >= kMaxSupportedTextureUnits)
        return;
    GfxDevice& device = GetGfxDevice();
    // Applied unchanged, the usual case: kept apart from the rest so that this path does
    // not pay for setting up the full one. An environment without a texture of its own
    // counts as changed every time (the default texture is bound afresh). The unit is not
    // selected: nothing is sent for it, and the device selects a unit itself when it sends
    // that unit's state.
    const BindingRecord& record = device.textureUnitRecords[unit];
    if (m_DeviceTexture != 0 && record.first == m_UniqueID && record.second == changeCounter)
    {
        // The record holds no parameter key, so a different key would go unnoticed; the vector is
        // therefore sent every time, with the UV scale and override of the last full application
        // already in it.
        device.SetBuiltinVectorParam(builtinParamKey, m_LastScaleOffset);
        return;
    }
    ApplyChangedTexture(device, unit, builtinParamKey);
}

void TexEnv::ApplyChangedTexture(GfxDevice& device, int unit, int builtinParamKey)
{
    int deviceTexture = m_DeviceTexture;
    if (deviceTexture == 0)
    {
        deviceTexture = GetBuiltinDefaultTexture(m_DeclaredDimension);
        // Dimensions 0 and 6 (none and any) name no concrete kind of texture to bind, so 2D is
        // used. m_DeviceTexture stays 0, which keeps ApplyTexture off its short path.
        if (m_TextureDimension == 0 || m_TextureDimension == 6)
            m_TextureDimension = 2;
        ++changeCounter;
    }

    BindingRecord& record = device.textureUnitRecords[unit];
    // Recorded before the steps below raise the counter again. If 7 is recorded and a matrix
    // property then raises the counter to 8, the next ApplyTexture finds them different and
    // fetches the property's value anew.
    record.first = m_UniqueID;
    record.second = changeCounter;

    bool identity = m_Identity;
    // A working copy: scaling m_Matrix itself would apply the UV scale and the override again at
    // each binding.
    Matrix4x4f matrix = m_Matrix;
    if (m_MatrixProperty != -1)
    {
        matrix = GetCurrentShaderMatrix(m_MatrixProperty);
        identity = false;
        // A property's value may change without this environment knowing.
        ++changeCounter;
    }

    float scaleOffset[4] = {m_ScaleOffset[0], m_ScaleOffset[1], m_ScaleOffset[2], m_ScaleOffset[3]};
    if (uvScale[0] != 1.0f || uvScale[1] != 1.0f)
    {
        identity = false;
        // Multiplying whole rows scales the result of the transform, translation included: with a
        // UV scale of 0.5, u * 2 + 0.25 becomes u * 1 + 0.125.
        for (int column = 0; column < 4; ++column)
        {
            matrix.Get(0, column) *= uvScale[0];
            matrix.Get(1, column) *= uvScale[1];
        }
        scaleOffset[0] *= uvScale[0];
        scaleOffset[1] *= uvScale[1];
    }

    if (m_UseGlobalOverride)
    {
        const float* override = gTextureOverride.scaleOffset;
        // A neutral override is skipped so that an identity transform can still be sent as one.
        if (override[0] != 1.0f || override[1] != 1.0f || override[2] != 0.0f || override[3] != 0.0f)
        {
            identity = false;
            for (int column = 0; column < 4; ++column)
            {
                matrix.Get(0, column) *= override[0];
                matrix.Get(1, column) *= override[1];
            }
            // Added after the row scaling, so the override's offset is not scaled by its own
            // scale: u * 2 under the override (0.5, 0.5, 0.25, 0) becomes u * 1 + 0.25.
            matrix.Get(0, 3) += override[2];
            matrix.Get(1, 3) += override[3];
            scaleOffset[0] *= override[0];
            scaleOffset[1] *= override[1];
            scaleOffset[2] += override[2];
            scaleOffset[3] += override[3];
        }
        // The override changes between draws without this environment knowing.
        ++changeCounter;
        // Only the local variable changes, so the environment's own texture returns at the next
        // binding after the override is cleared.
        if (gTextureOverride.deviceTexture != 0)
            deviceTexture = gTextureOverride.deviceTexture;
    }

    device.SetTexture(unit, deviceTexture, m_TextureDimension, true);
    device.SetTextureTransform(unit, m_TextureDimension, m_TexGen, identity, matrix, builtinParamKey, scaleOffset);
    // Kept for ApplyTexture, which sends this vector again while nothing has changed.
    std::copy(std::begin(scaleOffset), std::end(scaleOffset), m_LastScaleOffset);
    device.SetTextureBias(unit, mipBias);
}

TexEnv& ResolveTexEnv(const TextureStage& stage)
{
    TexEnv& environment = GetCurrentShaderTexEnv(stage.textureProperty);
    // Writes into the environment itself, so other stages using the same property see this matrix
    // too. The call also raises the counter, so the next ApplyTexture does a full application.
    if (stage.matrixProperty != -1)
        environment.SetMatrixProperty(stage.matrixProperty);
    return environment;
}

std::pair<int, int> FindStageTextureBinding(const TextureStage& stage)
{
    return FindCurrentShaderTextureBinding(stage.textureProperty);
}

bool CheckTexEnvLightTexture(const TextureStage& stage, int dimension)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    if ((dimension == 3 && !caps.has3DTexture) || (dimension == 4 && !caps.hasCubeMap) ||
        (dimension == 5 && !caps.hasTextureRect))
        return false;
    if (caps.hasProjectedTextures)
        return true;
    // Reached only without projected textures, where these two properties are refused and others
    // pass. The names are looked up once, on the first call that gets here.
    static const FastPropertyName lightTexture("_LightTexture0");
    static const FastPropertyName lightTextureB("_LightTextureB0");
    return stage.textureProperty != lightTexture.index && stage.textureProperty != lightTextureB.index;
}

void SetGlobalTextureOverride(const Vector4f& scaleOffset, int deviceTexture)
{
    // No environment is notified. Those using the override pick up the new values because each
    // application leaves their counter ahead of the unit's record.
    gTextureOverride.scaleOffset[0] = scaleOffset.x;
    gTextureOverride.scaleOffset[1] = scaleOffset.y;
    gTextureOverride.scaleOffset[2] = scaleOffset.z;
    gTextureOverride.scaleOffset[3] = scaleOffset.w;
    gTextureOverride.deviceTexture = deviceTexture;
}

void ClearGlobalTextureOverride()
{
    gTextureOverride = GlobalTextureOverride();
}
