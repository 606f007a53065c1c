#pragma once
// A texture environment: everything a pass needs to sample one texture property — the
// texture and its dimension, the texture-coordinate transform (a matrix built from scale,
// offset, rotation and pivot, or a matrix taken from another property) and the
// texture-coordinate generation mode. Property sheets own one per texture property. An
// environment remembers what it sent to each texture unit (through the device's unit
// records) so that applying an unchanged one costs a unit selection and one vector store.
//
// Dimensions: 0 none, 2 2D, 3 volume, 4 cube, 5 rectangle, 6 any. Texture generation: 0
// none, 1 sphere map, 2 object linear, 3 eye linear, 4 cube reflect, 5 cube normal.

#include "Runtime/Graphics/TextureUser.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <utility>

class GfxDevice;

struct TextureStage;

// What a texture property's declaration says about its environment.
struct TextureDefault
{
    TextureDefault() { matrix.SetIdentity(); }

    Matrix4x4f matrix;
    std::int32_t matrixProperty = -1;
    // The property of the global texture bound while none is assigned; -1 none.
    std::int32_t defaultTextureName = -1;
    std::int32_t declaredDimension = 6;
    std::int32_t initialDimension = 6;
    std::int32_t texGen = 0;
    bool hasMatrix = false;
    bool lightmap = false;
};

// The texture's UV scale, mip bias and change counter live in the TextureUser part, which
// the texture keeps up to date while the environment is in its user list.
class TexEnv : public TextureUser
{
public:
    TexEnv();
    // A new unique id and change counter 0; linked into the source's texture's user list
    // just before the source.
    TexEnv(const TexEnv& other);
    explicit TexEnv(const TextureDefault& declaration);
    TexEnv& operator=(const TexEnv&) = delete;

    // Every field back to its default but the unique id; unlinked; change counter + 2.
    void Reset();

    // A device texture of 0 takes the device texture of the global texture named by the
    // default texture name. Joins the texture's user list when the instance ID names a
    // live texture.
    void SetTexture(int instanceID, int deviceTexture, int dimension);
    // Binds a device texture that is no object; unlinks from any texture.
    void SetTextureID(int deviceTexture, float uvScaleX, float uvScaleY);
    void SetTexGen(int mode);
    // Whether binding takes the global texture override (the lightmap environment).
    void SetUseGlobalOverride(bool use) { m_UseGlobalOverride = use; }
    void SetMatrix(const Matrix4x4f& matrix);
    // The matrix comes from the property from now on (texture stages that name one).
    void SetMatrixProperty(int propertyID);
    void ResetTransform();
    // Within 0.000001 of (1, 1) scale and (0, 0) offset are stored exactly and keep the
    // identity flag.
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetPivot(float x, float y);
    void SetRotation(float degrees);
    // Component 0..3 of (scale x, scale y, offset x, offset y); others are ignored.
    void SetScaleOffsetComponent(int component, float value);

    // Binds the texture to the unit with its transform through the device; key names
    // the device's built-in vector parameter that receives the scale-offset vector.
    // Units beyond the device's unit records are refused.
    void ApplyTexture(int unit, int builtinParamKey);

    int GetTextureDimension() const { return m_TextureDimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    int GetTexture() const { return m_Texture; }
    int GetDeviceTexture() const { return m_DeviceTexture; }
    int GetMatrixProperty() const { return m_MatrixProperty; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    float GetRotation() const { return m_Rotation; }
    const float* GetScaleOffset() const { return m_ScaleOffset; }
    const float* GetLastScaleOffset() const { return m_LastScaleOffset; }
    bool IsIdentity() const { return m_Identity; }
    bool UsesGlobalOverride() const { return m_UseGlobalOverride; }
    int GetTexGen() const { return m_TexGen; }
    int GetDefaultTextureName() const { return m_DefaultTextureName; }
    int GetUniqueID() const { return m_UniqueID; }
    int GetChangeCounter() const { return changeCounter; }

private:
    void UpdateMatrix();
    // ApplyTexture for a unit whose record does not show this environment's latest state.
    void ApplyChangedTexture(GfxDevice& device, int unit, int builtinParamKey);

    std::int32_t m_TextureDimension = 0;
    std::int32_t m_DeclaredDimension = 6;
    std::int32_t m_Texture = 0;
    std::int32_t m_DeviceTexture = 0;
    std::int32_t m_MatrixProperty = -1;
    Matrix4x4f m_Matrix;
    float m_Rotation = 0.0f;
    float m_Pivot[2] = {0.0f, 0.0f};
    float m_ScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float m_LastScaleOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_Identity = true;
    bool m_UseGlobalOverride = false;
    std::int32_t m_TexGen = 0;
    std::int32_t m_DefaultTextureName = -1;
    std::int32_t m_UniqueID;
};

// The environment of the stage's texture property through the current shader; a stage
// that names a matrix property writes it into that environment.
TexEnv& ResolveTexEnv(const TextureStage& stage);
// (texture dimension, texture generation) of the stage's property through the current
// shader; (-1, -1) when no sheet holds it.
std::pair<int, int> FindStageTextureBinding(const TextureStage& stage);
// Whether the device can sample the stage's texture of that dimension: volume, cube and
// rectangle textures need their capability, and the light cookie and attenuation
// textures need projected texture coordinates.
bool CheckTexEnvLightTexture(const TextureStage& stage, int dimension);

// The scale-offset and texture of lightmapped drawing, taken by environments that use
// the override; reset: (1, 1, 0, 0) and no texture.
void SetGlobalTextureOverride(const Vector4f& scaleOffset, int deviceTexture);
void ClearGlobalTextureOverride();
