// Writes a data folder from its JSON description:
//   write-data-folder <description.json> <data folder>
// The script runtime starts only when a script component sets script fields.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Scripts/WriterScriptRuntime.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <description.json> <data folder>\n", argv[0]);
        return 2;
    }
    // Objects are written through the engine's own classes.
    RegisterAllClasses();

    nlohmann::ordered_json description;
    std::string error;
    if (!ReadJsonDescription(argv[1], description, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    bool written;
    {
        WriterScriptRuntime scripts(argv[2], description);
        written = WriteDataFolderFromJson(description, argv[2], error, &scripts);
    }
    if (!written)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
