#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include "Runtime/Shaders/Material.h"

#include <cstring>

namespace
{
constexpr int kHeaderBytes = 8;

template <int FloatCount>
struct Record
{
    std::int32_t id;
    std::int32_t kind;
    float values[FloatCount];
};

// Bytes of a record of the kind; 0 for an unknown kind.
int RecordBytes(std::int32_t kind)
{
    switch (kind)
    {
    case MaterialPropertyBlock::kFloat:
        return kHeaderBytes + 4;
    case MaterialPropertyBlock::kVector:
        return kHeaderBytes + 16;
    case MaterialPropertyBlock::kMatrix:
        return kHeaderBytes + 64;
    default:
        return 0;
    }
}
} // namespace

bool MaterialPropertyBlock::AddData(const void* bytes, int size)
{
    if (size < 0 || m_Used + size > kDataSize)
        return false;
    std::memcpy(m_Data + m_Used, bytes, static_cast<std::size_t>(size));
    m_Used += size;
    return true;
}

bool MaterialPropertyBlock::AddFloat(int id, float value)
{
    const Record<1> record = {id, kFloat, {value}};
    return AddData(&record, sizeof(record));
}

bool MaterialPropertyBlock::AddVector(int id, const Vector4f& value)
{
    const Record<4> record = {id, kVector, {value.x, value.y, value.z, value.w}};
    return AddData(&record, sizeof(record));
}

bool MaterialPropertyBlock::AddColor(int id, const ColorRGBAf& color)
{
    return AddVector(id, {color.r, color.g, color.b, color.a});
}

bool MaterialPropertyBlock::AddMatrix(int id, const Matrix4x4f& matrix)
{
    Record<16> record = {id, kMatrix, {}};
    std::memcpy(record.values, matrix.m_Data, sizeof(record.values));
    return AddData(&record, sizeof(record));
}

void MaterialPropertyBlock::Apply(Material& material) const
{
    PropertySheet& sheet = material.GetProperties();
    int offset = 0;
    while (offset + kHeaderBytes <= m_Used)
    {
        std::int32_t id;
        std::int32_t kind;
        std::memcpy(&id, m_Data + offset, sizeof(id));
        std::memcpy(&kind, m_Data + offset + 4, sizeof(kind));
        const int bytes = RecordBytes(kind);
        // Records added as raw bytes may be damaged: never read past what is in use.
        if (bytes == 0 || offset + bytes > m_Used)
            break;
        const std::uint8_t* value = m_Data + offset + kHeaderBytes;
        if (kind == kFloat)
        {
            float number;
            std::memcpy(&number, value, sizeof(number));
            sheet.SetFloat(id, number);
        }
        else if (kind == kVector)
        {
            Vector4f vector;
            std::memcpy(&vector, value, sizeof(vector));
            sheet.SetVector(id, vector);
        }
        else
        {
            Matrix4x4f matrix;
            std::memcpy(matrix.m_Data, value, sizeof(matrix.m_Data));
            sheet.SetMatrix(id, matrix);
        }
        offset += bytes;
    }
}

ScriptMaterialPropertyBlock* ScriptMaterialPropertyBlock::Create()
{
    return new ScriptMaterialPropertyBlock();
}

void ScriptMaterialPropertyBlock::AddRef()
{
    m_Lock.Lock();
    ++m_RefCount;
    m_Lock.Unlock();
}

void ScriptMaterialPropertyBlock::Release()
{
    m_Lock.Lock();
    const bool last = --m_RefCount == 0;
    m_Lock.Unlock();
    if (last)
        delete this;
}
