// One bundle's content reached by both roads of a download: the stream's files read in
// place from its memory blocks (`WWW(url)`), and the same stream written into the download
// cache and read from disk (`WWW(url, version)`). Each road must give the same objects with
// the same names, pixels and component values, in both byte orders, in the file versions
// the player reads, and with files that start anywhere in the stream's decoded bytes.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/WWW/DownloadAssetBundle.h"
#include "Runtime/Export/WWW/WWWCached.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Runtime/Export/WWW/BundleTestSupport.h"
#include "Tests/TestSupport/ReportRecorder.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
typedef nlohmann::ordered_json Json;

// Both roads bring in files under these same names, so the bundle of one road has to be unloaded
// before the other is loaded.
constexpr const char* kFirstFile = "CustomAssetBundle-roads";
constexpr const char* kSecondFile = "CustomAssetBundle-roads-backdrop";

// The skin is small; the backdrop is larger than one memory block (102400 bytes), so its
// pixels cross a block edge whatever the file's offset.
constexpr int kSkinWidth = 8;
constexpr int kSkinHeight = 4;
// 200 * 150 pixels of 4 bytes are 120000 bytes, 17600 more than one block holds. The skin takes
// only 8 * 4 * 4 = 128 bytes.
constexpr int kBackdropWidth = 200;
constexpr int kBackdropHeight = 150;

// The crates of the tower: name and height of the centre.
constexpr struct
{
    // RoadsBundle writes the tower's children in the order of this table and Observe compares
    // child i with entry i, so the order counts. The heights are one apart, which stacks cubes of
    // size 1 without gaps.
    const char* name;
    float height;
} kCrates[] = {{"Crate0", 0.5f}, {"Crate1", 1.5f}, {"Lid", 2.5f}};

// The bytes (red, green, blue, alpha) of a pixel of a texture, different in every pixel
// and channel of the textures here.
std::uint8_t PixelByte(int seed, int x, int y, int channel)
{
    // The sum is cut to its low 8 bits. For seed 1, x 2, y 3 and channel 0 it is 31 + 14 + 39 + 0
    // + 6 / 5 = 85; for the last backdrop pixel (seed 2, x 199, y 149) it is 9322, which is stored
    // as 106.
    return static_cast<std::uint8_t>(seed * 31 + x * 7 + y * 13 + channel * 59 + (x * y) / 5);
}

// The ARGB32 bytes (alpha first) of a texture of the seed.
std::string PixelBytes(int seed, int width, int height)
{
    std::string bytes;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Channel 3 is the alpha and goes first, then red, green and blue. Pixel (0, 0) of
            // seed 1 gives 208, 31, 90, 149.
            bytes.push_back(static_cast<char>(PixelByte(seed, x, y, 3)));
            for (int channel = 0; channel < 3; ++channel)
                bytes.push_back(static_cast<char>(PixelByte(seed, x, y, channel)));
        }
    }
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char byte : bytes)
    {
        // The high half of the byte comes first, so 208 becomes "d0". The cast to unsigned is
        // needed because a plain char may be negative, and the shift would then give a negative
        // index into the digits.
        hex.push_back(kDigits[static_cast<std::uint8_t>(byte) >> 4]);
        hex.push_back(kDigits[static_cast<std::uint8_t>(byte) & 15]);
    }
    return hex;
}

Json Pointer(int fileID, int pathID)
{
    // File ID 0 means the file that holds the pointer; a higher number counts through that file's
    // externals, starting at 1.
    return Json{{"m_FileID", fileID}, {"m_PathID", pathID}};
}

Json Described(int pathID, const char* className, Json values)
{
    return Json{{"pathID", pathID}, {"class", className}, {"values", std::move(values)}};
}

Json Component(int classID, int pathID)
{
    // The class ID has to fit the object behind the path ID: the callers pair 4 with a Transform,
    // 33 with a MeshFilter and 23 with a MeshRenderer.
    return Json{{"first", classID}, {"second", Pointer(0, pathID)}};
}

// A texture of the seed's pixels: the generator gives its size and format, the values its
// own bytes.
Json Texture(int pathID, const char* name, int width, int height, int seed)
{
    return Json{{"pathID", pathID},
                {"class", "Texture2D"},
                {"image", {{"solid", {{"width", width}, {"height", height}, {"color", {0, 0, 0, 255}}}}}},
                {"values", {{"m_Name", name}, {"image data", Hex(PixelBytes(seed, width, height))}}}};
}

// The bundle: a prefab tower (2, its transform 3) of three crates with a mesh, a material
// over the skin, a note, and a backdrop texture in the second file.
Json RoadsBundle(int version, bool bigEndian)
{
    constexpr int kMesh = 40, kMaterial = 51, kSkin = 60, kNote = 70;
    Json objects = Json::array();
    Json children = Json::array();
    for (int i = 0; i < 3; ++i)
    {
        // Each crate takes four path IDs in a row from a multiple of ten: crate 1 is game object
        // 20, transform 21, filter 22 and renderer 23. The last crate ends at 33, below the mesh
        // at 40, and a fourth crate would collide with the mesh.
        const int gameObject = 10 + 10 * i;
        const int transform = gameObject + 1;
        const int filter = gameObject + 2;
        const int renderer = gameObject + 3;
        // Gathered here and written with the tower's transform after the loop, when the list is
        // complete. Each crate's m_Father points back to that transform, so both directions of the
        // link are stored.
        children.push_back(Pointer(0, transform));
        objects.push_back(Described(gameObject, "GameObject",
                                 {{"m_Name", kCrates[i].name},
                                  {"m_IsActive", 0},
                                  {"m_Component", {{"Array", Json::array({Component(4, transform), Component(33, filter),
                                                                          Component(23, renderer)})}}}}));
        objects.push_back(Described(transform, "Transform",
                                 {{"m_GameObject", Pointer(0, gameObject)},
                                  {"m_Father", Pointer(0, 3)},
                                  {"m_LocalPosition", {{"x", 0.25f * i}, {"y", kCrates[i].height}, {"z", -1.0f}}}}));
        objects.push_back(
            Described(filter, "MeshFilter", {{"m_GameObject", Pointer(0, gameObject)}, {"m_Mesh", Pointer(0, kMesh)}}));
        objects.push_back(Described(renderer, "MeshRenderer",
                                 {{"m_GameObject", Pointer(0, gameObject)},
                                  {"m_Enabled", 1},
                                  {"m_Materials", {{"Array", Json::array({Pointer(0, kMaterial)})}}}}));
    }
    objects.push_back(Described(2, "GameObject",
                             {{"m_Name", "Tower"},
                              {"m_IsActive", 0},
                              {"m_Component", {{"Array", Json::array({Component(4, 3)})}}}}));
    objects.push_back(
        Described(3, "Transform", {{"m_GameObject", Pointer(0, 2)}, {"m_Children", {{"Array", children}}}}));
    // The mesh is stored in an older layout of its class, which the converting reader reads.
    objects.push_back(Json{{"pathID", kMesh},
                           {"class", "Mesh"},
                           {"mesh", {{"primitive", "cube"}, {"size", 1}, {"storedVersion", 3}}}});
    // Observe checks only the name of this material by hand. The texture pointer, scale and offset
    // are covered by comparing the values of the two roads, and the pointer also brings the skin
    // into the tower's preload range.
    objects.push_back(Described(kMaterial, "Material",
                             {{"m_Name", "Crate"},
                              {"m_SavedProperties",
                               {{"m_TexEnvs",
                                 {{"Array",
                                   {{{"first", {{"name", "_MainTex"}}},
                                     {"second",
                                      {{"m_Texture", Pointer(0, kSkin)},
                                       {"m_Scale", {{"x", 2}, {"y", 3}}},
                                       {"m_Offset", {{"x", 0.5f}, {"y", 0.25f}}}}}}}}}}}}}));
    objects.push_back(Texture(kSkin, "Skin", kSkinWidth, kSkinHeight, 1));
    objects.push_back(Described(kNote, "TextAsset", {{"m_Name", "Note"}, {"m_Script", "a note in the bundle"}}));

    const Json settings{{"version", version}, {"bigEndian", bigEndian}};
    Json first = settings;
    // As the only external of the first file, the second file has file ID 1 there, which is what
    // Pointer(1, 5) uses for the backdrop below.
    first["externals"] = Json::array({Json{{"pathName", kSecondFile}}});
    first["objects"] = objects;
    Json second = settings;
    // No object of the first file points to the backdrop. It is reached through the bundle's asset
    // list alone, so loading the tower does not preload it.
    second["objects"] = Json::array({Texture(5, "Backdrop", kBackdropWidth, kBackdropHeight, 2)});
    return Json{{"files", {{kFirstFile, first}, {kSecondFile, second}}},
                {"assetBundle",
                 {{"name", "roads"},
                  {"assets", Json::array({Json{{"name", "Tower"}, {"asset", Pointer(0, 2)}},
                                          Json{{"name", "Skin"}, {"asset", Pointer(0, kSkin)}},
                                          Json{{"name", "Crate"}, {"asset", Pointer(0, kMaterial)}},
                                          Json{{"name", "Cube"}, {"asset", Pointer(0, kMesh)}},
                                          Json{{"name", "Note"}, {"asset", Pointer(0, kNote)}},
                                          Json{{"name", "Backdrop"}, {"asset", Pointer(1, 5)}}})},
                  {"mainAsset", Pointer(0, 2)}}}};
}

// The stream of the files: as the writer lays them out, or with at least `shift` zero
// bytes before each file, as many more as put it 3 bytes past a multiple of 4.
std::string RoadsStream(const std::vector<WebStreamFileSource>& files, int shift)
{
    if (shift == 0)
        return WriteWebStream(files);
    // The directory is encoded twice: here with offsets of 0, to learn its length, and at the end
    // with the real ones. This works only as long as the offsets do not change the encoded length.
    std::vector<WebStreamDirectoryEntry> entries;
    for (const WebStreamFileSource& file : files)
        entries.push_back({file.name, 0, static_cast<std::int32_t>(file.bytes.size())});
    std::string body;
    std::int64_t offset = static_cast<std::int64_t>(EncodeWebStreamDirectory(entries).size());
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        // The second term is the 0 to 3 bytes that bring the offset to 3 past a multiple of 4. If
        // a file would follow at 70 with a shift of 4096, then 4166 % 4 is 2, the gap is 4097 and
        // the file starts at 4167.
        const std::int64_t gap = shift + (3 - (offset + shift) % 4 + 4) % 4;
        body.append(static_cast<std::size_t>(gap), '\0');
        offset += gap;
        // Offsets count from the start of the directory, not of the body, because the running
        // offset began with the directory's length.
        entries[i].offset = static_cast<std::int32_t>(offset);
        body += files[i].bytes;
        offset += static_cast<std::int64_t>(files[i].bytes.size());
    }
    return WrapWebStream(EncodeWebStreamDirectory(entries) + body);
}

// An object's values as its transfer writes them outside a file (a pointer holds the
// instance ID in its first word), with pointers named by file and path ID rather than by
// instance IDs, which differ between loads.
void NamePointers(Json& value)
{
    // A pointer is known by its shape alone, exactly these two members. Any other object or array
    // is searched for pointers further down.
    if (value.is_object() && value.size() == 2 && value.contains("m_FileID") && value.contains("m_PathID"))
    {
        const std::int32_t instanceID = value["m_FileID"].get<std::int32_t>();
        PersistentManager& manager = *GetPersistentManager();
        const std::string path = manager.PathOfInstanceID(instanceID);
        std::int32_t pathID = 0;
        std::vector<std::int32_t> pathIDs;
        // The path ID is found by search: the candidate that maps back to the same instance ID is
        // taken, and 0 stays when none does. A null pointer gets an empty file name.
        manager.PathIDsOfPath(path, pathIDs);
        for (std::int32_t candidate : pathIDs)
            pathID = manager.InstanceIDForPathAndFileID(path, candidate) == instanceID ? candidate : pathID;
        value = Json{{"file", instanceID == 0 ? "" : path}, {"pathID", pathID}};
        return;
    }
    if (value.is_object() || value.is_array())
    {
        // The children are taken by reference, so the pointers are replaced inside the caller's
        // value.
        for (Json& child : value)
            NamePointers(child);
    }
}

Json ValuesOf(Object& object)
{
    TypeTree tree;
    Bytes native;
    // The tree and the buffer are made with the same flag, so that the tree describes just the
    // bytes that were written. The values come from the loaded object and not from its file, which
    // makes them comparable whatever version and byte order the file had.
    BuildTypeTree(object, tree, kSerializeGameRelease);
    WriteObjectToBuffer(object, native, kSerializeGameRelease);
    Json values;
    std::string error;
    EXPECT_TRUE(DecodeStoredValues(tree, native.data(), static_cast<std::int64_t>(native.size()), false, 0, values,
                                   error))
        << error;
    NamePointers(values);
    return values;
}

template <class T>
T* Loaded(const PPtr<Object>& pointer)
{
    // Gives null both for an object that is not there and for one of another type, so callers have
    // to test the result.
    return dynamic_cast<T*>(DereferencePPtr(pointer.GetInstanceID()));
}

class BundleRoadsTest : public BundleDownloadTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one of the base, and gtest calls only this one. Without
        // the explicit call there would be no registered classes, scratch folder or server.
        BundleDownloadTest::SetUpTestSuite();
        RegisterTextureDescription();
        RegisterMeshDescription();
    }

    void SetUp() override
    {
        BundleDownloadTest::SetUp();
        // Started after the base has created the persistent manager; the base's TearDown stops it
        // again before destroying that manager.
        GetPreloadManager().Start();
    }

    // What scripts see of the bundle, checked against the description; the values of
    // every object of its files, keyed by file and path ID, for comparing the roads.
    Json Observe(AssetBundle& bundle)
    {
        // The ASSERT macros work only in functions that return void. This one returns values, so
        // it uses EXPECT throughout and has to guard by hand each pointer it goes on to use.
        EXPECT_EQ(bundle.GetName(), std::string("roads"));
        // FindAssets gives a range, and equal ends mean that nothing was found. The names are
        // spelled in mixed case on purpose: "skin" and "CRATE" have to find the entries described
        // as "Skin" and "Crate".
        for (const char* name : {"Tower", "skin", "CRATE", "Cube", "Note", "Backdrop"})
            EXPECT_NE(bundle.FindAssets(name).first, bundle.FindAssets(name).second) << name;
        EXPECT_EQ(bundle.FindAssets("Barrel").first, bundle.FindAssets("Barrel").second);

        // The asynchronous load of the main asset reads its preload range first.
        BackgroundLoadOperation* operation = QueueAssetBundleLoadOperation(bundle, "");
        EXPECT_NE(operation, nullptr);
        if (operation != nullptr)
        {
            // Copied before the operation is released, since the IDs are still needed after that.
            const std::vector<std::int32_t> preloaded = operation->GetInstanceIDs();
            // The tower and its transform, four objects for each of three crates, and the mesh,
            // material and skin they share: 2 + 12 + 3 = 17. The note and the backdrop are not
            // reachable from the tower and do not count.
            EXPECT_EQ(preloaded.size(), 17u);
            EXPECT_TRUE(StepUntil([&] { return operation->IsDone(); }));
            operation->Release();
            for (std::int32_t instanceID : preloaded)
                EXPECT_NE(FindLoadedObjectByInstanceIDUnlocked(instanceID), nullptr) << instanceID;
        }
        auto* tower = Loaded<GameObject>(bundle.GetMainAsset().asset);
        EXPECT_NE(tower, nullptr);
        if (tower != nullptr)
        {
            EXPECT_EQ(std::string(tower->GetName()), "Tower");
            auto* root = tower->QueryComponent<Transform>();
            EXPECT_NE(root, nullptr);
            if (root != nullptr)
            {
                EXPECT_EQ(root->GetChildCount(), 3);
                // The second bound keeps the index inside kCrates, because a failed EXPECT on the
                // child count does not end the function.
                for (int i = 0; i < root->GetChildCount() && i < 3; ++i)
                {
                    Transform* child = root->GetChild(i);
                    GameObject* crate = child != nullptr ? child->GetGameObject() : nullptr;
                    EXPECT_NE(crate, nullptr);
                    if (crate == nullptr)
                        continue;
                    EXPECT_EQ(std::string(crate->GetName()), kCrates[i].name);
                    // Exact comparison is fine here: 0, 0.25 and 0.5, like the heights, have exact
                    // float values that no byte order or copy changes.
                    EXPECT_EQ(child->GetLocalPosition().x, 0.25f * i);
                    EXPECT_EQ(child->GetLocalPosition().y, kCrates[i].height);
                    EXPECT_EQ(child->GetLocalPosition().z, -1.0f);
                    auto* filter = crate->QueryComponent<MeshFilter>();
                    auto* renderer = crate->QueryComponent<MeshRenderer>();
                    EXPECT_TRUE(filter != nullptr && renderer != nullptr);
                    if (filter == nullptr || renderer == nullptr)
                        continue;
                    Mesh* mesh = filter->GetSharedMesh();
                    // A cube has 6 faces with 4 corners each, and the corners are not shared
                    // between faces, hence 24 vertices.
                    EXPECT_TRUE(mesh != nullptr && mesh->GetVertexCount() == 24);
                    EXPECT_EQ(renderer->GetMaterialCount(), 1);
                    Material* material = renderer->GetMaterialCount() == 1 ? static_cast<Material*>(renderer->GetMaterial(0)) : nullptr;
                    EXPECT_TRUE(material != nullptr && material->GetName() == std::string("Crate"));
                }
            }
        }

        // Every entry, as the synchronous loads find them.
        std::map<std::string, Object*> assets;
        for (const auto& [name, info] : bundle)
        {
            Object* asset = DereferencePPtr(info.asset.GetInstanceID());
            EXPECT_NE(asset, nullptr) << name;
            // The keys are the names as the bundle stores them, in lower case, which is how the
            // look-ups below spell them. Two entries of one name would share a slot and bring the
            // count below six.
            assets[name] = asset;
        }
        EXPECT_EQ(assets.size(), 6u);
        for (const auto& [name, seed, width, height] :
             {std::make_tuple("skin", 1, kSkinWidth, kSkinHeight),
              std::make_tuple("backdrop", 2, kBackdropWidth, kBackdropHeight)})
        {
            auto* texture = dynamic_cast<Texture2D*>(assets[name]);
            EXPECT_NE(texture, nullptr) << name;
            if (texture == nullptr)
                continue;
            EXPECT_EQ(texture->GetDataWidth(), width) << name;
            EXPECT_EQ(texture->GetDataHeight(), height) << name;
            const std::string expected = PixelBytes(seed, width, height);
            const std::uint8_t* data = texture->GetRawImageData();
            // The raw data has no length of its own here, so the comparison covers as many bytes
            // as the description yields: 128 for the skin and 120000 for the backdrop. The null
            // test comes first because the string is built straight from the pointer.
            EXPECT_TRUE(data != nullptr && std::string(reinterpret_cast<const char*>(data), expected.size()) == expected)
                << name;
        }
        auto* note = dynamic_cast<TextAsset*>(assets["note"]);
        EXPECT_TRUE(note != nullptr && note->GetScriptText() == "a note in the bundle");
        auto* cube = dynamic_cast<Mesh*>(assets["cube"]);
        EXPECT_TRUE(cube != nullptr && cube->GetVertexCount() == 24);

        Json values;
        for (const char* file : {kFirstFile, kSecondFile})
        {
            std::vector<std::int32_t> pathIDs;
            // The path IDs come from the loaded file and not from the description, so the bundle's
            // own directory object is included. Keys look like "CustomAssetBundle-roads:60", the
            // skin.
            GetPersistentManager()->PathIDsOfPath(file, pathIDs);
            for (std::int32_t pathID : pathIDs)
            {
                Object* object = DereferencePPtr(GetPersistentManager()->InstanceIDForPathAndFileID(file, pathID));
                EXPECT_NE(object, nullptr) << file << " " << pathID;
                if (object != nullptr)
                    values[std::string(file) + ":" + std::to_string(pathID)] = ValuesOf(*object);
            }
        }
        return values;
    }
};

TEST_F(BundleRoadsTest, MemoryAndCacheGiveTheSameObjects)
{
    // Counts the 2 * 2 * 2 = 8 combinations, so that each is served under its own name and a
    // download or cache entry of an earlier one cannot be taken for it.
    int row = 0;
    for (int version : {5, 6})
    {
        for (bool bigEndian : {false, true})
        {
            for (int shift : {0, 4096})
            {
                SCOPED_TRACE("version " + std::to_string(version) + (bigEndian ? " big-endian" : " little-endian") +
                             " shift " + std::to_string(shift));
                std::vector<WebStreamFileSource> files;
                std::string error;
                ASSERT_TRUE(WriteAssetBundleFilesFromJson(RoadsBundle(version, bigEndian), files, error)) << error;
                const std::string name = "roads-" + std::to_string(row++) + ".quarn3d";
                Serve(name, RoadsStream(files, shift));

                Json fromMemory;
                {
                    WWW* download = Download(Url(name));
                    // Created after the download has finished, so it gathers only what opening and
                    // observing the bundle report, and both have to stay silent.
                    ReportRecorder reports;
                    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
                    ASSERT_NE(bundle, nullptr);
                    // The test gives up its reference before it looks at the bundle, so the
                    // objects must load without the caller holding on to the download.
                    download->Release();
                    fromMemory = Observe(*bundle);
                    EXPECT_EQ(reports.Messages(), std::vector<std::string>());
                    // Has to happen before the cached road starts, which loads files of the same
                    // names and must not meet the objects of this one.
                    UnloadResourceFile(*bundle, true);
                }
                Json fromCache;
                {
                    auto* download = new WWWCached(Url(name).c_str(), 1);
                    // The test holds its own reference while it polls, as Download() does for the
                    // other road, and drops it with the Release below.
                    download->Retain();
                    ASSERT_TRUE(StepUntil([&] { return download->IsDone(); }));
                    EXPECT_EQ(download->GetError(), "");
                    ReportRecorder reports;
                    AssetBundle* bundle = GetAssetBundleOfDownload(*download);
                    ASSERT_NE(bundle, nullptr);
                    download->Release();
                    fromCache = Observe(*bundle);
                    EXPECT_EQ(reports.Messages(), std::vector<std::string>());
                    UnloadResourceFile(*bundle, true);
                    // Deleted only after the unload, because the bundle of this road reads its
                    // files from that folder.
                    EXPECT_TRUE(GetCachingManager().DeleteFolder(Url(name)));
                }
                // The directory, the tower and its crates, the mesh, material, skin and
                // note; the backdrop.
                EXPECT_EQ(fromMemory.size(), 20u);
                // 19 objects in the first file, which are the directory, 2 for the tower, 12 for
                // the crates and the last 4, and 1 in the second.
                EXPECT_EQ(fromCache.size(), 20u);
                // With both sizes equal, going through the keys of one side is enough to show that
                // neither has an object the other lacks. The contains test comes first so that a
                // missing key is not added by the index operator.
                for (const auto& [key, values] : fromCache.items())
                    EXPECT_TRUE(fromMemory.contains(key) && fromMemory[key] == values) << key;
            }
        }
    }
}
} // namespace
