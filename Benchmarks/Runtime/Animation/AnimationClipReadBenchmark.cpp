// Reading a clip of 100 float curves of 500 keys each: the native fast reader, which takes
// each key array as one block, and the converting reader with a stored tree that matches,
// against a plain copy of the same bytes. With --record it writes key megabytes per second
// and the ratios to the copy to AnimationClipReadBenchmark.csv beside this file.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/VectorCache.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Serialises one generated clip once, then times three ways of getting through the resulting
// bytes: a memcpy, the fast reader and the tree-driven reader. Both readers drive the same
// VirtualTransfer call on a new clip, so what differs between them is the reader. Stored() owns
// the bytes and the type tree that all three share, and main turns the times into ratios once the
// benchmarks have finished.
constexpr int kCurves = 100;
constexpr int kKeys = 500;
// Counts 100 * 500 = 50 000 keys at their size in memory. Paths, attributes and other stored data
// are left out, although the copy moves them too.
constexpr double kKeyBytes = double(kCurves) * kKeys * sizeof(Keyframe);

// Both members must come from the same clip, since SafeRead uses the tree to interpret the bytes.
struct StoredClip
{
    std::vector<std::uint8_t> bytes;
    TypeTree tree;
};

// The caller owns the clip and releases it with DeleteObjectWithAllocator.
AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
}

const StoredClip& Stored()
{
    // The initialiser runs once, on the first call. Classes are registered first because NewClip
    // creates its object by class ID.
    static const StoredClip stored = [] {
        RegisterAllClasses();
        AnimationClip* clip = NewClip();
        for (int c = 0; c < kCurves; ++c)
        {
            FloatCurve record;
            record.path = "Bone" + std::to_string(c);
            record.attribute = "m_Value";
            record.classID = 108;
            // Keys lie 1/30 s apart and their values cycle from 0 to 16: key 20 sits at about
            // 0.667 s with the value 3.
            for (int k = 0; k < kKeys; ++k)
                record.curve.GetKeysForEditing().push_back(
                    Keyframe(static_cast<float>(k) / 30.0f, static_cast<float>(k % 17), 0.5f, -0.5f));
            clip->GetFloatCurves().push_back(std::move(record));
        }
        StoredClip result;
        {
            // The writer and its cache work on result.bytes and are gone before result is
            // returned.
            VectorCache cache(result.bytes);
            BinaryWrite writer(0);
            writer.GetCachedWriter().Init(cache, 0);
            clip->VirtualTransfer(writer);
            writer.GetCachedWriter().End();
        }
        // The same transfer run with a builder records the clip's layout instead of its data.
        TypeTreeBuilder builder(result.tree, 0);
        clip->VirtualTransfer(builder);
        DeleteObjectWithAllocator(clip);
        return result;
    }();
    return stored;
}

void CopyBytes(benchmark::State& state)
{
    const StoredClip& stored = Stored();
    // Allocated outside the loop, so the copy's time holds no allocation, whereas the readers'
    // times include creating and deleting a clip.
    std::vector<std::uint8_t> target(stored.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), stored.bytes.data(), stored.bytes.size());
        // Keeps the compiler from dropping a copy whose result is never read.
        benchmark::ClobberMemory();
    }
}

void FastRead(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes = Stored().bytes;
    for (auto _ : state)
    {
        // A new clip per iteration means that each read starts from an empty object.
        AnimationClip* clip = NewClip();
        VectorCache cache(bytes);
        FastBinaryRead reader(0);
        reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
        clip->VirtualTransfer(reader);
        reader.GetCachedReader().End();
        DeleteObjectWithAllocator(clip);
    }
}

void SafeRead(benchmark::State& state)
{
    const StoredClip& stored = Stored();
    std::vector<std::uint8_t> bytes = stored.bytes;
    for (auto _ : state)
    {
        AnimationClip* clip = NewClip();
        VectorCache cache(bytes);
        // A new reader is set up in every iteration, so its initialisation with the tree is part
        // of the measured time.
        SafeBinaryRead reader;
        reader.Init(cache, stored.tree, 0, static_cast<std::int64_t>(bytes.size()), 0);
        clip->VirtualTransfer(reader);
        reader.GetCachedReader().End();
        DeleteObjectWithAllocator(clip);
    }
}

BENCHMARK(CopyBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(FastRead)->Unit(benchmark::kMillisecond);
BENCHMARK(SafeRead)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/AnimationClipReadBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the clip up front; otherwise the first benchmark function to run would build it
    // before its timed loop.
    Stored();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double copy = reporter.Milliseconds("CopyBytes");
    const double fast = reporter.Milliseconds("FastRead");
    const double safe = reporter.Milliseconds("SafeRead");
    // Throughput is the inverse of time for equal bytes, so copy time over reader time is the
    // throughput ratio: 0.10 ms against 0.16 ms gives 0.625.
    if (copy > 0.0 && fast > 0.0)
        std::printf("fast reader / copy throughput: %.3f (goal: at least 0.5)\n", copy / fast);
    // The table needs all three times. Without one of them nothing is written, yet the run still
    // counts as a success.
    if (copy <= 0.0 || fast <= 0.0 || safe <= 0.0)
        return 0;
    // Megabytes are 10^6 bytes here: 1 MB of keys in 0.5 ms would give 2000 MB per second.
    auto megabytesPerSecond = [](double milliseconds) { return kKeyBytes / 1e6 / (milliseconds / 1000.0); };

    {
        FILE* file = figureFile.File();
        std::fprintf(file, "benchmark,milliseconds_per_clip,key_megabytes_per_second,throughput_ratio_to_copy\n");
        std::fprintf(file, "CopyBytes,%.3f,%.1f,1.000\n", copy, megabytesPerSecond(copy));
        std::fprintf(file, "FastRead,%.3f,%.1f,%.3f\n", fast, megabytesPerSecond(fast), copy / fast);
        std::fprintf(file, "SafeRead,%.3f,%.1f,%.3f\n", safe, megabytesPerSecond(safe), copy / safe);
        figureFile.Finish();
    }
    return 0;
}
