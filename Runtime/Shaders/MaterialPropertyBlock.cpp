/*
 * Builds and replays a packed list of property values that override a material's runtime sheet
 * around a draw. The Add methods shape one record each and pass its bytes to AddData, which alone
 * moves the used count. Apply walks those bytes into the sheet, and CaptureValuesOf walks another
 * block's keys to save what the sheet holds now. To override and restore, capture first, then
 * apply the keys, then apply the captured block. The script wrapper adds a locked reference count
 * around such a block.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include "External/vexil/Library/properties.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace
{
constexpr std::ptrdiff_t kHeaderBytes = 8;

// The byte image of one record: id at offset 0, kind at 4, values from 8. All members are four
// bytes wide, so there is no padding and the whole struct can be appended as raw bytes.
template <int FloatCount>
struct Record
{
    std::int32_t id;
    std::int32_t kind;
    float values[FloatCount];
};

constexpr std::ptrdiff_t kFloatRecordBytes = kHeaderBytes + 4;
constexpr std::ptrdiff_t kVectorRecordBytes = kHeaderBytes + 16;
constexpr std::ptrdiff_t kMatrixRecordBytes = kHeaderBytes + 64;
static_assert(sizeof(Record<1>) == kFloatRecordBytes && sizeof(Record<4>) == kVectorRecordBytes &&
                  sizeof(Record<16>) == kMatrixRecordBytes,
              "records are packed as the walk reads them");
} // namespace

bool MaterialPropertyBlock::AddData(const void* bytes, int size)
{
    // Nothing is cut short: a record goes in whole or not at all. With 132 bytes used, a float
    // record of 12 ends exactly at 144 and fits, while a vector record of 24 is refused.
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
    // Records added as raw bytes may be damaged: no record is read past the used bytes
    // (AddData keeps them within the buffer), and an unknown kind ends the walk. The end
    // is taken once, so the sheet's calls do not make the loop read it again.
    const std::uint8_t* record = m_Data;
    const std::uint8_t* const end = m_Data + m_Used;
    while (end - record >= kHeaderBytes)
    {
        std::int32_t id;
        std::int32_t kind;
        // AddData takes byte counts that need not be multiples of four, so a record can start at
        // an unaligned address. The fields are therefore copied out and not read through a cast
        // pointer.
        std::memcpy(&id, record, sizeof(id));
        std::memcpy(&kind, record + 4, sizeof(kind));
        const std::uint8_t* value = record + kHeaderBytes;
        if (kind == kFloat)
        {
            // Floats, the usual content, go in a short loop over as many whole float
            // records as the bytes left hold, for as long as the records are floats.
            const std::uint8_t* const lastFit = end - (end - record) % kFloatRecordBytes;
            // With 32 bytes left, 32 % 12 is 8, so lastFit lies 24 bytes on and two float records
            // fit. The two are equal at the start when only 8 to 11 bytes remain: a header without
            // its whole value, which ends the walk.
            if (record == lastFit)
                break;
            do
            {
                float number;
                std::memcpy(&id, record, sizeof(id));
                std::memcpy(&number, record + kHeaderBytes, sizeof(number));
                sheet.SetFloat(id, number);
                record += kFloatRecordBytes;
                // Steps of 12 from the start meet lastFit exactly, so testing for equality is
                // enough. Past this test at least 12 more bytes remain, which makes the read of
                // the next kind stay inside the used bytes.
                if (record == lastFit)
                    break;
                std::memcpy(&kind, record + 4, sizeof(kind));
            } while (kind == kFloat);
        }
        else if (kind == kVector)
        {
            if (end - record < kVectorRecordBytes)
                break;
            Vector4f vector;
            std::memcpy(&vector, value, sizeof(vector));
            sheet.SetVector(id, vector);
            record += kVectorRecordBytes;
        }
        else if (kind == kMatrix)
        {
            if (end - record < kMatrixRecordBytes)
                break;
            Matrix4x4f matrix;
            std::memcpy(matrix.m_Data, value, sizeof(matrix.m_Data));
            sheet.SetMatrix(id, matrix);
            record += kMatrixRecordBytes;
        }
        else
            break;
    }
}

void MaterialPropertyBlock::CaptureValuesOf(const MaterialPropertyBlock& keys, Material& material)
{
    // The keys must be another block: clearing comes before the keys' end is taken, so passing
    // this block itself would leave nothing to walk.
    Clear();
    const PropertySheet& sheet = material.GetProperties();
    const std::uint8_t* record = keys.m_Data;
    const std::uint8_t* const end = keys.m_Data + keys.m_Used;
    while (end - record >= kHeaderBytes)
    {
        std::int32_t id;
        std::int32_t kind;
        std::memcpy(&id, record, sizeof(id));
        std::memcpy(&kind, record + 4, sizeof(kind));
        // A truncated record fails its size test and falls through to the final break, so the walk
        // covers the same records Apply would write. Each captured record is as long as its key
        // record, so the results of the Add calls need no check.
        if (kind == kFloat && end - record >= kFloatRecordBytes)
        {
            const float* value = sheet.GetFloats().Find(id);
            AddFloat(id, value != nullptr ? *value : 0.0f);
            record += kFloatRecordBytes;
        }
        else if (kind == kVector && end - record >= kVectorRecordBytes)
        {
            const Vector4f* value = sheet.GetVectors().Find(id);
            AddVector(id, value != nullptr ? *value : Vector4f{});
            record += kVectorRecordBytes;
        }
        else if (kind == kMatrix && end - record >= kMatrixRecordBytes)
        {
            const Matrix4x4f* value = sheet.GetMatrices().Find(id);
            Matrix4x4f zero;
            std::fill(std::begin(zero.m_Data), std::end(zero.m_Data), 0.0f);
            AddMatrix(id, value != nullptr ? *value : zero);
            record += kMatrixRecordBytes;
        }
        else
            break;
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
    // The decision is made under the lock, so just one caller sees the count reach zero. The
    // delete waits until after the unlock because the lock is a member and dies with the block.
    const bool last = --m_RefCount == 0;
    m_Lock.Unlock();
    if (last)
        delete this;
}
