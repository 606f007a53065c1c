// Writes the data folder of the player loop benchmark at build time:
//   write-empty-scene-data <data folder>
// Its "mainData" holds the global managers the start-up preloads and an empty first
// scene; the start makes the other managers with their defaults.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    RegisterAllClasses();

    typedef nlohmann::ordered_json Json;
    auto manager = [](int slot, const char* className, Json values) {
        return Json{{"pathID", slot + 1}, {"class", className}, {"values", std::move(values)}};
    };
    Json objects = Json::array();
    objects.push_back(manager(ManagerContext::kPlayerSettings, "PlayerSettings",
                              {{"companyName", "Quarn Benchmarks"}, {"productName", "Empty Scene"}}));
    objects.push_back(manager(ManagerContext::kInputManager, "InputManager", Json::object()));
    objects.push_back(manager(ManagerContext::kRenderManager, "RenderManager", Json::object()));
    objects.push_back(manager(ManagerContext::kBuildSettings, "BuildSettings",
                              {{"levels", {{"Array", {"Assets/Scenes/Empty.scene"}}}}, {"m_Version", "1.6.0"}}));
    objects.push_back(manager(ManagerContext::kQualitySettings, "QualitySettings", Json::object()));

    std::string error;
    if (!WriteDataFolderFromJson(Json{{"files", {{"mainData", {{"objects", objects}}}}}}, argv[1], error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
