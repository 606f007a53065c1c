// Writes the data folder of the level load benchmark (at build time, and for other level
// sizes by Tools/bench):
//   write-level-load-data <data folder> [game objects per level, 50 000 when not given]
// (the layout is in LevelLoadData.h).

#include "Benchmarks/BenchmarkSupport/DataFolderProgram.h"
#include "Benchmarks/Runtime/Misc/Loading/LevelLoadData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace level_load_data;
// Assembles a data folder file by file and hands it to a shared final step. After checking the
// arguments, main describes the managers of mainData as JSON, then fills two level files and one
// shared assets file through AddGameObjects and adds the others empty. Every object created on the
// way is also gathered in one list, which goes to the final step together with the writer. The
// JSON type keeps its keys in insertion order.
typedef nlohmann::ordered_json Json;

// The managers the start-up preloads; the others are made with their defaults.
Json GlobalManagers()
{
    Json levels = Json::array();
    for (const char* scene : kLevelScenes)
        levels.push_back(scene);
    auto manager = [](int slot, const char* className, Json values) {
        // The path ID is the slot plus one, so a manager in slot 0 would get path ID 1.
        return Json{{"pathID", slot + 1}, {"class", className}, {"values", std::move(values)}};
    };
    Json objects = Json::array();
    objects.push_back(manager(ManagerContext::kPlayerSettings, "PlayerSettings",
                              {{"companyName", "Quarn Benchmarks"}, {"productName", "Level Load"}}));
    // An explicit empty object is passed because a bare {} would make a JSON null.
    objects.push_back(manager(ManagerContext::kInputManager, "InputManager", Json::object()));
    objects.push_back(manager(ManagerContext::kRenderManager, "RenderManager", Json::object()));
    // A braced list becomes a JSON object only when each element is a pair that starts with a
    // string, so the doubled braces make "levels" an object with the one key "Array".
    objects.push_back(manager(ManagerContext::kBuildSettings, "BuildSettings",
                              {{"levels", {{"Array", levels}}}, {"m_Version", "1.6.0"}}));
    objects.push_back(manager(ManagerContext::kQualitySettings, "QualitySettings", Json::object()));
    return Json{{"objects", objects}};
}

// Game objects with their transforms at consecutive path IDs from firstPathID, in groups
// of a root and its children.
void AddGameObjects(SerializedFileWriter& file, int count, std::int32_t firstPathID, std::vector<Object*>& made)
{
    std::int32_t pathID = firstPathID;
    Transform* root = nullptr;
    for (int i = 0; i < count; ++i)
    {
        GameObject& gameObject = CreateGameObject(("Object" + std::to_string(i)).c_str(), "Transform", nullptr);
        auto* transform = static_cast<Transform*>(gameObject.GetComponentAtIndex(0));
        made.push_back(&gameObject);
        made.push_back(transform);
        // The integer division puts each group in its own row: with a group size of 10, object 23
        // would get x 3 and z 2.
        const Vector3f position(static_cast<float>(i % kGroupSize), 0.0f, static_cast<float>(i / kGroupSize));
        transform->SetLocalPosition(position);
        // Object 0 takes this branch, so root is set before the first child needs it.
        if (i % kGroupSize == 0)
            root = transform;
        else
            transform->SetParent(root);
        // Each object uses two IDs: from firstPathID 1, object 3 gets 7 and its transform 8.
        file.AddObject(gameObject, pathID++);
        file.AddObject(*transform, pathID++);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartDataFolderProgram(argc, argv, 1, "<data folder> [game objects]", 2))
        return 2;
    // atoi gives 0 for text without a leading number, which the check below then rejects.
    const int gameObjects = argc > 2 ? std::atoi(argv[2]) : kGameObjects;
    if (gameObjects < 1)
    {
        std::fprintf(stderr, "the number of game objects must be at least 1, not '%s'\n", argv[2]);
        return 2;
    }

    std::vector<Object*> made;
    DataFolderWriter writer;
    std::string error;
    if (!AddJsonDescription(GlobalManagers(), writer.AddFile("mainData"), error))
    {
        std::fprintf(stderr, "mainData: %s\n", error.c_str());
        return 1;
    }
    AddGameObjects(writer.AddFile("level0"), gameObjects, 1, made);
    writer.AddFile("level1");
    AddGameObjects(writer.AddFile("level2"), 1, 1, made);
    writer.AddFile("sharedassets1.assets");
    writer.AddFile("sharedassets2.assets");
    // Numbering starts at 2 here, so path ID 1 stays unused in this file; 50 000 game objects take
    // the IDs 2 to 100 001.
    AddGameObjects(writer.AddFile("sharedassets3.assets"), gameObjects, 2, made);

    return FinishDataFolderProgram(writer, argv[1], made);
}
