// The pass and base-map materials a terrain renderer draws its splat layers with: shaders
// found by name, four layers a pass, the textures and scales of each slot, the lightmap,
// the base map and the per-pixel fade, and shaders that are missing.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Tests/Runtime/Terrain/SplatShaderFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Layers are told apart by their values: each gets its own texture object and a tile size that
// depends on its index, so a layer drawn in the wrong slot shows up as a wrong texture or a wrong
// scale. The materials under test are built from the terrain data's instance ID, and the layers
// are changed between calls on the same data.
class SplatMaterialsTest : public SplatShaderTest
{
protected:
    // A 100 x 60 terrain with layers of 4 x 4 textures whose tiles grow with their index.
    TerrainData* TerrainWithLayers(int count, std::vector<Texture2D*>* textures = nullptr)
    {
        TerrainData* data = MakeTerrainData();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(100.0f, 10.0f, 60.0f));
        data->Init(16, 32, 16);
        SetLayers(*data, count, textures);
        return data;
    }

    // Replaces the whole layer list with new textures, but only appends to the vector passed in.
    // After a call for eight layers and one for six, the second set therefore starts at index 8.
    void SetLayers(TerrainData& data, int count, std::vector<Texture2D*>* textures)
    {
        std::vector<SplatPrototype> prototypes;
        for (int i = 0; i < count; ++i)
        {
            SplatPrototype prototype;
            Texture2D* texture = MakeTexture(4);
            prototype.texture = texture;
            // A slot's scale is the terrain's size over the tile size, so layer 2 with tiles of 7
            // x 5 repeats 100 / 7 times across and 60 / 5 = 12 times along.
            prototype.tileSize = Vector2f(5.0f + i, 3.0f + i);
            prototypes.push_back(prototype);
            if (textures != nullptr)
                textures->push_back(texture);
        }
        data.GetSplatDatabase().SetSplatPrototypes(prototypes);
    }

    static int Id(const char* name) { return FastPropertyName(name).GetIndex(); }

};
} // namespace

TEST_F(SplatMaterialsTest, EachPassTakesFourLayersWithTheirAlphamapAndTileScales)
{
    AddAllShaders();
    std::vector<Texture2D*> textures;
    TerrainData* data = TerrainWithLayers(8, &textures);
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    // Eight layers fill two passes of four with no slot left over, which puts a texture in every
    // slot before the list shrinks.
    materials.GetSplatMaterials(0, 0.0f, passes);
    EXPECT_EQ(passes, 2);

    // Six layers: two passes, and the second pass's last two slots keep what they had.
    SetLayers(*data, 6, &textures);
    Material* const* pass = materials.GetSplatMaterials(0, 0.0f, passes);
    ASSERT_EQ(passes, 2);
    ASSERT_NE(pass[0], nullptr);
    ASSERT_NE(pass[1], nullptr);
    SplatDatabase& splats = data->GetSplatDatabase();
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(pass[c]->GetTexture(Id("_Control")), splats.GetAlphamapTexture(c));
        const Shader* shader = pass[c]->GetShader();
        EXPECT_EQ(shader->GetName(),
                  std::string(SplatMaterials::GetShaderName(0, c == 0 ? SplatMaterials::kFirstPassShader
                                                                        : SplatMaterials::kAddPassShader)));
        // Each pass has a queue one higher than the pass before it, 1900 and then 1901, with the
        // top bit set in both.
        EXPECT_EQ(pass[c]->GetRawRenderQueue(), 0x80000000u | static_cast<std::uint32_t>(1900 + c));
        EXPECT_EQ(pass[c]->GetHideFlags(), 13);
    }
    for (int i = 0; i < 6; ++i)
    {
        // Layer i sits in slot i % 4 of pass i / 4. Layer 5 is in _Splat1 of the second pass, with
        // textures[13] and a scale of 100 / 10 = 10 by 60 / 8 = 7.5.
        const std::string slot = "_Splat" + std::to_string(i % 4);
        EXPECT_EQ(pass[i / 4]->GetTexture(Id(slot.c_str())), textures[8 + i]) << i;
        const Vector2f scale = pass[i / 4]->GetTextureScale(Id(slot.c_str()));
        EXPECT_FLOAT_EQ(scale.x, 100.0f / (5.0f + i)) << i;
        EXPECT_FLOAT_EQ(scale.y, 60.0f / (3.0f + i)) << i;
    }
    // Entries 6 and 7 come from the first, eight-layer set: setting up a pass with two layers
    // writes two slots and leaves the others alone.
    EXPECT_EQ(pass[1]->GetTexture(Id("_Splat2")), textures[6]);
    EXPECT_EQ(pass[1]->GetTexture(Id("_Splat3")), textures[7]);
    // Vertex-lit passes neither fade nor read the lightmap.
    EXPECT_EQ(pass[0]->GetTexture(Id("_LightMap")), nullptr);
    // The base map is set even in mode 0, where the lightmap is not.
    EXPECT_EQ(pass[0]->GetTexture(Id("_BaseMap")), splats.GetBaseMap());

    // The same materials are set up again, not made anew.
    Material* first = pass[0];
    EXPECT_EQ(materials.GetSplatMaterials(0, 0.0f, passes)[0], first);

    // The ID is read before the clean-up, because the pointer must not be used once the material
    // is destroyed.
    const int firstID = first->GetInstanceID();
    materials.Cleanup();
    EXPECT_EQ(FindLoadedObjectByInstanceID(firstID), nullptr);
}

TEST_F(SplatMaterialsTest, WithoutLayersOnePassDrawsNothingAndTooManyLayersStopAt32Passes)
{
    AddAllShaders();
    TerrainData* data = TerrainWithLayers(0);
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    Material* const* pass = materials.GetSplatMaterials(0, 0.0f, passes);
    // No layers still count as one pass with a real material, whose control and splat textures are
    // simply not set.
    ASSERT_EQ(passes, 1);
    ASSERT_NE(pass[0], nullptr);
    EXPECT_EQ(pass[0]->GetTexture(Id("_Control")), nullptr);
    EXPECT_EQ(pass[0]->GetTexture(Id("_Splat0")), nullptr);

    Texture2D* texture = MakeTexture(4);
    SplatPrototype prototype;
    prototype.texture = texture;
    // 140 layers would need 35 passes of four, which is more than the limit of 32. The same
    // prototype repeated still counts as a separate layer each time.
    data->GetSplatDatabase().SetSplatPrototypes(std::vector<SplatPrototype>(140, prototype));
    pass = materials.GetSplatMaterials(0, 0.0f, passes);
    EXPECT_EQ(passes, SplatMaterials::kMaximumPasses);
    // The last pass within the limit still has its own alphamap, so the limit cuts off whole
    // passes and leaves those before it complete.
    EXPECT_EQ(pass[31]->GetTexture(Id("_Control")), data->GetSplatDatabase().GetAlphamapTexture(31));
}

TEST_F(SplatMaterialsTest, LightmappedAndPerPixelPassesCarryTheLightmapAndTheFade)
{
    AddAllShaders();
    TerrainData* data = TerrainWithLayers(2);
    Texture2D* lightmap = MakeTexture(8);
    // The lightmap is set on the terrain data before the materials are asked for, and both the
    // passes and the base map must pick it up from there.
    data->SetLightmap(lightmap);
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        Material* pass = materials.GetSplatMaterials(mode, 50.0f, passes)[0];
        ASSERT_NE(pass, nullptr);
        EXPECT_EQ(pass->GetTexture(Id("_LightMap")), lightmap);
        const ColorRGBAf fade = pass->GetColor(Id("_RealtimeFade"));
        if (mode == 2)
        {
            EXPECT_FLOAT_EQ(fade.r, 1.0f);
            // The second and third components shrink as the distance grows: at 50 they are 0.02
            // and 0.1.
            EXPECT_FLOAT_EQ(fade.g, 1.0f / 50.0f);
            EXPECT_NEAR(fade.b, 5.0f / 50.0f, 1e-6f);
            EXPECT_NEAR(fade.a, -4.0f, 1e-5f);
        }
        else
        {
            // The fixture's shaders also default _RealtimeFade to zeros, so this shows that mode 1
            // gives the fade no other value.
            EXPECT_EQ(fade, (ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}));
        }
        Material* baseMap = materials.GetBaseMapMaterial(mode);
        ASSERT_NE(baseMap, nullptr);
        EXPECT_EQ(baseMap->GetShader()->GetName(),
                  std::string(SplatMaterials::GetShaderName(mode, SplatMaterials::kBaseMapShader)));
        EXPECT_EQ(baseMap->GetTexture(Id("_BaseMap")), data->GetSplatDatabase().GetBaseMap());
        EXPECT_EQ(baseMap->GetTexture(Id("_LightMap")), lightmap);
        // A second request returns the same object as long as its base map still resolves.
        EXPECT_EQ(materials.GetBaseMapMaterial(mode), baseMap);
    }
    // A base-map material whose base map no longer resolves is made anew.
    Material* stale = materials.GetBaseMapMaterial(0);
    ASSERT_NE(stale, nullptr);
    // The terrain data has a lightmap here, yet mode 0 leaves it out.
    EXPECT_EQ(stale->GetTexture(Id("_LightMap")), nullptr);
    const int staleID = stale->GetInstanceID();
    // Clearing the texture stands in for a base map that has gone, which the next request has to
    // notice.
    stale->SetTexture(Id("_BaseMap"), nullptr);
    Material* fresh = materials.GetBaseMapMaterial(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetTexture(Id("_BaseMap")), data->GetSplatDatabase().GetBaseMap());
    // The replaced material must be destroyed and not just dropped, or each replacement would
    // leave one more loaded object behind.
    EXPECT_EQ(FindLoadedObjectByInstanceID(staleID), nullptr);
}

TEST_F(SplatMaterialsTest, APassShaderNotBlendingFourLayersDrawsItsPassAlone)
{
    // Only the shader of kind 1 is tagged with a layer count other than four. That alone turns the
    // two passes that six layers would need into one.
    for (int kind = 0; kind < 3; ++kind)
        AddShader(SplatMaterials::GetShaderName(0, kind), kind == 1 ? "1" : "4");
    TerrainData* data = TerrainWithLayers(6);
    SplatMaterials materials(data->GetInstanceID());
    int passes = 0;
    Material* const* pass = materials.GetSplatMaterials(0, 0.0f, passes);
    EXPECT_EQ(passes, 1);
    ASSERT_NE(pass[0], nullptr);
    EXPECT_EQ(pass[0]->GetTexture(Id("_Control")), nullptr);
    // The entry after the last pass can still be read and is null.
    EXPECT_EQ(pass[1], nullptr);
}

TEST_F(SplatMaterialsTest, MissingShadersAreReportedOnceAndGiveNoMaterials)
{
    TerrainData* data = TerrainWithLayers(2);
    SplatMaterials materials(data->GetInstanceID());
    // Errors from the set-up are dropped, so the count at the end covers only the requests below.
    Errors().clear();
    int passes = 0;
    // With no shaders added, the returned array itself can still be indexed; its entries are null.
    EXPECT_EQ(materials.GetSplatMaterials(1, 10.0f, passes)[0], nullptr);
    EXPECT_EQ(materials.GetBaseMapMaterial(1), nullptr);
    EXPECT_EQ(materials.GetSplatMaterials(1, 10.0f, passes)[0], nullptr);
    // Mode 1 has three kinds of shader, each reported once. The repeated request for the passes
    // adds nothing to the count.
    EXPECT_EQ(Errors().size(), 3u);
}
