#pragma once
// Arguments a benchmark program reads itself, taken out of the command line before Google
// Benchmark sees the rest:
//   --data=FOLDER       a data folder other than the one the build wrote
//   --game_objects=N    how many game objects (or behaviours) that folder's level holds

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

struct OwnArguments
{
    std::string dataFolder;
    int gameObjects = 0;
};

// Removes the arguments above from argv and lowers argc; false, with a message, for a
// count that is not a positive number.
inline bool TakeOwnArguments(int& argc, char** argv, OwnArguments& own)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--data="))
            own.dataFolder = std::string(argument.substr(7));
        else if (argument.starts_with("--game_objects="))
        {
            own.gameObjects = std::atoi(argv[i] + 15);
            if (own.gameObjects < 1)
            {
                std::fprintf(stderr, "--game_objects needs a positive number, not '%s'\n", argv[i] + 15);
                return false;
            }
        }
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// Takes the arguments above and hands the rest to Google Benchmark; false, after a message,
// when either refuses one.
inline bool StartBenchmarkProgram(int& argc, char** argv, OwnArguments& own)
{
    if (!TakeOwnArguments(argc, argv, own))
        return false;
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}
