// Reading speed of the fast and the converting reader, against a plain memory copy.

#include "Runtime/Serialize/MathTransfer.h"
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
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// 4 194 304 floats, which is 16 MiB of data; the next two are 262 144 particles and 65 536
// strings.
constexpr int kFloatCount = 4 << 20;
constexpr int kParticleCount = 1 << 18;
constexpr int kStringCount = 1 << 16;

// Five fields of mixed kinds, read field by field.
struct Particle
{
    Vector3f position;
    float size = 0;
    int id = 0;
    ColorRGBA32 color;
    bool alive = false;
    DECLARE_SERIALIZE(Particle)
};
// The order of these calls is the stored layout. OldParticle must keep the same order and types,
// because its bytes are also read into Particle without any conversion. Align follows the single
// bool so that the next element starts on an aligned offset.
template <class TransferFunction>
void Particle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(size, "m_Size");
    transfer.Transfer(id, "m_ID");
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(alive, "m_Alive");
    transfer.Align();
}

// The same bytes as written by an older layout whose size field had another name.
struct OldParticle
{
    Vector3f position;
    float size = 0;
    int id = 0;
    ColorRGBA32 color;
    bool alive = false;
    // Declared under the name Particle, not OldParticle, so the stored type carries the name that
    // the field rename below is registered for.
    DECLARE_SERIALIZE(Particle)
};
// Differs from Particle::Transfer only in "m_Scale" for "m_Size". The fast reader is given no
// field names and so is not affected; the converting reader has to resolve the difference.
template <class TransferFunction>
void OldParticle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(size, "m_Scale");
    transfer.Transfer(id, "m_ID");
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(alive, "m_Alive");
    transfer.Align();
}

// Serializes a value into a byte vector under the root name "Base", the same root that both
// readers ask for. End is called while the cache over the vector still exists, before the bytes
// are returned.
template <class T>
std::vector<std::uint8_t> Write(T& value)
{
    std::vector<std::uint8_t> bytes;
    VectorCache cache(bytes);
    BinaryWrite writer;
    writer.GetCachedWriter().Init(cache, 0);
    writer.Transfer(value, "Base");
    writer.GetCachedWriter().End();
    return bytes;
}

// Callers pass no value, so the tree comes from an empty vector: it describes the element type and
// does not depend on the contents.
template <class T>
TypeTree Tree(T value = T())
{
    TypeTree tree;
    BuildTypeTreeOfValue(value, tree);
    return tree;
}

// Reads with no description of the stored data, so the bytes must have exactly the layout that T's
// Transfer walks through.
template <class T>
void ReadFast(std::vector<std::uint8_t>& bytes, T& value)
{
    VectorCache cache(bytes);
    FastBinaryRead reader;
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
    reader.Transfer(value, "Base");
    reader.GetCachedReader().End();
}

// Takes the tree of the type that wrote the bytes, which may differ from T; the reader uses it to
// find T's fields in them.
template <class T>
void ReadSafe(std::vector<std::uint8_t>& bytes, const TypeTree& tree, T& value)
{
    VectorCache cache(bytes);
    SafeBinaryRead reader;
    reader.Init(cache, tree, 0, static_cast<std::int64_t>(bytes.size()), 0);
    reader.Transfer(value, "Base");
    reader.GetCachedReader().End();
}

std::vector<float> MakeFloats()
{
    std::vector<float> floats(kFloatCount);
    // Quarter steps are exact in a float here: the last value is 4194303 * 0.25 = 1048575.75.
    for (int i = 0; i < kFloatCount; ++i)
        floats[i] = static_cast<float>(i) * 0.25f;
    return floats;
}

std::vector<OldParticle> MakeParticles()
{
    std::vector<OldParticle> particles(kParticleCount);
    for (int i = 0; i < kParticleCount; ++i)
    {
        OldParticle& particle = particles[i];
        particle.position = {static_cast<float>(i), 1, 2};
        // The same in every particle and different from Particle's default of 0; the renamed-field
        // benchmark relies on both for its check.
        particle.size = 0.5f;
        particle.id = i;
        particle.color = {1, 2, 3, 4};
        particle.alive = (i & 1) != 0;
    }
    return particles;
}

std::vector<std::string> MakeStrings(int count)
{
    std::vector<std::string> strings;
    // The text grows with the number, from 15 characters for 0 to 19 for 65535 and 20 for 131071,
    // so doubling the count slightly more than doubles the bytes.
    for (int i = 0; i < count; ++i)
        strings.push_back("string number " + std::to_string(i));
    return strings;
}

void BM_MemcpyFloats(benchmark::State& state)
{
    std::vector<float> floats = MakeFloats();
    std::vector<std::uint8_t> bytes = Write(floats);
    std::vector<float> out(kFloatCount);
    for (auto _ : state)
    {
        // Skips the four bytes ahead of the first float, the stored element count, so exactly the
        // float data is copied.
        std::memcpy(out.data(), bytes.data() + 4, out.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume the memory is read, so that it cannot drop the copy as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size() * sizeof(float)));
}

void BM_FastBinaryReadFloats(benchmark::State& state)
{
    std::vector<float> floats = MakeFloats();
    std::vector<std::uint8_t> bytes = Write(floats);
    // Already at full size, as in the memcpy baseline, so that growing the vector does not weigh
    // on the comparison.
    std::vector<float> out(kFloatCount);
    for (auto _ : state)
    {
        ReadFast(bytes, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size() * sizeof(float)));
}

void BM_FastBinaryReadParticles(benchmark::State& state)
{
    // Written as OldParticle and read as Particle, which works only because the two layouts match
    // byte for byte.
    std::vector<OldParticle> particles = MakeParticles();
    std::vector<std::uint8_t> bytes = Write(particles);
    std::vector<Particle> out;
    for (auto _ : state)
    {
        ReadFast(bytes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}

void BM_SafeBinaryReadRenamedParticles(benchmark::State& state)
{
    // Must come before the reads: the stored data has "m_Scale" where Particle asks for "m_Size".
    RegisterFieldRename("Particle", "m_Scale", "m_Size");
    std::vector<OldParticle> particles = MakeParticles();
    std::vector<std::uint8_t> bytes = Write(particles);
    // The tree has to describe the writer's type; one built from Particle would hide the rename
    // being measured.
    const TypeTree stored = Tree<std::vector<OldParticle>>();
    std::vector<Particle> out;
    for (auto _ : state)
    {
        ReadSafe(bytes, stored, out);
        benchmark::DoNotOptimize(out.data());
    }
    // A size that was not found would keep its default of 0. Checking the last particle after the
    // loop shows this without adding to the timing.
    if (out.size() != static_cast<std::size_t>(kParticleCount) || out.back().size != 0.5f)
        state.SkipWithError("the renamed field was not read");
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}

// Shared by the N and 2N benchmarks so that they differ in the count alone.
void SafeBinaryReadStrings(benchmark::State& state, int count)
{
    std::vector<std::string> strings = MakeStrings(count);
    std::vector<std::uint8_t> bytes = Write(strings);
    const TypeTree stored = Tree<std::vector<std::string>>();
    std::vector<std::string> out;
    for (auto _ : state)
    {
        ReadSafe(bytes, stored, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SafeBinaryReadStringsN(benchmark::State& state)
{
    SafeBinaryReadStrings(state, kStringCount);
}

void BM_SafeBinaryReadStrings2N(benchmark::State& state)
{
    SafeBinaryReadStrings(state, 2 * kStringCount);
}

BENCHMARK(BM_MemcpyFloats)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FastBinaryReadFloats)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FastBinaryReadParticles)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SafeBinaryReadRenamedParticles)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SafeBinaryReadStringsN)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SafeBinaryReadStrings2N)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, SERIALIZE_BENCHMARK_FIGURES);
    benchmark::Initialize(&argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double memcpyMs = reporter.Milliseconds("BM_MemcpyFloats");
    const double fastFloatsMs = reporter.Milliseconds("BM_FastBinaryReadFloats");
    const double fastParticlesMs = reporter.Milliseconds("BM_FastBinaryReadParticles");
    const double safeParticlesMs = reporter.Milliseconds("BM_SafeBinaryReadRenamedParticles");
    const double stringsMs = reporter.Milliseconds("BM_SafeBinaryReadStringsN");
    const double strings2Ms = reporter.Milliseconds("BM_SafeBinaryReadStrings2N");
    // Each time is divided by or divided into below, so a run without all six, such as a filtered
    // one, ends normally with no summary and no figures.
    if (memcpyMs <= 0 || fastFloatsMs <= 0 || fastParticlesMs <= 0 || safeParticlesMs <= 0 || stringsMs <= 0 ||
        strings2Ms <= 0)
        return 0;

    // Both move the same bytes, so speed over memcpy is the inverse of the times: 2 ms against 5
    // ms gives 0.40x.
    const double floatsVersusMemcpy = memcpyMs / fastFloatsMs;
    // Milliseconds to seconds first: 262 144 particles in 10 ms are about 26.2 million per second.
    const double particlesPerSecond = kParticleCount / (fastParticlesMs / 1000.0);
    // A ratio of times, unlike the floats figure, so here a larger number means slower.
    const double safeOverFast = safeParticlesMs / fastParticlesMs;
    // About 2 when the time grows linearly with the count; quadratic growth would give about 4.
    const double stringsLinearity = strings2Ms / stringsMs;
    std::printf("\nFastBinaryRead vector<float>: %.2fx memcpy (target 0.3x)\n", floatsVersusMemcpy);
    std::printf("FastBinaryRead vector<Particle>: %.3g elements/s\n", particlesPerSecond);
    std::printf("SafeBinaryRead with a renamed field: %.2fx the time of FastBinaryRead\n", safeOverFast);
    // The limit and the target above are only printed; missing them does not change the exit
    // status.
    std::printf("SafeBinaryRead strings: 2N takes %.2fx the time of N (limit 2.2x)\n", stringsLinearity);

    std::ostream& figures = figureFile.Stream();
    figures << "floats,fast_floats_vs_memcpy,particles,fast_particles_per_second,safe_renamed_over_fast,strings_n,"
               "safe_strings_2n_over_n\n";
    figures << kFloatCount << ',' << floatsVersusMemcpy << ',' << kParticleCount << ',' << particlesPerSecond << ','
            << safeOverFast << ',' << kStringCount << ',' << stringsLinearity << '\n';
    figureFile.Finish();
    return 0;
}
