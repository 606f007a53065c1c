/*
 * Checks the table that maps names of built-in resources to a class and a file ID, and the
 * look-ups that load from the resource file through it. Registration fills the table without
 * loading; GetResource then picks the entry that fits the requested class and loads its object.
 * Names may repeat, so class and order of registration decide which entry is meant. The tests read
 * the table directly, or write a small resource file first and compare the loaded objects and the
 * log.
 */
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Misc/Loading/ResourceTestFolder.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <set>

namespace
{
using BuiltinResourceRegistryTest = ResourceFolderTest;

// Leaves out the instance ID, which the manager assigns; the first test compares that one with the
// manager's own answer.
struct Entry
{
    int classID;
    std::int32_t fileID;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> EntriesOf(const BuiltinResourceRegistry& registry, const std::string& name)
{
    std::vector<Entry> entries;
    // One name can stand for several resources, so the whole range of equal names is collected, in
    // order of registration.
    const auto [first, last] = registry.GetResources().equal_range(name);
    for (auto entry = first; entry != last; ++entry)
        entries.push_back(Entry{entry->second.classID, entry->second.fileID});
    return entries;
}

TEST_F(BuiltinResourceRegistryTest, TheTableNamesEveryResourceOnceWithoutLoadingIt)
{
    BuiltinResourceRegistry registry;
    std::string log;
    {
        // The capture is confined to this block and its text copied out, so that the checks below
        // print normally.
        CapturedOutput captured;
        registry.RegisterAll();
        log = captured.Text();
    }
    EXPECT_EQ(log, "");
    ASSERT_EQ(registry.GetResources().size(), 123u);

    std::set<std::int32_t> fileIDs;
    for (const auto& [name, resource] : registry.GetResources())
    {
        // The insertion reports false for an ID already in the set, so a file ID used under two
        // names fails here, with the name printed.
        EXPECT_TRUE(fileIDs.insert(resource.fileID).second) << name;
        EXPECT_EQ(resource.instanceID,
                  m_Manager->InstanceIDForPathAndFileID("Library/quarn default resources", resource.fileID));
        // Asking for the instance ID must not bring the object into memory; loading waits for a
        // look-up.
        EXPECT_EQ(FindLoadedObjectByInstanceID(resource.instanceID), nullptr) << name;
    }

    EXPECT_EQ(EntriesOf(registry, "Arial Rounded Bold.ttf"),
              (std::vector<Entry>{{standin::Material::kClassID, 10100},
                                  {standin::Font::kClassID, 10102},
                                  {standin::Texture2D::kClassID, 10103}}));
    EXPECT_EQ(EntriesOf(registry, "Default-Diffuse.mat"), (std::vector<Entry>{{standin::Material::kClassID, 10302}}));
    EXPECT_EQ(EntriesOf(registry, "Cube.fbx"), (std::vector<Entry>{{standin::Mesh::kClassID, 10202}}));
    EXPECT_EQ(EntriesOf(registry, "Font.shader"), (std::vector<Entry>{{Shader::kClassID, 10101}}));
    // A class that is not registered (these tests run no scripts) is kept as -1.
    EXPECT_EQ(EntriesOf(registry, "Terrain"), (std::vector<Entry>{{-1, 12000}}));
    // The entry is there, but its class -1 fits no request, not even one for the base class
    // Object.
    EXPECT_EQ(registry.GetResource(Object::kClassID, "Terrain"), nullptr);
    EXPECT_EQ(EntriesOf(registry, "GameSkin/slidert humb hover.png"),
              (std::vector<Entry>{{standin::Texture2D::kClassID, 11012}}));
    EXPECT_EQ(EntriesOf(registry, "GUISkin").size(), 1u);
    EXPECT_EQ(EntriesOf(registry, "GUISkin")[0].fileID, 12001);
}

TEST_F(BuiltinResourceRegistryTest, AFileIDRegisteredTwiceIsLoggedAndKept)
{
    BuiltinResourceRegistry registry;
    registry.RegisterResource(10100, "First.mat", "Material");
    std::string log;
    {
        CapturedOutput captured;
        registry.RegisterResource(10100, "Again.mat", "Material");
        log = captured.Text();
    }
    // The message names the second registration. The entry is added all the same, which gives two
    // names for one file ID and a table of size 2.
    EXPECT_NE(log.find("File ID 10100 is registered twice (Again.mat)"), std::string::npos) << log;
    EXPECT_EQ(EntriesOf(registry, "Again.mat"), (std::vector<Entry>{{standin::Material::kClassID, 10100}}));
    EXPECT_EQ(registry.GetResources().size(), 2u);
}

TEST_F(BuiltinResourceRegistryTest, LookupsPickTheEntryOfTheRequestedClassFromTheFile)
{
    DataFolderWriter writer;
    SerializedFileWriter& file = writer.AddFile(kBuiltinFile);
    // Holds a few objects under the file IDs that RegisterAll assigns to their names. Entries
    // whose object is absent can still be looked up, and the look-up then fails.
    file.AddObject(NewAsset<standin::Material>("FontMaterial"), 10100);
    file.AddObject(NewAsset<standin::Font>("Font"), 10102);
    file.AddObject(NewAsset<standin::Texture2D>("FontTexture"), 10103);
    file.AddObject(NewAsset<standin::Mesh>("Cube"), 10202);
    // Registered as a mesh, stored as something else.
    file.AddObject(NewAsset<standin::Material>("NotASphere"), 10207);
    Write(writer);

    BuiltinResourceRegistry registry;
    registry.RegisterAll();
    const char* const font = "Arial Rounded Bold.ttf";
    struct Case
    {
        int classID;
        const char* name;
        const char* expected;
    };
    // Three requests use the same name and differ in class alone. For a base class, several
    // entries qualify and the earliest wins: file ID 10100, the material, comes before 10102 and
    // 10103.
    const Case found[] = {
        {standin::Texture2D::kClassID, font, "FontTexture"},
        {standin::Font::kClassID, font, "Font"},
        {standin::Material::kClassID, font, "FontMaterial"},
        // Any class: the first one registered.
        {Object::kClassID, font, "FontMaterial"},
        {NamedObject::kClassID, font, "FontMaterial"},
        {standin::Mesh::kClassID, "Cube.fbx", "Cube"},
    };
    for (const Case& test : found)
    {
        Object* resource = registry.GetResource(test.classID, test.name);
        ASSERT_NE(resource, nullptr) << test.classID;
        EXPECT_STREQ(resource->GetName(), test.expected);
        EXPECT_TRUE(resource->IsDerivedFrom(test.classID));
    }
    // The typed look-up and the one by class number must give the same object and not a second
    // copy of it.
    EXPECT_EQ(registry.GetResource<standin::Mesh>("Cube.fbx"), registry.GetResource(43, "Cube.fbx"));

    // The first two names have a mesh entry but no mesh to go with it: one object is stored as a
    // material, the other is not in the file. Both are reported alike. The last two find no
    // fitting entry, so they return null silently.
    const Case failing[] = {
        {standin::Mesh::kClassID, "New-Sphere.fbx", "The resource New-Sphere.fbx could not be loaded from the resource "
                                                    "file!"},
        {standin::Mesh::kClassID, "New-Plane.fbx", "The resource New-Plane.fbx could not be loaded from the resource "
                                                   "file!"},
        // No entry qualifies: nothing to report.
        {Object::kClassID, "Unknown.thing", ""},
        {standin::Mesh::kClassID, font, ""},
    };
    for (const Case& test : failing)
    {
        std::string log;
        {
            CapturedOutput captured;
            EXPECT_EQ(registry.GetResource(test.classID, test.name), nullptr) << test.name;
            log = captured.Text();
        }
        // An empty expectation means that the log must be empty. Searching for an empty string
        // would succeed in whatever was logged, so this case is compared exactly.
        if (*test.expected == '\0')
        {
            EXPECT_EQ(log, "") << test.name;
        }
        else
        {
            EXPECT_NE(log.find(test.expected), std::string::npos) << log;
        }
    }
}
} // namespace
