#pragma once
// A small packed list of property values (floats, vectors, matrices) written into a
// material's runtime sheet right before a draw. Records lie one after the other in 144
// bytes: property id, kind, then one float, four floats or sixteen floats.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class Material;

class MaterialPropertyBlock
{
public:
    static constexpr int kDataSize = 144;
    enum PropertyKind
    {
        kFloat = 0,
        kVector = 1,
        kMatrix = 2,
    };

    // False, with nothing appended, when the bytes do not fit.
    bool AddData(const void* bytes, int size);
    bool AddFloat(int id, float value);
    bool AddVector(int id, const Vector4f& value);
    // A colour is stored as a vector.
    bool AddColor(int id, const ColorRGBAf& color);
    bool AddMatrix(int id, const Matrix4x4f& matrix);
    void Clear() { m_Used = 0; }

    // Writes every record into the material's sheet (built first when missing). A record
    // of an unknown kind, or one that runs past the used bytes, ends the walk.
    void Apply(Material& material) const;
    // Replaces the records with the material's current values of the properties the
    // other block sets, in its order and kinds (0 for a property the sheet lacks), so that
    // applying this block afterwards puts the material's own values back.
    void CaptureValuesOf(const MaterialPropertyBlock& keys, Material& material);

    int GetUsedBytes() const { return m_Used; }
    const std::uint8_t* GetData() const { return m_Data; }

private:
    alignas(4) std::uint8_t m_Data[kDataSize] = {};
    std::int32_t m_Used = 0;
};

// A block a script owns: shared by reference count, the count guarded by its lock.
class ScriptMaterialPropertyBlock
{
public:
    // One reference, held by the script object that made it.
    static ScriptMaterialPropertyBlock* Create();
    void AddRef();
    // Frees the block with its last reference.
    void Release();

    MaterialPropertyBlock block;

private:
    ScriptMaterialPropertyBlock() = default;
    ~ScriptMaterialPropertyBlock() = default;

    Mutex m_Lock;
    int m_RefCount = 1;
};
