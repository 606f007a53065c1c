/*
 * Tests a fixed-size block of material overrides, stored as consecutive records that Apply walks
 * and writes into a material's property sheet. The tests fill the block to its last byte, check
 * that its values win over saved ones, and append damaged records through AddData to see where the
 * walk ends. Record sizes matter throughout: an eight-byte header of property ID and kind,
 * followed by the value.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
int BlockPropertyId(const char* text)
{
    return FastPropertyName(text).GetIndex();
}

class MaterialPropertyBlockTest : public GraphicsTest
{
protected:
    Material* MakeMaterial()
    {
        Shader* shader = Create<Shader>();
        shader->SetScriptText(R"(Shader "Test/Block" {
            Properties { _Shininess ("Shininess", Float) = 0.5 _Color ("Color", Color) = (1, 1, 1, 1) }
            SubShader { Pass { } } })");
        Material* material = Material::CreateWithShader(shader, 0);
        // CreateWithShader bypasses Create, so the ID is added by hand for TearDown to find.
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }
};

TEST_F(MaterialPropertyBlockTest, RecordsFillTheBlockExactlyAndAFullBlockRefusesMore)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // With the eight-byte header, a float record takes 12 bytes, a vector 24 and a matrix 72. So
    // 12 * 12, 6 * 24 and 2 * 72 all come to 144 bytes, which fills the block exactly.
    const struct
    {
        int kind;
        int fits;
    } cases[] = {{MaterialPropertyBlock::kFloat, 12}, {MaterialPropertyBlock::kVector, 6},
                 {MaterialPropertyBlock::kMatrix, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        MaterialPropertyBlock block;
        auto add = [&](int id) {
            switch (c.kind)
            {
            case MaterialPropertyBlock::kFloat:
                return block.AddFloat(id, 1.0f);
            case MaterialPropertyBlock::kVector:
                return block.AddVector(id, {1.0f, 2.0f, 3.0f, 4.0f});
            default:
                return block.AddMatrix(id, matrix);
            }
        };
        for (int i = 0; i < c.fits; ++i)
            EXPECT_TRUE(add(i));
        EXPECT_EQ(block.GetUsedBytes(), MaterialPropertyBlock::kDataSize);
        // The snapshot shows that a refused record writes nothing, not even a header.
        std::uint8_t before[MaterialPropertyBlock::kDataSize];
        std::memcpy(before, block.GetData(), sizeof(before));
        EXPECT_FALSE(add(99));
        EXPECT_FALSE(block.AddFloat(99, 1.0f));
        EXPECT_EQ(block.GetUsedBytes(), MaterialPropertyBlock::kDataSize);
        EXPECT_EQ(std::memcmp(before, block.GetData(), sizeof(before)), 0);
    }
}

TEST_F(MaterialPropertyBlockTest, ApplyingBuildsTheSheetAndTheBlockValuesWinOverSavedOnes)
{
    Material* material = MakeMaterial();
    // Dropping the sheet first means Apply has to build one before it can write the values.
    material->ReleaseProperties();
    MaterialPropertyBlock block;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(2, 3) = 7.0f;
    block.AddFloat(BlockPropertyId("_Shininess"), 0.25f);
    block.AddColor(BlockPropertyId("_Color"), {0.0f, 0.5f, 1.0f, 1.0f});
    block.AddMatrix(BlockPropertyId("_Warp"), matrix);
    ASSERT_TRUE(block.AddFloat(BlockPropertyId("_Gloss"), 0.125f));
    block.Apply(*material);
    ASSERT_NE(material->GetPropertySheet(), nullptr);
    EXPECT_EQ(material->GetFloat(BlockPropertyId("_Shininess")), 0.25f);
    EXPECT_EQ(material->GetColor(BlockPropertyId("_Color")).g, 0.5f);
    EXPECT_EQ(material->GetMatrix(BlockPropertyId("_Warp")).Get(2, 3), 7.0f);
    EXPECT_EQ(material->GetFloat(BlockPropertyId("_Gloss")), 0.125f);
    // The saved value is untouched.
    EXPECT_EQ(material->GetSavedProperties().m_Floats[FastPropertyName("_Shininess")], 0.5f);

    // An empty block must change nothing, so the 0.75 set next survives and the earlier 0.25 does
    // not return.
    block.Clear();
    material->SetFloat(BlockPropertyId("_Shininess"), 0.75f);
    block.Apply(*material);
    EXPECT_EQ(material->GetFloat(BlockPropertyId("_Shininess")), 0.75f);
}

TEST_F(MaterialPropertyBlockTest, AnUnknownKindOrARecordCutShortEndsTheWalk)
{
    Material* material = MakeMaterial();
    // The first two records have kinds that do not exist. The others are cut short: 40 of a
    // matrix's 72 bytes, and just the header of a 24-byte vector.
    const struct
    {
        std::int32_t kind;
        int bytes;
    } damaged[] = {{7, 12}, {-1, 8}, {MaterialPropertyBlock::kMatrix, 40}, {MaterialPropertyBlock::kVector, 8}};
    for (const auto& d : damaged)
    {
        SCOPED_TRACE(d.kind);
        material->SetFloat(BlockPropertyId("_Shininess"), 0.5f);
        MaterialPropertyBlock block;
        // The damaged record sits between 0.1 and 0.9. Ending at 0.1 shows that the walk took the
        // first record and stopped before the third.
        block.AddFloat(BlockPropertyId("_Shininess"), 0.1f);
        std::uint8_t record[72] = {};
        const std::int32_t header[2] = {BlockPropertyId("_Shininess"), d.kind};
        std::memcpy(record, header, sizeof(header));
        ASSERT_TRUE(block.AddData(record, d.bytes));
        block.AddFloat(BlockPropertyId("_Shininess"), 0.9f);
        block.Apply(*material);
        EXPECT_EQ(material->GetFloat(BlockPropertyId("_Shininess")), 0.1f);
    }

    // A float header as the last bytes in use: the stale record a Clear left behind it
    // holds a value the walk must not take.
    MaterialPropertyBlock block;
    // Two floats fill bytes 0 to 23. After Clear, one float and a bare header use bytes 0 to 19,
    // so the old 0.9 still lies in bytes 20 to 23, just where the header's value would be. Reading
    // past the used size would yield 0.9.
    block.AddFloat(BlockPropertyId("_Shininess"), 0.1f);
    block.AddFloat(BlockPropertyId("_Shininess"), 0.9f);
    block.Clear();
    block.AddFloat(BlockPropertyId("_Shininess"), 0.1f);
    const std::int32_t header[2] = {BlockPropertyId("_Shininess"), MaterialPropertyBlock::kFloat};
    ASSERT_TRUE(block.AddData(header, sizeof(header)));
    block.Apply(*material);
    EXPECT_EQ(material->GetFloat(BlockPropertyId("_Shininess")), 0.1f);
}

TEST_F(MaterialPropertyBlockTest, AScriptBlockLivesUntilItsLastReferenceIsReleased)
{
    ScriptMaterialPropertyBlock* block = ScriptMaterialPropertyBlock::Create();
    // Create hands out the first reference and this adds a second, so the block can still be read
    // after one Release.
    block->AddRef();
    block->block.AddFloat(1, 2.0f);
    block->Release();
    EXPECT_EQ(block->block.GetUsedBytes(), 12);
    // The last release frees it; the sanitizers report a leak or a double free.
    block->Release();
}
} // namespace
