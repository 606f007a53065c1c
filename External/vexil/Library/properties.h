#pragma once
// Property sheets: the values shaders read by property id — floats, vectors (colours as
// r, g, b, a), matrices and texture environments — plus the parsed property declarations
// sheets are built from, and the two global sheets the engine publishes its own values in.
//
// Map entries never move while the sheet lives: the built-in slots and the texel-size
// links point into them. All operations are for the main thread.

#include "External/vexil/Library/PropertyValueMap.h"
#include "External/vexil/Library/TexEnv.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Texture;

enum
{
    kBuiltinVectorSlotCount = 14,
    kBuiltinMatrixSlotCount = 5,
};

class PropertySheet
{
public:
    struct TexEnvEntry
    {
        std::unique_ptr<TexEnv> texEnv;
        // The property's "_TexelSize" vector in the same sheet, or null.
        Vector4f* texelSize = nullptr;
    };
    using Floats = PropertyValueMap<float>;
    using Vectors = PropertyValueMap<Vector4f>;
    using Matrices = PropertyValueMap<Matrix4x4f>;
    using TexEnvs = PropertyValueMap<TexEnvEntry>;

    PropertySheet();
    // Values and environments copied (new environments, their texel-size vectors relinked
    // in this sheet); the built-in slot tables are not.
    PropertySheet(const PropertySheet& other);
    PropertySheet& operator=(const PropertySheet&) = delete;
    virtual ~PropertySheet();

    // Deletes every environment (unlinking it from its texture) and empties the maps.
    void Clear();

    void SetFloat(int id, float value);
    // True when the entry is new.
    bool SetVector(int id, const Vector4f& value);
    bool SetVector4(int id, float x, float y, float z, float w) { return SetVector(id, {x, y, z, w}); }
    // An absent vector is created as (0, 0, 0, 0) first; components beyond 3 are ignored.
    void SetVectorComponent(int id, int component, float value);
    void SetMatrix(int id, const Matrix4x4f& value);

    // The slot refers to the property's entry, created as (1, 0, 0, 0) or the identity
    // when absent. Slot indexes out of range are ignored.
    void CreateBuiltinVectorSlot(int slot);
    void CreateBuiltinMatrixSlot(int slot);
    // Creates the slot first when it is not yet created.
    void SetBuiltinMatrix(int slot, const Matrix4x4f& value);
    // Null while the slot (or its table) is not created.
    Vector4f* GetBuiltinVectorSlot(int slot) const;
    Matrix4x4f* GetBuiltinMatrixSlot(int slot) const;

    // The property's entry, created with a default environment when absent.
    TexEnvEntry& GetOrCreateTexEnv(int id);
    // Null for a property without a texture environment.
    TexEnv* FindTexEnv(int id) const;
    const TexEnvEntry* FindTexEnvEntry(int id) const;

    // Binds the texture (or none) to the property; see the texture-assignment rules in the
    // implementation. A texture of the wrong dimension is reported and stays bound.
    void SetTexture(int id, Texture* texture);
    void SetTextureFull(int id, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY,
                        float pivotX, float pivotY, float rotation);
    void SetTextureOffset(int id, float x, float y);
    void SetTextureScale(int id, float x, float y);
    void SetTextureRotation(int id, float degrees);
    void SetTextureScaleOffsetComponent(int id, int component, float value);

    bool HasProperty(int id) const;
    // With overwrite every property of other is written here (environments replaced by
    // copies); without, only properties this sheet lacks are added.
    void AddPropertiesFrom(const PropertySheet& other, bool overwrite);
    // Floats and vectors of a, interpolated towards b's (0 where b lacks them) by t.
    void Lerp(const PropertySheet& a, const PropertySheet& b, float t);

    const Floats& GetFloats() const { return m_Floats; }
    const Vectors& GetVectors() const { return m_Vectors; }
    const Matrices& GetMatrices() const { return m_Matrices; }
    const TexEnvs& GetTexEnvs() const { return m_TexEnvs; }

private:
    void CopyTexEnvFrom(int id, const TexEnvEntry& source);
    Vector4f* LinkTexelSize(int id);

    Floats m_Floats;
    Vectors m_Vectors;
    Matrices m_Matrices;
    TexEnvs m_TexEnvs;
    std::unique_ptr<std::array<Vector4f*, kBuiltinVectorSlotCount>> m_VectorSlots;
    std::unique_ptr<std::array<Matrix4x4f*, kBuiltinMatrixSlotCount>> m_MatrixSlots;
};

// One line of a shader's Properties block.
struct PropertyDeclaration
{
    enum Kind
    {
        kColor = 0,
        kVector = 1,
        kFloat = 2,
        kRange = 3,
        kTexture = 4,
    };

    int id = -1;
    std::string description;
    int kind = kColor;
    // The colour or vector; the value; or value, minimum, maximum.
    float values[4] = {};
    std::unique_ptr<TextureDefault> textureDefault;
};
using PropertyDeclarations = std::vector<std::unique_ptr<PropertyDeclaration>>;

void AddFloatProperty(PropertyDeclarations& list, int id, const std::string& description, float value);
void AddVectorProperty(PropertyDeclarations& list, int id, const std::string& description, const Vector4f& value);
void AddColorProperty(PropertyDeclarations& list, int id, const std::string& description, const Vector4f& value);
void AddRangeProperty(PropertyDeclarations& list, int id, const std::string& description, float value, float minimum,
                      float maximum);
void AddTextureProperty(PropertyDeclarations& list, int id, const std::string& description,
                        const TextureDefault& textureDefault);
// Appends copies of the source's declarations the target lacks; a property declared in
// both keeps the target's, and kinds that conflict (neither a vector) print a line.
void MergePropertyDeclarations(PropertyDeclarations& target, const PropertyDeclarations& source);
std::unique_ptr<PropertySheet> CreateSheetFromDeclarations(const PropertyDeclarations& list);

// Slot 0 holds the engine's global values (made at the shader system's start), slot 1 the
// sheet of the light being drawn. Slots out of range read as null and are not written.
// Read inline, because every property lookup that misses the shader's sheet reads them.
constexpr int kGlobalPropertySheetCount = 2;
extern PropertySheet* gGlobalPropertySheets[kGlobalPropertySheetCount];
inline PropertySheet* GetGlobalPropertySheet(int slot)
{
    return slot >= 0 && slot < kGlobalPropertySheetCount ? gGlobalPropertySheets[slot] : nullptr;
}
void SetGlobalPropertySheet(int slot, PropertySheet* sheet);
// Global sheet 0 with its built-in slots and the float-packing vectors.
void CreateGlobalPropertySheet0();
// Deletes the sheets in both slots and empties them.
void DeleteGlobalPropertySheets();
