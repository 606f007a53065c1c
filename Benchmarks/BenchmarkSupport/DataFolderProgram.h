#pragma once
// What the programs that write a benchmark's data folder share: the object model's set-up
// before anything is made, and at the end writing the folder and deleting what was made
// for it.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Sets up the object model with every engine class; false, with the usage printed, when
// the program was not given from `arguments` to `mostArguments` arguments (exit code 2).
inline bool StartDataFolderProgram(int argc, char** argv, int arguments, const char* usage, int mostArguments = 0)
{
    if (argc < arguments + 1 || argc > std::max(arguments, mostArguments) + 1)
    {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return false;
    }
    InitializeObjectModel();
    InitializeMessageHandlers();
    return true;
}

// Writes the folder, then deletes the objects made for it, last made first. The program's
// exit code: 0, or 1 after the error is printed.
inline int FinishDataFolderProgram(DataFolderWriter& writer, const std::string& folder, std::vector<Object*>& made)
{
    std::string error;
    const bool written = writer.Write(folder, error);
    for (auto object = made.rbegin(); object != made.rend(); ++object)
        DeleteObjectWithAllocator(*object);
    if (!written)
    {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
