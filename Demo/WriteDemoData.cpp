// Turns the demo's scene description into a data folder at build time:
//   write-demo-data <description.json> <data folder>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/LinkEngineClasses.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <description.json> <data folder>\n", argv[0]);
        return 2;
    }
    // Objects are written through the engine's own classes.
    LinkEngineClasses();
    RegisterAllClasses();

    nlohmann::ordered_json description;
    std::string error;
    if (!ReadJsonDescription(argv[1], description, error) || !WriteDataFolderFromJson(description, argv[2], error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
