// The lightmap table: one device texture ID per listed lightmap, 0 for a missing one,
// rebuilt on awake and when a script sets the list; and its stored form.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Reuses the GraphicsTest fixture under a name of its own, so these tests report as a separate
// suite.
typedef GraphicsTest LightmapSettingsTest;

// Builds a list with one entry per ID, in the same order; duplicates are kept, and 0 stands for an
// entry without a texture.
std::vector<LightmapData> ListOf(const std::vector<std::int32_t>& instanceIDs)
{
    std::vector<LightmapData> list(instanceIDs.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].m_Lightmap.SetInstanceID(instanceIDs[i]);
    return list;
}

// Searches depth first, starting with the node itself, and returns the first exact match or null.
// The pointer refers into the given tree, so that tree must outlive it.
const TypeTree* FindField(const TypeTree& node, const std::string& name)
{
    if (node.m_Name == name)
        return &node;
    for (const TypeTree& child : node.children)
        if (const TypeTree* found = FindField(child, name))
            return found;
    return nullptr;
}

TEST_F(LightmapSettingsTest, TableHoldsTheTextureIDsAndZeroForMissingTextures)
{
    LightmapSettings* settings = Create<LightmapSettings>();
    // Registers the object so that GetLightmapSettings can find it; the last line of the test
    // resets the slot so the context does not keep a pointer to it.
    SetManagerInContext(ManagerContext::kLightmapSettings, settings);
    EXPECT_EQ(GetLightmapSettings(), settings);

    std::vector<std::int32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(Create<Texture2D>()->GetInstanceID());
    settings->SetLightmaps(ListOf(ids));
    EXPECT_EQ(settings->GetTextureTable(), (std::vector<int>{ids[0], ids[1], ids[2]}));

    // The list still names the destroyed texture. Once the awake call rebuilds the table, its
    // place holds 0 and the third entry keeps index 2.
    DestroySingleObject(DereferencePPtr(ids[1]));
    settings->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(settings->GetTextureTable(), (std::vector<int>{ids[0], 0, ids[2]}));

    // A 0 in the list keeps its place in the table, so later lightmaps do not shift to another
    // index.
    settings->SetLightmaps(ListOf({0, ids[2]}));
    EXPECT_EQ(settings->GetTextureTable(), (std::vector<int>{0, ids[2]}));
    settings->SetLightmaps({});
    EXPECT_TRUE(settings->GetTextureTable().empty());
    SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
}

TEST_F(LightmapSettingsTest, StoredFormIsAVectorOfLightmapPointers)
{
    LightmapSettings* settings = Create<LightmapSettings>();
    const std::int32_t id = Create<Texture2D>()->GetInstanceID();
    settings->SetLightmaps(ListOf({id, id}));
    const TypeTree tree = ObjectTreeOf(*settings);
    ASSERT_NE(FindField(tree, "m_Lightmaps"), nullptr);
    EXPECT_EQ(FindField(tree, "m_Lightmaps")->typeName, "vector");
    // Names are compared whole, so this finds the pointer inside an element and not the
    // m_Lightmaps vector above it.
    ASSERT_NE(FindField(tree, "m_Lightmap"), nullptr);
    EXPECT_EQ(FindField(tree, "m_Lightmap")->typeName, "PPtr<Texture2D>");
    ASSERT_NE(FindField(tree, "data"), nullptr);
    EXPECT_EQ(FindField(tree, "data")->typeName, "LightmapData");

    LightmapSettings* read = Create<LightmapSettings>();
    // Writes the object natively and reads it into a second one. The awake call then builds that
    // object's table, and listing one ID twice shows that repeated entries survive the trip.
    ReadObjectStreamed<FastBinaryRead>(WriteObjectNative(*settings), *read);
    read->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(read->GetTextureTable(), (std::vector<int>{id, id}));
}
} // namespace
