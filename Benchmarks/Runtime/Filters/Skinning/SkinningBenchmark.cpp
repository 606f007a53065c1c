// Skinning throughput per core and across cores.
//
// Kernels: 1 M vertices, 64 bones, one thread, each form at each lane width, against a
// plain loop of ours doing the 4-bone position-and-normal work, built for this processor
// (-O3 -march=native) and for plain x86-64 (-O3). Goals: the kernel the processor picks is
// at least as fast as the native plain loop; the four-lane (SSE2) kernel at least as fast as
// the plain x86-64 loop.
//
// Scaling: one job per record on the job scheduler, as the per-frame skinning submits them,
// over 100 records of 2 000 vertices and 64 of 10 000 (16 bones, 4 weights, position and
// normal), with 1, 2, 4 and all threads. Goal: 4 threads at least 3 times 1 thread.
//
// The first run of each benchmark is timed on its own before the repeated runs, which
// Google Benchmark interleaves at random.

#include "Runtime/Filters/Skinning/SkinMeshInfo.h"
#include "Runtime/Filters/Skinning/SkinMeshJob.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/SchedulerThreadCounts.h"
#include "Benchmarks/Runtime/Filters/Skinning/PlainSkinLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Besides sizing the kernel data, this is the vertex count main divides by time for kernel and
// plain loop rows.
constexpr int kKernelVertices = 1000000;
constexpr int kKernelBones = 64;

// Vertices with position, normal and tangent, and their influences on the bones.
struct SkinData
{
    int vertexCount = 0;
    int boneCount = 0;
    std::vector<float> vertices;      // 10 floats a vertex: position, normal, tangent
    std::vector<float> positionsNormals;  // 6 floats a vertex, for the plain loop
    // The weights of a vertex sum to 1. PlainLoop passes this array untyped, so its elements must
    // stay four floats followed by four 32-bit indices.
    std::vector<SkinInfluence4> four;
    // The first two influences of the four, rescaled to sum to 1.
    std::vector<SkinInfluence2> two;
    // Only a bone index, as a single bone needs no weight.
    std::vector<std::int32_t> one;
    // A bone's skin matrix is the product of its world and bind matrices, so both arrays run in
    // the same bone order.
    std::vector<Matrix4x4f> world, bind;
    Matrix4x4f root;
};

// Fills all influence layouts from one fixed seed, so each run of the program skins the same
// vertices. boneCount must be above zero, as it is the divisor that picks bone indices.
SkinData MakeSkinData(int vertexCount, int boneCount)
{
    SkinData data;
    data.vertexCount = vertexCount;
    data.boneCount = boneCount;
    std::uint32_t seed = 1u;
    // A linear congruential generator relying on unsigned wraparound. The upper 24 bits become a
    // fraction below 1: the first call turns seed 1 into 1015568748, which gives 3967065 /
    // 16777216 = 0.236, or about -0.527 between -1 and 1.
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int v = 0; v < vertexCount; ++v)
    {
        float vertex[10];
        for (float& value : vertex)
            value = next(-1.0f, 1.0f);
        data.vertices.insert(data.vertices.end(), vertex, vertex + 10);
        data.positionsNormals.insert(data.positionsNormals.end(), vertex, vertex + 6);
        SkinInfluence4 four;
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            four.weight[k] = next(0.1f, 1.0f);
            sum += four.weight[k];
            // The index reuses the seed just drawn for the weight, without another step of the
            // generator. The same bone may come up more than once for a vertex.
            four.boneIndex[k] = static_cast<std::int32_t>((seed >> 9) % static_cast<std::uint32_t>(boneCount));
        }
        for (float& weight : four.weight)
            weight /= sum;
        data.four.push_back(four);
        // Weights of 0.4 and 0.1 become 0.8 and 0.2. The sum cannot be zero, since each weight was
        // drawn from 0.1 upwards.
        data.two.push_back({{four.weight[0] / (four.weight[0] + four.weight[1]), four.weight[1] / (four.weight[0] + four.weight[1])},
                            {four.boneIndex[0], four.boneIndex[1]}});
        data.one.push_back(four.boneIndex[0]);
    }
    for (int bone = 0; bone < boneCount; ++bone)
    {
        Matrix4x4f world, bind;
        // The bind translation is the exact opposite of the world translation, so together they
        // turn a vertex about the bone's own point. Bone 10 sits at (1, 0, -0.5) with angle 0.3;
        // bone 0 leaves vertices where they are.
        world.SetTR(Vector3f{0.1f * bone, 0.0f, -0.05f * bone}, AxisAngleToQuaternion(Vector3f{0, 0, 1}, 0.03f * bone));
        bind.SetTranslate(Vector3f{-0.1f * bone, 0.0f, 0.05f * bone});
        data.world.push_back(world);
        data.bind.push_back(bind);
    }
    data.root.SetIdentity();
    return data;
}

struct KernelForm
{
    const char* name;
    int bones;
    bool normals;
    bool tangents;
    bool bounds;
};

// The first form must stay the 4-bone position-and-normal one: the scaling records use it, and
// main compares it with the plain loops, which do the same work.
const KernelForm kForms[] = {
    {"4 bones, position and normal", 4, true, false, false},
    {"1 bone, position and normal", 1, true, false, false},
    {"2 bones, position and normal", 2, true, false, false},
    {"4 bones, with tangents", 4, true, true, false},
    {"4 bones, positions only", 4, false, false, false},
    {"4 bones, position and normal, with bounds", 4, true, false, true},
};

// main looks up "picked" and "four lanes" by these names when it sets the goals, so a renamed
// width would lose its goal.
const struct
{
    const char* name;
    SkinLaneWidth width;
} kWidths[] = {{"picked", SkinLaneWidth::Widest}, {"four lanes", SkinLaneWidth::Four}, {"scalar", SkinLaneWidth::Scalar}};

// Built on the first call and then shared by all kernel forms and both plain loops, so they read
// the same vertices.
SkinData& KernelData()
{
    static SkinData data = MakeSkinData(kKernelVertices, kKernelBones);
    return data;
}

// A record over the data in the form: 40-byte vertices (position, normal, tangent) with
// the tangent skinned or copied.
SkinMeshInfo Record(SkinData& data, const KernelForm& form, std::vector<std::uint8_t>& destination, AABB* bounds)
{
    // The record keeps raw pointers into data and destination, so both must outlive it. Later
    // calls with the same size leave the buffer where it is.
    destination.resize(static_cast<std::size_t>(data.vertexCount) * 40);
    SkinMeshInfo info;
    info.rootMatrix = data.root;
    info.boneWorldMatrices = data.world.data();
    info.bindPoses = data.bind.data();
    info.bonesPerVertex = form.bones;
    // The influence array must match bonesPerVertex, since the untyped pointer carries no element
    // type.
    info.influences = form.bones == 1   ? static_cast<const void*>(data.one.data())
                      : form.bones == 2 ? static_cast<const void*>(data.two.data())
                                        : static_cast<const void*>(data.four.data());
    info.boneCount = data.boneCount;
    info.source = reinterpret_cast<const std::uint8_t*>(data.vertices.data());
    info.destination = destination.data();
    info.sourceStride = info.destinationStride = 40;
    info.normalOffset = 12;
    info.tangentOffset = 24;
    info.skinNormals = form.normals;
    info.skinTangents = form.normals && form.tangents;
    // What is not skinned is copied from here to the end of the vertex. Position and normal:
    // offset 24, size 16. With tangents: 40 - 24 - 16 = 0. Positions only: offset 12, size 28.
    info.copyOffset = form.normals ? 24 : 12;
    info.copySize = 40 - info.copyOffset - (info.skinTangents ? 16 : 0);
    info.boundsOutput = form.bounds ? bounds : nullptr;
    info.vertexCount = data.vertexCount;
    return info;
}

// Both registration and the lookups in main build the name here, so the two cannot drift apart.
std::string KernelName(const KernelForm& form, const char* width)
{
    return std::string("kernel: ") + form.name + " (" + width + ")";
}

void PlainLoop(void (*loop)(const PlainSkinInput&), std::vector<float>& output)
{
    SkinData& data = KernelData();
    output.resize(static_cast<std::size_t>(data.vertexCount) * 6);
    // The plain loop gets the skin matrices ready made, as the kernels make theirs.
    static std::vector<float> matrices = [&data] {
        std::vector<float> m(static_cast<std::size_t>(data.boneCount) * 16);
        for (int bone = 0; bone < data.boneCount; ++bone)
        {
            Matrix4x4f skin;
            MultiplyMatrices4x4(skin, data.world[bone], data.bind[bone]);
            std::copy(skin.m_Data, skin.m_Data + 16, m.begin() + bone * 16);
        }
        return m;
    }();
    loop({data.positionsNormals.data(), data.four.data(), matrices.data(), output.data(), data.vertexCount});
}

// main reads these by position: the native loop first, the x86-64 loop second.
const struct
{
    const char* name;
    void (*loop)(const PlainSkinInput&);
} kPlainLoops[] = {{"plain loop (-O3 -march=native)", &PlainSkinLoopNative}, {"plain loop (-O3 x86-64)", &PlainSkinLoopGeneric}};

struct ScalingCase
{
    int records;
    int vertices;
};
// The vertex counts must differ, as Scaling keeps its setups by that number alone.
const ScalingCase kScalingCases[] = {{100, 2000}, {64, 10000}};

std::string ScalingName(const ScalingCase& c, int threads)
{
    return "scaling: " + std::to_string(c.records) + " x " + std::to_string(c.vertices) + " vertices, " +
           std::to_string(threads) + " threads";
}

// One frame's skinning: one job per record in one group, the calling thread helping.
void SkinRecords(JobScheduler& scheduler, std::vector<SkinMeshInfo>& records)
{
    // A negative group, or a job the scheduler does not take, makes the calling thread skin the
    // record itself, so no record is left out.
    const int group = scheduler.BeginGroup();
    for (SkinMeshInfo& record : records)
        if (group < 0 || !scheduler.SubmitJob(group, SkinMeshJobThunk, &record, nullptr))
            SkinMeshJob(record);
    // The jobs hold pointers to the records, and the timing must cover them all, so the function
    // may not return before the group is done.
    if (group >= 0)
        scheduler.WaitForGroup(group);
}

// The records point into data and destinations, so these must not be resized once the records
// exist.
struct ScalingSetup
{
    SkinData data;
    std::vector<std::vector<std::uint8_t>> destinations;
    std::vector<AABB> bounds;
    std::vector<SkinMeshInfo> records;
};

ScalingSetup& Scaling(const ScalingCase& c)
{
    // A std::map never moves its elements, so returned references and the pointers inside the
    // records survive adding another case.
    static std::map<int, ScalingSetup> setups;
    ScalingSetup& setup = setups[c.vertices];
    if (setup.records.empty())
    {
        setup.data = MakeSkinData(c.vertices, 16);
        setup.destinations.resize(static_cast<std::size_t>(c.records));
        setup.bounds.resize(static_cast<std::size_t>(c.records));
        // All records read the same source but write to their own destination, so parallel jobs do
        // not share output.
        for (int i = 0; i < c.records; ++i)
            setup.records.push_back(Record(setup.data, kForms[0], setup.destinations[i], &setup.bounds[i]));
    }
    return setup;
}

double TimeOnce(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Holds each benchmark's body by name. The map's order is the order of the first runs, and its
// stable elements let RegisterAll hand out pointers to them.
std::map<std::string, std::function<void()>>& Work()
{
    static std::map<std::string, std::function<void()>> work;
    return work;
}

void RegisterAll()
{
    // These are static because the stored bodies use them long after this function returns. There
    // is one output per form and width, 18 in all, sized up front so that pointers to the elements
    // stay valid.
    static std::vector<std::vector<std::uint8_t>> kernelOutputs(std::size(kForms) * std::size(kWidths));
    static std::vector<float> plainOutput;
    static AABB bounds;
    int slot = 0;
    for (const KernelForm& form : kForms)
        for (const auto& width : kWidths)
        {
            std::vector<std::uint8_t>* output = &kernelOutputs[static_cast<std::size_t>(slot++)];
            const SkinLaneWidth laneWidth = width.width;
            Work()[KernelName(form, width.name)] = [&form, output, laneWidth] {
                SkinMeshJob(Record(KernelData(), form, *output, &bounds), laneWidth);
            };
        }
    for (const auto& plain : kPlainLoops)
    {
        auto* loop = plain.loop;
        Work()[plain.name] = [loop] { PlainLoop(loop, plainOutput); };
    }
    static std::map<int, std::unique_ptr<JobScheduler>> schedulers;
    // One worker fewer than the thread count, since the calling thread counts as one: 4 threads
    // means 3 workers.
    for (int threads : ThreadCounts())
        schedulers[threads] = std::make_unique<JobScheduler>(threads - 1, 2);
    for (const ScalingCase& c : kScalingCases)
        for (int threads : ThreadCounts())
        {
            JobScheduler* scheduler = schedulers[threads].get();
            const ScalingCase copy = c;
            // The setup is looked up inside the body, so its data is made when the case first
            // runs, not at registration.
            Work()[ScalingName(c, threads)] = [scheduler, copy] { SkinRecords(*scheduler, Scaling(copy).records); };
        }
    // The same bodies serve the first runs in main and the repeated ones here.
    for (auto& [name, work] : Work())
    {
        std::function<void()>* body = &work;
        benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) {
            for (auto _ : state)
                (*body)();
        })->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.2);
    }
}
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, SKINNING_BENCHMARK_FIGURES);
    InitializeInterleavedBenchmarks(argc, argv);
    std::printf("AVX2: %s\n", ProcessorHasAVX2() ? "yes" : "no");
    RegisterAll();
    // First runs, before anything is warm.
    std::map<std::string, double> firstRuns;
    // By name order the kernels go first, then the plain loops, then the scaling cases. Shared
    // data is made within whichever run first asks for it, and that run's time includes it.
    for (auto& [name, work] : Work())
        firstRuns[name] = TimeOnce(work);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    FILE* csv = figureFile.File();
    std::fprintf(csv, "figure,first_run_ms,best_ms,per_second,ratio,goal,met\n");
    // Both yardsticks are read after the benchmarks have run and before the rows that divide them.
    const double nativeLoop = reporter.Milliseconds(kPlainLoops[0].name);
    const double genericLoop = reporter.Milliseconds(kPlainLoops[1].name);
    for (const auto& [name, first] : firstRuns)
    {
        // A benchmark without a positive time gets no row, which also keeps zero out of the
        // divisions below.
        const double best = reporter.Milliseconds(name);
        if (best <= 0.0)
            continue;
        std::string ratio = "", goal = "", met = "";
        double vertices = kKernelVertices;
        if (name.rfind("scaling: ", 0) == 0)
        {
            // The name up to its first comma, such as "scaling: 100 x 2000 vertices", identifies
            // the case whatever the thread count.
            for (const ScalingCase& c : kScalingCases)
                if (name.rfind(ScalingName(c, 1).substr(0, ScalingName(c, 1).find(',')), 0) == 0)
                {
                    // All records of a frame count: 100 x 2000 is 200000 vertices a run.
                    vertices = double(c.records) * c.vertices;
                    // The speedup is the one-thread time over this row's: 12 ms against 4 ms gives
                    // 3, which just meets the goal. Only the 4-thread row has a goal.
                    const double single = reporter.Milliseconds(ScalingName(c, 1));
                    if (single > 0.0)
                        ratio = std::to_string(single / best);
                    if (name == ScalingName(c, 4))
                    {
                        goal = ">= 3 (4 threads over 1)";
                        met = single / best >= 3.0 ? "yes" : "no";
                    }
                }
        }
        else if (name == KernelName(kForms[0], "picked") && nativeLoop > 0.0)
        {
            // Plain loop time over kernel time, so above 1 the kernel is faster: 10 ms against 8
            // ms gives 1.25.
            ratio = std::to_string(nativeLoop / best);
            goal = ">= 1 (over the native plain loop)";
            met = nativeLoop / best >= 1.0 ? "yes" : "no";
        }
        else if (name == KernelName(kForms[0], "four lanes") && genericLoop > 0.0)
        {
            ratio = std::to_string(genericLoop / best);
            goal = ">= 1 (over the x86-64 plain loop)";
            met = genericLoop / best >= 1.0 ? "yes" : "no";
        }
        // The name is quoted because it contains commas. A million vertices in 5 ms comes out as
        // 200000000 per second; rows without a comparison leave the last three columns empty.
        std::fprintf(csv, "\"%s\",%.3f,%.3f,%.0f,%s,%s,%s\n", name.c_str(), first, best, vertices / (best / 1000.0),
                     ratio.c_str(), goal.c_str(), met.c_str());
    }
    figureFile.Finish();
    return 0;
}
