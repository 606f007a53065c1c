/*
 * Tests the figure header that goes with recorded benchmark results: how busy the used cores were,
 * whether a recording is allowed, and how machine, load and commit are written out. The load tests
 * feed hand-made /proc/stat samples to the parser and compare the result with a share worked out
 * here independently. One test measures the real machine and so checks only bounds. The checkout
 * tests run the git command on a scratch repository that the fixture makes for each test and
 * removes afterwards, so they need git and a writable temporary folder.
 */
#include "Benchmarks/BenchmarkSupport/FigureHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// One per-core line of /proc/stat: user nice system idle iowait irq softirq steal guest guest_nice.
struct Ticks
{
    unsigned long long user, nice, system, idle, iowait, irq, softirq, steal, guest;
};

// The closing 0 is guest_nice, which Ticks leaves out.
std::string CoreLine(int core, const Ticks& t)
{
    return "cpu" + std::to_string(core) + " " + std::to_string(t.user) + " " + std::to_string(t.nice) + " " +
           std::to_string(t.system) + " " + std::to_string(t.idle) + " " + std::to_string(t.iowait) + " " +
           std::to_string(t.irq) + " " + std::to_string(t.softirq) + " " + std::to_string(t.steal) + " " +
           std::to_string(t.guest) + " 0\n";
}

// Cores 0, 6 and 7 of an eight-core machine, between two samples; the all-cores line and
// the other lines of the file are there as the kernel writes them.
const Ticks kCore0Before{5000, 0, 1000, 4000, 0, 0, 0, 0, 0};
// Busy goes from 6000 to 7000 ticks and the total from 10000 to 11000, so core 0 is fully busy.
const Ticks kCore0After{5900, 0, 1100, 4000, 0, 0, 0, 0, 0};
const Ticks kCore6Before{100, 0, 50, 850, 0, 0, 0, 0, 0};
// Busy goes from 150 to 650 and the total from 1000 to 2000, a share of 0.5. The iowait ticks
// count as not busy, irq and softirq as busy.
const Ticks kCore6After{400, 0, 150, 1250, 100, 50, 50, 0, 0};
// Core 7 ran a guest for 80 ticks, counted in user already.
const Ticks kCore7Before{10, 0, 0, 990, 0, 0, 0, 0, 0};
// Busy goes from 10 to 100 and the total from 1000 to 2000, a share of 0.09. Adding the guest
// ticks again would give 170 / 1080, about 0.16.
const Ticks kCore7After{100, 0, 0, 1900, 0, 0, 0, 0, 80};

std::string Sample(const Ticks& core0, const Ticks& core6, const Ticks& core7)
{
    // The first line has no core number and the last ones are not about cores, so a parser that
    // takes either for a core fails the count of three.
    return "cpu  90000 0 9000 80000 10 0 10 0 0 0\n" + CoreLine(0, core0) + CoreLine(6, core6) + CoreLine(7, core7) +
           "intr 123456 0 0\nctxt 98765\nbtime 1700000000\nprocs_running 3\n";
}

double BusyShare(const Ticks& before, const Ticks& after)
{
    // Guest is left out on purpose, as user already contains it.
    const auto busy = [](const Ticks& t) { return t.user + t.nice + t.system + t.irq + t.softirq + t.steal; };
    const auto total = [&](const Ticks& t) { return busy(t) + t.idle + t.iowait; };
    return static_cast<double>(busy(after) - busy(before)) / static_cast<double>(total(after) - total(before));
}

TEST(FigureHeader, ParsesOnlyThePerCoreLines)
{
    // Core 6 is the one checked in full: 100 + 50 = 150 busy, and 850 idle make 1000.
    const CoreTimesById cores = ParseCoreTimes(Sample(kCore0Before, kCore6Before, kCore7Before));
    ASSERT_EQ(cores.size(), 3u);
    EXPECT_EQ(cores.count(0) + cores.count(6) + cores.count(7), 3u);
    EXPECT_EQ(cores.at(6).busy, 150u);
    EXPECT_EQ(cores.at(6).total, 1000u);
    // A kernel that writes only user, nice, system and idle.
    const CoreTimesById old = ParseCoreTimes("cpu 1 2 3 4\ncpu3 10 20 30 40\n");
    // The columns that are not there count as zero: 10 + 20 + 30 = 60 busy, and 40 idle make 100.
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old.at(3).busy, 60u);
    EXPECT_EQ(old.at(3).total, 100u);
}

TEST(FigureHeader, BusyCoresSumsTheShareOfTheCoresUsedOnly)
{
    const CoreTimesById before = ParseCoreTimes(Sample(kCore0Before, kCore6Before, kCore7Before));
    const CoreTimesById after = ParseCoreTimes(Sample(kCore0After, kCore6After, kCore7After));
    // Core 6 stood still: as many ticks in both samples.
    const CoreTimesById stalled = ParseCoreTimes(Sample(kCore0After, kCore6Before, kCore7After));
    struct Case
    {
        const char* name;
        // A reference, so the samples must outlive the table; both are locals declared above it.
        const CoreTimesById& second;
        std::vector<int> cores;
        double expected;
    };
    // The expected sums are 0.09, 0.5, 0.59, 1.59, 1.09 and 1.09. Cores 5 and 6 in the last two
    // have no usable share, and counting them as fully busy keeps missing data from passing for a
    // quiet machine.
    const Case cases[] = {
        {"one quiet core, beside a fully busy core the run does not use", after, {7}, BusyShare(kCore7Before, kCore7After)},
        {"a half-busy core", after, {6}, BusyShare(kCore6Before, kCore6After)},
        {"two cores, summed", after, {6, 7}, BusyShare(kCore6Before, kCore6After) + BusyShare(kCore7Before, kCore7After)},
        {"all three", after, {0, 6, 7},
         1.0 + BusyShare(kCore6Before, kCore6After) + BusyShare(kCore7Before, kCore7After)},
        {"a core absent from the samples counts as busy", after, {5, 7}, 1.0 + BusyShare(kCore7Before, kCore7After)},
        {"a core whose ticks did not advance counts as busy", stalled, {6, 7},
         1.0 + BusyShare(kCore7Before, kCore7After)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BusyCores(before, c.second, c.cores), c.expected, 1e-12) << c.name;
    // Checks the helper itself: were it to count guest ticks twice, the expected values above
    // would be wrong as well.
    EXPECT_LT(BusyShare(kCore7Before, kCore7After), 0.1) << "the guest ticks must not count twice";
}

TEST(FigureHeader, RecordingIsRefusedFromOneBusyCoreUnlessForced)
{
    struct Case
    {
        double busy;
        bool force;
        RecordVerdict expected;
    };
    // The limit belongs to the refused side: 0.99 is recorded and 1.0 is not. Force changes the
    // verdict only from the limit up, so a forced run at 0.5 is still a plain Record.
    const Case cases[] = {
        {0.0, false, RecordVerdict::Record},    {0.99, false, RecordVerdict::Record},
        {1.0, false, RecordVerdict::Refused},   {2.7, false, RecordVerdict::Refused},
        {0.5, true, RecordVerdict::Record},     {1.0, true, RecordVerdict::Forced},
        {2.7, true, RecordVerdict::Forced},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeRecording(c.busy, c.force), c.expected) << c.busy << (c.force ? " forced" : "");
}

TEST(FigureHeader, CoreListsReadAsTasksetWritesThem)
{
    struct Case
    {
        std::vector<int> cores;
        const char* expected;
    };
    // Two neighbours stay a pair, "6,7", while three or more become a range, "0-2". The last case
    // mixes ranges with a single core.
    const Case cases[] = {
        {{}, ""}, {{3}, "3"}, {{6, 7}, "6,7"}, {{0, 1, 2, 3, 4, 5, 6, 7}, "0-7"}, {{0, 1, 2, 5, 7, 8, 9}, "0-2,5,7-9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoreListText(c.cores), c.expected);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text closed by a newline becomes a line. "a\nb\n" gives two lines and leaves start at
    // 4, the size; "a\nb" leaves it at 2 of 3 and fails the check below.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(start, text.size()) << "the header must end with a newline";
    return lines;
}

TEST(FigureHeader, HeaderNamesMachineLoadAndCommitAndAForcedRecording)
{
    MachineFacts machine;
    machine.processor = "Test Processor 9000";
    machine.cores = 8;
    machine.memoryGiB = 23.5;
    machine.memorySpeed = "memory latency: 200 ns (dependent loads over 64 MB); reads in order: 10.0 GB/s";
    LoadSeen load;
    load.cores = {6, 7};
    // Has a third decimal to show the rounding: the header must print 0.03.
    load.busyCores = 0.034;
    load.sampleSeconds = 1.0;
    load.loadAverage = "0.50 0.40 0.30";

    const std::vector<std::string> quiet = Lines(FigureHeader(machine, load, RecordVerdict::Record, "abc1234"));
    ASSERT_EQ(quiet.size(), 3u);
    EXPECT_EQ(quiet[0], "# machine: processor: Test Processor 9000; cores: 8 (this run on 6,7); memory: 23.5 GiB; " +
                            machine.memorySpeed);
    EXPECT_EQ(quiet[1], "# load: 0.03 busy of the 2 cores used, sampled over 1.0 s; load average: 0.50 0.40 0.30");
    EXPECT_EQ(quiet[2], "# commit: abc1234");

    // The verdict is passed in separately, so it has to be changed along with the load to get the
    // note about --force.
    load.busyCores = 1.5;
    const std::vector<std::string> forced =
        Lines(FigureHeader(machine, load, RecordVerdict::Forced, "abc1234 with uncommitted changes"));
    ASSERT_EQ(forced.size(), 3u);
    EXPECT_EQ(forced[1], "# load: 1.50 busy of the 2 cores used, sampled over 1.0 s; load average: 0.50 0.40 0.30; "
                         "recorded with --force at or above the limit of 1 busy core");
    EXPECT_EQ(forced[2], "# commit: abc1234 with uncommitted changes");
}

TEST(FigureHeader, MeasuredLoadCoversThisProcessesCores)
{
    // Reads the real counters over 50 ms, so the values differ from run to run. What holds on each
    // run is that a core adds between 0 and 1, with 1e-9 left for rounding.
    const LoadSeen seen = MeasureLoad(std::chrono::milliseconds(50));
    ASSERT_FALSE(seen.cores.empty());
    EXPECT_EQ(seen.cores, CoresOfThisProcess());
    EXPECT_GE(seen.busyCores, 0.0);
    EXPECT_LE(seen.busyCores, static_cast<double>(seen.cores.size()) + 1e-9);
    // Two spaces mean three numbers: the averages over 1, 5 and 15 minutes.
    EXPECT_EQ(std::count(seen.loadAverage.begin(), seen.loadAverage.end(), ' '), 2) << seen.loadAverage;
}

// A small git checkout in a scratch folder, with a source file, a build file and figure
// files under Benchmarks.
class FigureCheckout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "figure-checkout-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and
        // pattern holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        Write("Runtime/Thing.cpp", "int thing;\n");
        Write("Benchmarks/Runtime/CMakeLists.txt", "engine_benchmark(NAME ThingBenchmark)\n");
        Write("Benchmarks/Runtime/ThingBenchmark.csv", "figure,value\n");
        Write("Benchmarks/Runtime/ThingVsGodot.txt", "figures\n");
        // The name and address are given on the command line because git refuses to commit without
        // an identity, and the machine running the test may have none set.
        ASSERT_TRUE(Git("init -q") && Git("add -A") &&
                    Git("-c user.name=test -c user.email=test@example.com commit -q -m start"));
    }

    void TearDown() override { std::filesystem::remove_all(m_Root); }

    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories((m_Root / path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // git command looks at it. An existing file is replaced.
        std::ofstream(m_Root / path) << text;
    }

    bool Git(const std::string& arguments)
    {
        // True only when git exits with 0. The root is put in single quotes for the shell, so its
        // path must not contain one.
        return std::system(("git -C '" + m_Root.string() + "' " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string Head()
    {
        std::string hash;
        FILE* pipe = popen(("git -C '" + m_Root.string() + "' rev-parse --short HEAD").c_str(), "r");
        char text[64] = {};
        if (pipe != nullptr && std::fgets(text, sizeof text, pipe) != nullptr)
            hash = text;
        if (pipe != nullptr)
            pclose(pipe);
        // Cuts the newline git prints. The result is empty when the command gave no output, which
        // is why the tests check it before comparing.
        return hash.substr(0, hash.find('\n'));
    }

    std::filesystem::path m_Root;
};

TEST_F(FigureCheckout, FigureFilesAloneLeaveTheCheckoutClean)
{
    const std::string head = Head();
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(CommitOfCheckout(m_Root.string()), head);
    // A recording run rewrites figure files as it goes; they do not make its commit dirty.
    Write("Benchmarks/Runtime/ThingBenchmark.csv", "figure,value\nthing,1\n");
    Write("Benchmarks/Runtime/ThingVsGodot.txt", "other figures\n");
    std::vector<std::string> changes;
    // Asked from a folder inside the checkout, so the functions have to find the repository above
    // the path they are given.
    ASSERT_TRUE(ChangesOfCheckout((m_Root / "Benchmarks/Runtime").string(), changes));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(CommitOfCheckout((m_Root / "Benchmarks/Runtime").string()), head);
}

TEST_F(FigureCheckout, OtherChangesMakeTheCheckoutDirty)
{
    const std::string head = Head();
    struct Case
    {
        const char* path;
        const char* text;
    };
    // Each change alone: a changed source, a changed build file beside the figures, a new file.
    const Case cases[] = {
        {"Runtime/Thing.cpp", "int thing = 1;\n"},
        {"Benchmarks/Runtime/CMakeLists.txt", "\n"},
        {"Runtime/New.cpp", "int other;\n"},
    };
    for (const Case& c : cases)
    {
        Write(c.path, c.text);
        std::vector<std::string> changes;
        ASSERT_TRUE(ChangesOfCheckout(m_Root.string(), changes));
        // Exactly one change shows that the case before was fully undone and that the untouched
        // files are not reported.
        ASSERT_EQ(changes.size(), 1u) << c.path;
        EXPECT_NE(changes[0].find(c.path), std::string::npos) << changes[0];
        EXPECT_EQ(CommitOfCheckout(m_Root.string()), head + " with uncommitted changes") << c.path;
        // Checkout restores the tracked files but leaves new ones alone, so clean has to remove
        // Runtime/New.cpp.
        ASSERT_TRUE(Git("checkout -q -- .") && Git("clean -q -f"));
    }
}

TEST(FigureHeader, AFolderOutsideGitIsNoCheckout)
{
    // The temporary folder must not itself lie inside a git checkout, as git searches the parent
    // folders too.
    std::string pattern = (std::filesystem::temp_directory_path() / "figure-plain-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::vector<std::string> changes;
    EXPECT_FALSE(ChangesOfCheckout(pattern, changes));
    // The commit text says so in words rather than being empty, while ChangesOfCheckout reports
    // the same case by returning false.
    EXPECT_EQ(CommitOfCheckout(pattern), "not a git checkout");
    std::filesystem::remove_all(pattern);
}
} // namespace
