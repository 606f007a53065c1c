// Combining 1 000 cubes (24 vertices with normals and UVs, 36 indices each), each placed by
// its own matrix, into one mesh with one merged sub-mesh, against memcpy of the output's
// arrays (positions, normals, UVs, 16-bit indices) of the same size. Prints the output
// megabytes per second of both and their ratio; with --record it writes them to
// CombineMeshesBenchmark.csv beside this file, headed by the machine and the commit.

#include "Runtime/Filters/Mesh/Renderers/CombineMeshes.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/OwnArguments.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Times CombineMeshes against a plain memcpy that moves the same number of bytes, so the ratio
// shows what the combining costs beyond moving memory. TheScene builds the shared source cube and
// its instances on first use and works out the output's byte count, which both benchmarks and main
// read. The reporter then gives main one processor time per benchmark, looked up by function name,
// and main turns the two into rates and a ratio.
constexpr int kCubes = 1000;

// Four corners per face, outward normals, UVs 0..1.
void FillCube(Mesh& mesh)
{
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<Vector3f> positions, faceNormals;
    std::vector<Vector2f> uv;
    std::vector<std::uint32_t> indices;
    for (const Vector3f& n : normals)
    {
        // Two axes across the face.
        const Vector3f u = n.x != 0 ? Vector3f{0, 1, 0} : Vector3f{1, 0, 0};
        // u is never parallel to n, so v is a unit vector and u × v gives n back. The corner order
        // -u-v, +u-v, +u+v, -u+v therefore runs the same way round the outward normal on all six
        // faces.
        const Vector3f v = CrossProduct(n, u);
        const std::uint32_t base = static_cast<std::uint32_t>(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            positions.push_back(n * 0.5f + u * (0.5f * c[0]) + v * (0.5f * c[1]));
            faceNormals.push_back(n);
            uv.push_back({(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
        }
        // Two triangles share the diagonal from corner 0 to corner 2. The second face has base 4,
        // so its indices are 4, 5, 6, 4, 6, 7.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(base + i);
    }
    mesh.SetVertices(positions.data(), static_cast<int>(positions.size()));
    mesh.SetNormals(faceNormals.data(), static_cast<int>(faceNormals.size()));
    mesh.SetUV(uv.data(), static_cast<int>(uv.size()));
    mesh.SetTriangles(indices.data(), static_cast<int>(indices.size()), 0, false);
}

struct Scene
{
    Mesh* cube = nullptr;
    std::vector<CombineInstance> instances;
    std::size_t outputBytes = 0;
};

// The cube pointer doubles as the "already built" mark, so classes are registered and the
// instances added only once. The cube is never destroyed here because the instances keep pointing
// at it.
Scene& TheScene()
{
    static Scene scene;
    if (scene.cube != nullptr)
        return scene;
    RegisterAllClasses();
    InitializeAllClasses();
    scene.cube = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    FillCube(*scene.cube);
    for (int i = 0; i < kCubes; ++i)
    {
        CombineInstance instance;
        instance.mesh = scene.cube;
        // Lays the cubes out in a 10 × 10 × 10 grid, one unit apart: i = 357 goes to (7, 5, 3).
        instance.transform.SetTranslate({static_cast<float>(i % 10), static_cast<float>(i / 10 % 10),
                                         static_cast<float>(i / 100)});
        scene.instances.push_back(instance);
    }
    const std::size_t vertices = 24u * kCubes;
    // With 12-byte Vector3f and 8-byte Vector2f this is 24 000 × 32 + 36 000 × 2 = 840 000 bytes.
    // Two bytes per index are enough because 24 000 vertices stay below 65 536.
    scene.outputBytes = vertices * (sizeof(Vector3f) * 2 + sizeof(Vector2f)) + 36u * kCubes * sizeof(std::uint16_t);
    return scene;
}

void Combine(benchmark::State& state)
{
    Scene& scene = TheScene();
    // One output mesh serves all iterations, so its creation and destruction are not timed, and
    // each pass after the first writes into a mesh that was already filled.
    Mesh* output = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(CombineMeshes(scene.instances, *output, true, true));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scene.outputBytes));
    DestroySingleObject(output);
}

void Memcpy(benchmark::State& state)
{
    const std::size_t bytes = TheScene().outputBytes;
    // Both buffers are written here, before the loop, so the cost of first touching their memory
    // stays out of the timing.
    std::vector<unsigned char> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(Combine)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/CombineMeshesBenchmark.csv");
    OwnArguments own;
    if (!StartBenchmarkProgram(argc, argv, own))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double megabytes = static_cast<double>(TheScene().outputBytes) / 1e6;
    const double combine = reporter.ProcessorMilliseconds("Combine");
    const double copy = reporter.ProcessorMilliseconds("Memcpy");
    std::string figures = "cubes,output_mb,combine_ms,memcpy_ms,combine_mb_s,memcpy_mb_s,ratio\n";
    // Without a positive time for both benchmarks the rates would divide by zero, so only the
    // heading row is written.
    if (combine > 0.0 && copy > 0.0)
    {
        char line[256];
        // Both benchmarks handle the same bytes, so the ratio of speeds is the inverse ratio of
        // times. For 0.84 MB, 0.42 ms combining and 0.042 ms copying give 2000 and 20000 MB/s and
        // a ratio of 0.1.
        std::snprintf(line, sizeof line, "%d,%.3f,%.3f,%.4f,%.0f,%.0f,%.4f\n", kCubes, megabytes, combine, copy,
                      megabytes / (combine / 1e3), megabytes / (copy / 1e3), copy / combine);
        figures += line;
    }
    figureFile.Stream() << figures;
    return figureFile.Finish() ? 0 : 1;
}
