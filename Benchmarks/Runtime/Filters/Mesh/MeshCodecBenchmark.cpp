// Decoding the compressed mesh form against copying the decoded bytes: packed vectors of
// 20-bit floats, fitted 16-bit integers and quaternions, and the decompression of a
// 60 000-vertex mesh with every channel. Each decoder's speed is given as a ratio to
// memcpy of the bytes it produces, by processor time (goal for the packed vectors: at
// least 0.25). Prints
// the figures; with --record it writes them to MeshCodecBenchmark.csv beside this file,
// headed by the machine and the commit.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/OwnArguments.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Measures four decoders, each paired with a memcpy of as many bytes as the decoder produces.
// GetInputs builds all the compressed data once, and the benchmarks only read it. The decoders
// write into buffers or a mesh made before their timed loops, and Copy is the shared body of the
// memcpy side. After the run main looks up both times of each pair by benchmark name and writes
// one row of rates and their ratio. main must build the inputs before the benchmarks start, since
// that also registers the classes DecompressMesh needs.
constexpr std::size_t kItems = 1 << 20;
constexpr int kMeshVertices = 60000;

struct Inputs
{
    PackedFloatVector floats;
    PackedIntVector integers;
    PackedQuatVector quats;
    CompressedMesh mesh;
    // Bytes the mesh's decompression writes: every channel and the indices.
    std::size_t meshBytes = 0;
};

// A grid mesh: positions, normals, tangents, both UV sets, colours and skin.
void FillMesh(Mesh& mesh)
{
    // The root is cut to a whole number, so 60000 gives a side of 244 and 244 × 244 = 59536
    // vertices, slightly fewer than asked for. Every channel below gets exactly count entries.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(kMeshVertices)));
    const int count = side * side;
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uv, uv1;
    std::vector<BoneInfluence> skin;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            vertices.push_back({fx * 0.1f, std::sin(fx * 0.05f) * std::cos(fy * 0.05f), fy * 0.1f});
            // The y component of 1 keeps the vector's length at 1 or more before normalising, so
            // no normal degenerates.
            normals.push_back(NormalizeSafe(Vector3f{std::sin(fx * 0.05f), 1.0f, std::cos(fy * 0.05f)}));
            // The w sign alternates like a chessboard, so neighbouring vertices always differ in
            // it.
            tangents.push_back({1, 0, 0, (x + y) % 2 ? 1.0f : -1.0f});
            uv.push_back({fx / side, fy / side});
            uv1.push_back({fy / side, fx / side});
            BoneInfluence influence;
            // The two weights add up to 1, and the bone indices stay within 0 to 15.
            influence.weight[0] = 0.75f;
            influence.weight[1] = 0.25f;
            influence.boneIndex[0] = x % 16;
            influence.boneIndex[1] = y % 16;
            skin.push_back(influence);
        }
    std::vector<std::uint32_t> triangles;
    // Both loops stop one short of the side because each cell also uses the next row and column:
    // 243 × 243 cells give 118 098 triangles.
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
        {
            const std::uint32_t i = static_cast<std::uint32_t>(y * side + x);
            const std::uint32_t s = static_cast<std::uint32_t>(side);
            // Splits one grid cell along the diagonal from i + 1 to i + s, with both triangles
            // wound the same way. The first cell, with a side of 244, gives 0, 244, 1 and 1, 244,
            // 245.
            triangles.insert(triangles.end(), {i, i + s, i + 1, i + 1, i + s, i + s + 1});
        }
    mesh.SetVertices(vertices.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetTangents(tangents.data(), count);
    mesh.SetUV(uv.data(), count);
    mesh.SetUV1(uv1.data(), count);
    mesh.SetBoneWeights(skin.data(), count);
    mesh.SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
}

// The static is filled by the lambda on the first call, and later calls only return it, so calling
// this inside a timed loop adds next to nothing. The fixed seed makes repeated runs of the same
// build decode the same data.
Inputs& GetInputs()
{
    static Inputs inputs = [] {
        Inputs result;
        std::mt19937 random(5);
        std::vector<float> floats(kItems);
        std::uniform_real_distribution<float> position(-50.0f, 50.0f);
        for (float& value : floats)
            value = position(random);
        result.floats.PackFloats(floats.data(), floats.size(), 20, false);
        std::vector<std::uint32_t> integers(kItems);
        for (std::uint32_t& value : integers)
            value = random() % 60000u;
        result.integers.PackUInt32(integers.data(), integers.size());
        std::vector<Quaternionf> quats(kItems);
        std::normal_distribution<float> component;
        for (Quaternionf& q : quats)
        {
            // Four independent normal components divided by their length give directions spread
            // evenly over the unit sphere, so no rotation is favoured. The braces also fix the
            // order of the four draws.
            const float c[4] = {component(random), component(random), component(random), component(random)};
            const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
            q = Quaternionf{c[0] / length, c[1] / length, c[2] / length, c[3] / length};
        }
        result.quats.PackQuats(quats.data(), quats.size());

        RegisterAllClasses();
        Object* object = CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
        Mesh& mesh = static_cast<Mesh&>(*object);
        FillMesh(mesh);
        result.mesh.Compress(mesh, 2);
        // The size has to be taken before the source mesh is deleted below, as only its compressed
        // form is kept. The sum covers the channels FillMesh sets, plus the index buffer.
        result.meshBytes = mesh.m_Vertices.size() * (sizeof(Vector3f) * 2 + sizeof(Vector4f) + sizeof(Vector2f) * 2 +
                                                     sizeof(BoneInfluence)) +
                           mesh.m_IndexBuffer.size();
        DeleteObjectWithAllocator(object);
        return result;
    }();
    return inputs;
}

// The byte count must be the one the matching decoder reports, otherwise the ratio of times in
// main is no longer a ratio of speeds. Source and target are both written before the loop, so
// first-touch costs are not timed.
void Copy(benchmark::State& state, std::size_t bytes)
{
    std::vector<std::uint8_t> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        // Letting the pointer escape makes the compiler treat the target as visible elsewhere, so
        // together with the clobber it cannot drop the copy as unused.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void MemcpyFloats(benchmark::State& state) { Copy(state, kItems * sizeof(float)); }
void MemcpyIntegers(benchmark::State& state) { Copy(state, kItems * sizeof(std::uint32_t)); }
void MemcpyQuats(benchmark::State& state) { Copy(state, kItems * sizeof(Quaternionf)); }
void MemcpyMesh(benchmark::State& state) { Copy(state, GetInputs().meshBytes); }

void UnpackFloats(benchmark::State& state)
{
    std::vector<float> output(kItems);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetInputs().floats.UnpackFloats(output.data(), 0, -1));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kItems * sizeof(float)));
}

void UnpackIntegers(benchmark::State& state)
{
    std::vector<std::uint32_t> output(kItems);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetInputs().integers.UnpackUInt32(output.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kItems * sizeof(std::uint32_t)));
}

void UnpackQuats(benchmark::State& state)
{
    std::vector<Quaternionf> output(kItems);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetInputs().quats.UnpackQuats(output.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kItems * sizeof(Quaternionf)));
}

void DecompressMesh(benchmark::State& state)
{
    // The mesh is created before this function first calls GetInputs, so it relies on the classes
    // having been registered by main's earlier call. It is reused by all iterations, which keeps
    // its creation and deletion out of the timing.
    Object* object = CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    Mesh& mesh = static_cast<Mesh&>(*object);
    for (auto _ : state)
    {
        GetInputs().mesh.Decompress(mesh);
        benchmark::DoNotOptimize(mesh.m_Vertices.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GetInputs().meshBytes));
    DeleteObjectWithAllocator(object);
}

// The function names become the benchmark names that main's table looks up, so renaming one means
// changing the string there too.
BENCHMARK(MemcpyFloats)->Unit(benchmark::kMillisecond);
BENCHMARK(UnpackFloats)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(UnpackIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyQuats)->Unit(benchmark::kMillisecond);
BENCHMARK(UnpackQuats)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(DecompressMesh)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/MeshCodecBenchmark.csv");
    OwnArguments own;
    if (!StartBenchmarkProgram(argc, argv, own))
        return 1;
    // Builds the inputs up front, so that packing and compressing never fall inside a benchmark's
    // timed loop.
    GetInputs();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Pair
    {
        const char* decoder;
        const char* copy;
        double bytes;
        bool hasGoal;
    };
    const Pair pairs[] = {
        {"UnpackFloats", "MemcpyFloats", kItems * sizeof(float), true},
        {"UnpackIntegers", "MemcpyIntegers", kItems * sizeof(std::uint32_t), true},
        {"UnpackQuats", "MemcpyQuats", kItems * sizeof(Quaternionf), true},
        {"DecompressMesh", "MemcpyMesh", static_cast<double>(GetInputs().meshBytes), false},
    };
    std::string figures = "decoder,decoded_mb_per_s,memcpy_mb_per_s,speed_ratio_to_memcpy,goal\n";
    for (const Pair& pair : pairs)
    {
        // Processor time: on a loaded machine the wall time also counts the waits for a core.
        const double decode = reporter.ProcessorMilliseconds(pair.decoder);
        const double copy = reporter.ProcessorMilliseconds(pair.copy);
        // A pair without two positive times is left out, which avoids dividing by zero, while the
        // remaining pairs still get their rows.
        if (decode <= 0.0 || copy <= 0.0)
            continue;
        // Bytes per millisecond divided by 1000 are megabytes per second: 4 194 304 bytes in 2 ms
        // give 2097.2.
        const double decodedRate = pair.bytes / (decode * 1e3);
        const double copyRate = pair.bytes / (copy * 1e3);
        char line[256];
        // Both sides cover the same bytes, so copy time over decode time is the speed ratio: 0.5
        // ms against 2 ms gives 0.250. The goal is only printed beside it, and missing it does not
        // change the exit code.
        std::snprintf(line, sizeof line, "%s,%.1f,%.1f,%.3f,%s\n", pair.decoder, decodedRate, copyRate, copy / decode,
                      pair.hasGoal ? ">= 0.25" : "");
        figures += line;
    }
    figureFile.Stream() << figures;
    return figureFile.Finish() ? 0 : 1;
}
