/*
 * Exercises the container that maps resource names to object pointers: lookup by name, its type
 * tree, reading over existing content, pointer remapping and loading from a data folder. Lookups
 * give iterator ranges, which Targets resolves into object names so that expectations compare
 * plain string lists. The first three tests destroy their managers by hand. The last one hands its
 * manager to m_Sources, so that Write frees it together with the assets before anything is loaded
 * back.
 */
#include "Runtime/Misc/Loading/ResourceManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Misc/Loading/ResourceTestFolder.h"

#include <iterator>

namespace
{
class ResourceManagerTest : public ResourceFolderTest
{
protected:
    // Unlike NewAsset, this does not enter the object in m_Sources, so Write leaves it alive
    // unless the test pushes it there.
    static ResourceManager& NewManager()
    {
        return *static_cast<ResourceManager*>(
            CreateObjectOfClass(ResourceManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    }

    // The names of the objects the entries point to, in range order.
    static std::vector<std::string> Targets(ResourceManager::Range range)
    {
        std::vector<std::string> names;
        for (auto entry = range.first; entry != range.second; ++entry)
        {
            // A pointer that resolves to nothing still yields a name, so the list keeps one item
            // per entry and a missing object shows up in the comparison.
            Object* object = entry->second.Resolve();
            names.push_back(object != nullptr ? object->GetName() : "<null>");
        }
        return names;
    }

    // Keys in iteration order with duplicates kept: a name added twice appears twice.
    static std::vector<std::string> Keys(const ResourceManager& manager)
    {
        std::vector<std::string> keys;
        for (const auto& entry : manager)
            keys.push_back(entry.first);
        return keys;
    }
};

using Names = std::vector<std::string>;

TEST_F(ResourceManagerTest, NamesAreFoundByTheirLowerCaseForm)
{
    ResourceManager& manager = NewManager();
    auto& wall = NewAsset<standin::Material>("Wall");
    auto& wallToo = NewAsset<standin::Texture2D>("WallTexture");
    auto& floor = NewAsset<standin::Material>("Floor");
    manager.AddResource("textures/wall", PPtr<Object>(&wall));
    manager.AddResource("Textures/Floor", PPtr<Object>(&floor));
    // A second object under a name already in use joins the first instead of replacing it, and the
    // range keeps the order of adding.
    manager.AddResource("textures/wall", PPtr<Object>(&wallToo));

    // The query is lower-cased, not the stored key: "Textures/WALL" becomes "textures/wall" and
    // meets both entries.
    EXPECT_EQ(Targets(manager.FindResources("Textures/WALL")), (Names{"Wall", "WallTexture"}));
    EXPECT_EQ(Targets(manager.FindResources("textures/wall")), (Names{"Wall", "WallTexture"}));
    // Stored with upper-case letters: no lower-cased query can equal it.
    EXPECT_TRUE(Targets(manager.FindResources("Textures/Floor")).empty());
    EXPECT_TRUE(Targets(manager.FindResources("textures/ceiling")).empty());
    // Upper-case "T" (0x54) sorts before lower-case "t" (0x74), so the floor comes first although
    // it was added second.
    EXPECT_EQ(Keys(manager), (Names{"Textures/Floor", "textures/wall", "textures/wall"}));
    EXPECT_TRUE(manager.HoldsNoReferences());

    // Creating a manager does not publish it; the accessor stays null until the context slot is
    // set.
    EXPECT_EQ(GetResourceManager(), nullptr);
    SetManagerInContext(ManagerContext::kResourceManager, &manager);
    EXPECT_EQ(GetResourceManager(), &manager);
    // Destroying the manager also empties its slot, so no dangling pointer is left for later
    // tests.
    DestroySingleObject(&manager);
    EXPECT_EQ(GetResourceManager(), nullptr);
}

TEST_F(ResourceManagerTest, TheContainerIsStoredAsAMapOfNamesAndPointers)
{
    ResourceManager& manager = NewManager();
    TypeTree tree;
    BuildTypeTree(manager, tree, 0);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "ResourceManager");
    ASSERT_EQ(tree.children.size(), 1u);
    const TypeTree& container = tree.children.front();
    EXPECT_EQ(container.m_Name, "m_Container");
    EXPECT_EQ(container.typeName, "map");
    ASSERT_EQ(container.children.size(), 1u);
    const TypeTree& array = container.children.front();
    EXPECT_EQ(array.typeName, "Array");
    EXPECT_TRUE(array.isArray);
    ASSERT_EQ(array.children.size(), 2u);
    // The last of the array's two children describes one element, here a name with its pointer.
    const TypeTree& pair = array.children.back();
    EXPECT_EQ(pair.m_Name, "data");
    EXPECT_EQ(pair.typeName, "pair");
    ASSERT_EQ(pair.children.size(), 2u);
    EXPECT_EQ(pair.children.front().m_Name, "first");
    EXPECT_EQ(pair.children.front().typeName, "string");
    // The key's length varies, so padding after it brings the pointer that follows to an aligned
    // offset.
    EXPECT_TRUE(pair.children.front().UsesAlignment());
    EXPECT_EQ(pair.children.back().m_Name, "second");
    EXPECT_EQ(pair.children.back().typeName, "PPtr<Object>");
    DestroySingleObject(&manager);
}

TEST_F(ResourceManagerTest, ReadingReplacesTheContainerAndRemappingReachesEveryEntry)
{
    ResourceManager& source = NewManager();
    auto& first = NewAsset<standin::Material>("First");
    auto& second = NewAsset<standin::Material>("Second");
    source.AddResource("a", PPtr<Object>(&first));
    // Both names share one target, so the single remapping pair below has two pointers to change.
    source.AddResource("b", PPtr<Object>(&first));
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(source, bytes);

    ResourceManager& target = NewManager();
    // This entry must vanish on reading; if reading merged, "old" would still be among the keys.
    target.AddResource("old", PPtr<Object>(&second));
    ReadObjectFromBuffer(target, bytes);
    EXPECT_EQ(Keys(target), (Names{"a", "b"}));
    EXPECT_EQ(Targets(target.FindResources("A")), (Names{"First"}));

    // The pair maps the old instance ID to the new one, so both entries move from "First" to
    // "Second" while their names stay.
    RemapObjectPPtrs(target, {{first.GetInstanceID(), second.GetInstanceID()}}, 0);
    EXPECT_EQ(Targets(target.FindResources("a")), (Names{"Second"}));
    EXPECT_EQ(Targets(target.FindResources("b")), (Names{"Second"}));
    DestroySingleObject(&source);
    DestroySingleObject(&target);
}

TEST_F(ResourceManagerTest, ALoadedManagerFindsObjectsOfItsOwnAndOtherFiles)
{
    DataFolderWriter writer;
    SerializedFileWriter& mainData = writer.AddFile("mainData");
    SerializedFileWriter& shared = writer.AddFile("sharedassets0.assets");
    ResourceManager& written = NewManager();
    // Write destroys what is listed here, so the lookups further down can only meet objects read
    // from disk.
    m_Sources.push_back(&written);
    auto& hero = NewAsset<standin::Mesh>("Hero");
    auto& heroToo = NewAsset<standin::Texture2D>("HeroSkin");
    auto& beep = NewAsset<standin::Material>("Beep");
    written.AddResource("player/hero", PPtr<Object>(&hero));
    written.AddResource("player/hero", PPtr<Object>(&heroToo));
    written.AddResource("sounds/beep", PPtr<Object>(&beep));
    // Slot 14 of the global managers is file ID 15 of "mainData".
    mainData.AddObject(written, ManagerContext::kResourceManager + 1);
    mainData.AddObject(hero, 20);
    mainData.AddObject(beep, 21);
    // This asset lives in the second file, so one of the two "player/hero" pointers leads out of
    // "mainData".
    shared.AddObject(heroToo, 3);
    Write(writer);

    Object* loaded = DereferencePPtr(m_Manager->InstanceIDForPathAndFileID("mainData", 15));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetClassID(), ResourceManager::kClassID);
    auto& manager = *static_cast<ResourceManager*>(loaded);
    EXPECT_EQ(Targets(manager.FindResources("Player/Hero")), (Names{"Hero", "HeroSkin"}));
    EXPECT_EQ(Targets(manager.FindResources("SOUNDS/BEEP")), (Names{"Beep"}));
    EXPECT_EQ(std::distance(manager.begin(), manager.end()), 3);
    // Whole names are matched: "sounds" is only a prefix of "sounds/beep" and finds nothing.
    EXPECT_TRUE(Targets(manager.FindResources("sounds")).empty());
}
} // namespace
