// Loading 10 000 cube meshes (24 vertices with normals and UVs, 12 triangles each) from one
// file through the persistent manager on the main thread (read, then awake), as a level
// load brings in its meshes.
//   MeshLoadBenchmark --write=FOLDER      writes the file "meshes" into FOLDER
//   MeshLoadBenchmark --data=FOLDER [--reps=N]
//                                         loads it N times (default 5) in this process:
//                                         the first load (this process has not read the
//                                         file before) and the median of the later ones
//   MeshLoadBenchmark [--record]          both, in a scratch folder removed afterwards;
//                                         with --record the figures also go to
//                                         MeshLoadBenchmark.csv beside this file
// Prints "first_load_ms", "load_ms_median", objects per second and file MB per second of
// the median load; every load must bring back every mesh with its 24 vertices. Tools/bench/
// compares these with Godot loading the same cubes from its binary resource.

#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/LoadedObjects.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int kMeshes = 10000;
constexpr int kCubeVertices = 24;
const char* const kFile = "meshes";

double WallSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int WriteMeshes(const std::string& folder)
{
    const nlohmann::ordered_json cube = {{"primitive", "cube"}, {"size", 1}};
    DataFolderWriter writer;
    SerializedFileWriter& file = writer.AddFile(kFile);
    std::vector<Object*> made;
    for (int i = 0; i < kMeshes; ++i)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        made.push_back(mesh);
        std::string error;
        if (!BuildMeshFromDescription(cube, *mesh, error))
        {
            std::fprintf(stderr, "the cube did not build: %s\n", error.c_str());
            return 1;
        }
        mesh->SetName(("Cube" + std::to_string(i)).c_str());
        file.AddObject(*mesh, i + 1);
    }
    std::string error;
    const bool written = writer.Write(folder, error);
    for (Object* object : made)
        DestroySingleObject(object);
    if (!written)
    {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

// Milliseconds of one load of the file; false unless it brought back every cube whole.
bool LoadMeshes(PlayerPersistentManager& manager, double& milliseconds)
{
    const double start = WallSeconds();
    const bool found = manager.LoadAllObjectsOfFile(kFile) == 0;
    milliseconds = 1000.0 * (WallSeconds() - start);
    std::set<std::int32_t> ids;
    manager.LoadedInstanceIDsOfPath(kFile, ids);
    bool whole = found && ids.size() == static_cast<std::size_t>(kMeshes);
    for (std::int32_t id : ids)
    {
        const auto* mesh = dynamic_cast<const Mesh*>(FindLoadedObjectByInstanceID(id));
        whole = whole && mesh != nullptr && mesh->GetVertexCount() == kCubeVertices;
    }
    DeleteLoadedObjectsOfFile(manager, kFile);
    return whole;
}

int LoadMeshesRepeatedly(const std::string& folder, int reps, FigureFile& figures)
{
    SetBaseFolder(folder);
    PlayerPersistentManager manager;
    std::vector<double> times;
    for (int rep = 0; rep < reps; ++rep)
    {
        double milliseconds = 0.0;
        if (!LoadMeshes(manager, milliseconds))
        {
            std::fprintf(stderr, "load %d did not bring back %d cubes of %d vertices\n", rep + 1, kMeshes,
                         kCubeVertices);
            return 1;
        }
        times.push_back(milliseconds);
    }
    std::vector<double> later(times.begin() + 1, times.end());
    std::sort(later.begin(), later.end());
    const double median = later[later.size() / 2];
    const double megabytes = static_cast<double>(std::filesystem::file_size(folder + "/" + kFile)) / 1e6;
    std::printf("meshes %d\nfile_mb %.3f\nfirst_load_ms %.3f\nload_ms_median %.3f\nobjects_per_second %.0f\n"
                "mb_per_second %.1f\n",
                kMeshes, megabytes, times.front(), median, kMeshes / (median / 1000.0), megabytes / (median / 1000.0));
    std::fprintf(figures.File(), "meshes,file_mb,first_load_ms,load_ms_median,objects_per_second,mb_per_second\n");
    std::fprintf(figures.File(), "%d,%.3f,%.3f,%.3f,%.0f,%.1f\n", kMeshes, megabytes, times.front(), median,
                 kMeshes / (median / 1000.0), megabytes / (median / 1000.0));
    return figures.Finish() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, MESH_LOAD_BENCHMARK_FIGURES);
    std::string writeFolder, dataFolder;
    int reps = 5;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--write="))
            writeFolder = argument.substr(8);
        else if (argument.starts_with("--data="))
            dataFolder = argument.substr(7);
        else if (argument.starts_with("--reps="))
            reps = std::atoi(argv[i] + 7);
        else
        {
            std::fprintf(stderr, "usage: %s --write=FOLDER | --data=FOLDER [--reps=N]\n", argv[0]);
            return 2;
        }
    }
    if ((!writeFolder.empty() && !dataFolder.empty()) || reps < 2)
    {
        std::fprintf(stderr, "give at most one of --write and --data, and at least 2 loads\n");
        return 2;
    }
    RegisterAllClasses();
    InitializeMessageNumbers();
    InitializeMessageHandlers();
    if (!writeFolder.empty())
        return WriteMeshes(writeFolder);
    if (!dataFolder.empty())
        return LoadMeshesRepeatedly(dataFolder, reps, figures);
    std::string scratch = (std::filesystem::temp_directory_path() / "quarn-mesh-load-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr)
    {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const int result = WriteMeshes(scratch) == 0 ? LoadMeshesRepeatedly(scratch, reps, figures) : 1;
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return result;
}
