/*
 * Runs a registered time manager against a clock moved by hand and checks frame time, fixed-step
 * catch-up, scale limits, pausing, capture rate, level restarts and stored fields. SetUp installs
 * the clock and restarts level time; from there Frame moves the clock, calls Update and drains
 * AdvanceFixedStep, in that order. The clock is one variable at namespace scope, so it outlives
 * each fixture and has to be reset. A derived fixture writes a manager to a serialized file, reads
 * it back and awakes it, to hold loaded values to the setters' limits.
 */
#include "Runtime/Input/TimeManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The real clock the tests drive by hand, in seconds.
double gRealClock = 0.0;

// A free function, so that its address can be given to SetRealtimeClock; the time it returns has
// to sit outside the fixture for that reason.
double TestClock()
{
    return gRealClock;
}

const char* const kOutOfRange = "Time.timeScale is out of range. Needs to be between 0.01 and 100.";

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static initializer runs once per process, so later fixtures do not register the
        // classes again.
        static const bool registered = [] {
            RegisterAllClasses();
            return true;
        }();
        (void)registered;
        // A start value other than zero shows that times count from the restart and not from the
        // clock's own zero.
        gRealClock = 100.0;
        m_Time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        ASSERT_NE(m_Time, nullptr);
        // The clock goes in before the restart, because the restart takes the current clock
        // reading as the new zero of real time.
        m_Time->SetRealtimeClock(&TestClock);
        m_Time->RestartLevelTime();
    }

    // AccessorFindsTheManagerInItsSlot leaves m_Time null after destroying the manager, so null
    // reaches this call too.
    void TearDown() override { DestroySingleObject(m_Time); }

    // Advances the real clock, then runs one frame; returns the fixed-step times it ran.
    std::vector<double> Frame(double realSeconds)
    {
        gRealClock += realSeconds;
        // Update has to come first, since it sets the frame time that the fixed steps then catch
        // up with. During a step GetCurTime gives the fixed time; the call that returns false
        // makes the frame time current again, so a caller reads frame time once the loop has
        // drained.
        m_Time->Update();
        std::vector<double> steps;
        // Bounded: a test never waits on a runaway loop.
        while (steps.size() < 100000 && m_Time->AdvanceFixedStep())
            steps.push_back(m_Time->GetCurTime());
        return steps;
    }

    // The restart frame and the resume-step frame, after which frames follow the clock.
    void RunStartFrames()
    {
        // At scale 1 the first frame leaves time at 0 and the second moves it to 0.02 s, though
        // the clock stands still.
        Frame(0.0);
        Frame(0.0);
    }

    TimeManager* m_Time = nullptr;
};

// Five real seconds pass before the first Update, yet the frame time stays 0. The first
// AdvanceFixedStep still yields a step at time 0; the second finds nothing left to run and
// switches back from fixed time to frame time.
TEST_F(TimeManagerTest, FirstFrameStandsStillAndStillRunsOneFixedStepAtZero)
{
    gRealClock += 5.0;
    m_Time->Update();
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);
    EXPECT_EQ(m_Time->GetRenderFrameCount(), 1);

    ASSERT_TRUE(m_Time->AdvanceFixedStep());
    EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_FALSE(m_Time->AdvanceFixedStep());
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
}

// The resume step is 0.02 s times the scale of 2, so 0.04 s, and the seven real seconds are
// ignored. The step at 0 ran in the first frame, which leaves those at 0.02 and 0.04.
TEST_F(TimeManagerTest, SecondFrameTakesTheScaledResumeStepAndFixedStepsCatchUp)
{
    m_Time->SetTimeScale(2.0f);
    Frame(0.0);
    const std::vector<double> steps = Frame(7.0);
    EXPECT_NEAR(m_Time->GetCurTime(), 0.04, 1e-7);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NEAR(steps[0], 0.02, 1e-7);
    EXPECT_NEAR(steps[1], 0.04, 1e-7);
}

TEST_F(TimeManagerTest, FrameAdvanceFollowsTheRealClockWithinItsLimits)
{
    struct Case
    {
        float timeScale;
        double realSeconds;
        // Real time is capped at a third of a second before scaling, so a 2 s stall at scale 0.5
        // gives about 0.1667 s. The floor of 0.00001 s is applied without the scale, so it holds
        // even at scale 0 when the clock has barely moved.
        double expectedAdvance;
    };
    const Case cases[] = {
        // Unscaled: frame time is the real clock.
        {1.0f, 0.05, 0.05},
        {2.0f, 0.05, 0.1},
        // A stall advances by a third of a second, scaled.
        {1.0f, 2.0, 1.0f / 3.0f},
        {0.5f, 2.0, 0.5f * (1.0f / 3.0f)},
        // Two frames within the same microsecond: the floor, unscaled.
        {1.0f, 0.0, 0.00001},
        {3.0f, 0.000001, 0.00001},
        {0.0f, 0.0, 0.00001},
        // Stopped time.
        {0.0f, 0.05, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " real " << c.realSeconds);
        // Each case starts from time 0 again, which also brings back the two start frames that
        // must be run off before measuring.
        m_Time->RestartLevelTime();
        m_Time->SetTimeScale(c.timeScale);
        RunStartFrames();
        Frame(0.1);
        const double before = m_Time->GetCurTime();
        Frame(c.realSeconds);
        EXPECT_NEAR(m_Time->GetCurTime() - before, c.expectedAdvance, 1e-6);
        // The holder's lastTime is the time of the frame before, not of the current one.
        EXPECT_NEAR(m_Time->GetFrameTimeHolder().lastTime, before, 1e-12);
    }
}

// Ten frames of 0.0123 s must add up to 0.123 s within 1e-9, while a single delta is only held to
// 1e-6. Rounding in the deltas must therefore not pile up in the frame time.
TEST_F(TimeManagerTest, UnscaledFramesKeepTheClockOffsetSoRealTimeIsNeverLost)
{
    RunStartFrames();
    const double start = m_Time->GetCurTime();
    double real = 0.0;
    for (int i = 0; i < 10; ++i)
    {
        Frame(0.0123);
        real += 0.0123;
    }
    EXPECT_NEAR(m_Time->GetCurTime() - start, real, 1e-9);
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.0123f, 1e-6);
    EXPECT_NEAR(m_Time->GetInvDeltaTime(), 1.0f / 0.0123f, 1e-2);
}

// The resume step's delta of 0.04 s is taken over whole. The next frame's delta is 0.05 s at scale
// 2, so 0.1 s, and the blend gives 0.2 * 0.1 + 0.8 * 0.04 = 0.052 s.
TEST_F(TimeManagerTest, SmoothedDeltaStartsAtTheFirstDeltaThenBlends)
{
    m_Time->SetTimeScale(2.0f);
    Frame(0.0);
    Frame(0.0);
    EXPECT_FLOAT_EQ(m_Time->GetSmoothDeltaTime(), 0.04f);
    Frame(0.05);
    EXPECT_NEAR(m_Time->GetSmoothDeltaTime(), 0.2f * 0.1f + 0.8f * 0.04f, 1e-6);
}

// The single step is the one at time 0. The next would be due at 0.02 s, which a frame time held
// at 0 does not reach.
TEST_F(TimeManagerTest, StoppedTimeRunsNoFixedStepsAfterTheFirstFrame)
{
    m_Time->SetTimeScale(0.0f);
    EXPECT_EQ(Frame(0.0).size(), 1u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(Frame(0.05).empty());
        EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    }
}

// After the start frames both times stand near 0.02 s. The frame moves to 0.12 s, so the steps
// fall at 0.04, 0.06, 0.08, 0.10 and 0.12.
TEST_F(TimeManagerTest, FixedStepsMakeFixedTimeCurrentAndStopAtFrameTime)
{
    RunStartFrames();
    const double fixedBefore = m_Time->GetFixedTime();
    gRealClock += 0.1;
    m_Time->Update();
    // Read before stepping, because GetCurTime gives the fixed time while steps run.
    const double frameTime = m_Time->GetCurTime();
    int steps = 0;
    while (steps < 100 && m_Time->AdvanceFixedStep())
    {
        ++steps;
        EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
        EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime());
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
        EXPECT_LE(m_Time->GetFixedTime(), frameTime);
    }
    EXPECT_EQ(steps, 5);
    EXPECT_NEAR(m_Time->GetFixedTime() - fixedBefore, 0.1, 1e-6);
    EXPECT_EQ(m_Time->GetCurTime(), frameTime);
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
}

// A rate of 25 gives 1/25 = 0.04 s per frame whatever the clock does, and from the very first
// frame: neither the standing start nor the resume step applies. A restart sets the rate back to
// 0.
TEST_F(TimeManagerTest, CaptureFramerateAdvancesAConstantStepEveryFrame)
{
    m_Time->SetCaptureFramerate(25);
    for (int i = 1; i <= 4; ++i)
    {
        Frame(i * 0.7);
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.04f);
        EXPECT_NEAR(m_Time->GetCurTime(), 0.04 * i, 1e-6);
    }
    m_Time->RestartLevelTime();
    EXPECT_EQ(m_Time->GetCaptureFramerate(), 0);
}

TEST_F(TimeManagerTest, PauseAndResumeEachMakeTheNextFrameAResumeStep)
{
    RunStartFrames();
    // Update still moves time while paused: the 0.01 s frame below counts in both rounds. SetPause
    // only makes the frame after it a resume step.
    for (bool paused : {true, false})
    {
        const double before = m_Time->GetCurTime();
        m_Time->SetPause(paused);
        Frame(30.0);
        EXPECT_NEAR(m_Time->GetCurTime() - before, 0.02, 1e-9);
        // The long real pause is not made up later either.
        const double after = m_Time->GetCurTime();
        Frame(0.01);
        EXPECT_NEAR(m_Time->GetCurTime() - after, 0.01, 1e-9);
    }
}

TEST_F(TimeManagerTest, LevelLoadTimeAndRealTimeSinceStartup)
{
    RunStartFrames();
    Frame(0.25);
    m_Time->ResetLevelLoadTime();
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.0, 1e-12);
    Frame(0.125);
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.125, 1e-9);
    // No Update follows this move, so the extra 3 s show that real time is read from the clock at
    // the call. The 0.02 s resume step is not in the sum either, as the clock did not move for it.
    gRealClock += 3.0;
    EXPECT_NEAR(m_Time->RealtimeSinceStartup(), 0.375 + 3.0, 1e-9);

    m_Time->RestartLevelTime();
    EXPECT_EQ(m_Time->GetFrameCount(), 0);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    EXPECT_EQ(m_Time->RealtimeSinceStartup(), 0.0);
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(m_Time->GetInvDeltaTime(), 50.0f);
}

// The setter holds the step between 0.0001 and 10 s and changes only the running value, not the
// one that is stored.
TEST_F(TimeManagerTest, FixedDeltaTimeIsClampedAndLeavesTheStoredDefault)
{
    const float cases[][2] = {{0.0f, 0.0001f}, {-1.0f, 0.0001f}, {20.0f, 10.0f}, {0.05f, 0.05f}};
    for (const auto& [given, expected] : cases)
    {
        m_Time->SetFixedDeltaTime(given);
        EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), expected) << given;
    }
    EXPECT_FLOAT_EQ(m_Time->GetStoredFixedTimestep(), 0.02f);

    m_Time->SetFixedDeltaTime(0.05f);
    RunStartFrames();
    // Frame time goes from 0.02 to 0.12 s, and with a step of 0.05 s only 0.05 and 0.10 fall due.
    EXPECT_EQ(Frame(0.1).size(), 2u);
}

// Zero, negative and very small scales are taken without a report. The upper limit is exclusive,
// so 100 itself is refused, as are NaN and both infinities.
TEST_F(TimeManagerTest, TimeScaleOutOfRangeIsRefusedWithTheReport)
{
    struct Case
    {
        float scale;
        bool accepted;
    };
    const Case cases[] = {
        {99.9f, true},
        {0.005f, true},
        {0.0f, true},
        {-2.0f, true},
        {100.0f, false},
        {1000.0f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases)
    {
        // A known scale that no case uses, so a refused value shows by 0.5 staying in place. It is
        // set before capturing starts, to keep its output out of the text.
        m_Time->SetTimeScale(0.5f);
        CapturedOutput captured;
        m_Time->SetTimeScale(c.scale);
        const std::string text = captured.Text();
        if (c.accepted)
        {
            EXPECT_EQ(m_Time->GetTimeScale(), c.scale);
            EXPECT_EQ(text, "");
        }
        else
        {
            EXPECT_EQ(m_Time->GetTimeScale(), 0.5f) << c.scale;
            EXPECT_NE(text.find(kOutOfRange), std::string::npos) << text;
            EXPECT_NE(text.find("..\\..\\Runtime\\Input\\TimeManager Line: 284"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(m_Time->GetStoredTimeScale(), 1.0f);
}

TEST_F(TimeManagerTest, NameAndStoredFieldsFollowTheClass)
{
    EXPECT_STREQ(m_Time->GetName(), "TimeManager");
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, m_Time, static_cast<std::int64_t>(sizeof(TimeManager)));
    m_Time->VirtualTransfer(builder);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "TimeManager");
    // Asserted, not just expected, because the loop below indexes names by position and would run
    // past its end with more children.
    ASSERT_EQ(tree.children.size(), 2u);
    const char* const names[] = {"Fixed Timestep", "m_TimeScale"};
    int index = 0;
    for (const TypeTree& field : tree.children)
    {
        EXPECT_EQ(field.m_Name, names[index++]);
        EXPECT_EQ(field.typeName, "float");
        EXPECT_EQ(field.byteCount, 4);
        EXPECT_EQ(field.fieldFlags & 0x800u, 0x800u);
    }
}

// Writes one time manager with the given stored values, reads it back as the loader does
// and awakes it.
class TimeManagerDataTest : public TimeManagerTest
{
protected:
    // The base fixture still has its own manager to destroy, which this override would otherwise
    // skip.
    void TearDown() override
    {
        TimeManagerTest::TearDown();
        std::filesystem::remove_all(m_Folder);
    }

    // The caller owns the returned manager and has to destroy it; null means that the read failed.
    TimeManager* Load(const nlohmann::ordered_json& values, bool bigEndian, std::string& log)
    {
        nlohmann::ordered_json description = {
            {"bigEndian", bigEndian},
            {"objects", {{{"pathID", 1}, {"class", "TimeManager"}, {"values", values}}}}};
        Bytes bytes;
        std::string error;
        EXPECT_TRUE(WriteSerializedFileFromJson(description, bytes, error)) << error;
        const std::string path = (m_Folder / "mainData").string();
        EXPECT_TRUE(WriteBytesToFile(bytes, path));

        SerializedFile file;
        EXPECT_TRUE(file.InitializeRead(path, 4096, 2, true, 0));
        Object* object = nullptr;
        file.ReadObject(1, 0, ObjectCreationMode::Registered, object);
        EXPECT_NE(object, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // above and the caller checks for null.
        if (object == nullptr)
            return nullptr;
        TimeManager* loaded = static_cast<TimeManager*>(object);
        loaded->SetRealtimeClock(&TestClock);
        // Capturing starts after the read, so the log holds only what awaking and restarting
        // write.
        CapturedOutput captured;
        loaded->AwakeAfterLoad(AwakeMode::FromFile);
        loaded->RestartLevelTime();
        log = captured.Text();
        return loaded;
    }

    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    std::filesystem::path m_Folder = [] {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("time-manager-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }();
};

TEST_F(TimeManagerDataTest, StoredValuesAreHeldToTheSettersRules)
{
    struct Case
    {
        // Held as JSON values because JSON has no number for NaN or infinity; those cases are
        // written as strings.
        nlohmann::ordered_json timeScale;
        nlohmann::ordered_json fixedTimestep;
        float expectedScale;
        float expectedFixedDelta;
        bool reported;
    };
    const Case cases[] = {
        {0.5, 0.01, 0.5f, 0.01f, false},
        {99.5, 0.04, 99.5f, 0.04f, false},
        {0.0, 20.0, 0.0f, 10.0f, false},
        {-1.0, 0.0, -1.0f, 0.0001f, false},
        {100.0, 0.02, 1.0f, 0.02f, true},
        {1e30, 0.02, 1.0f, 0.02f, true},
        {"NaN", "NaN", 1.0f, 0.02f, true},
        {"Infinity", "Infinity", 1.0f, 0.02f, true},
        {"-Infinity", "-Infinity", 1.0f, 0.02f, true},
    };
    for (bool bigEndian : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " step " << c.fixedTimestep << " big-endian "
                                            << bigEndian);
            std::string log;
            TimeManager* loaded =
                Load({{"Fixed Timestep", c.fixedTimestep}, {"m_TimeScale", c.timeScale}}, bigEndian, log);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->GetTimeScale(), c.expectedScale);
            // Loading corrects the stored value as well, unlike the setters, which leave it alone.
            EXPECT_EQ(loaded->GetStoredTimeScale(), c.expectedScale);
            EXPECT_FLOAT_EQ(loaded->GetFixedDeltaTime(), c.expectedFixedDelta);
            EXPECT_FLOAT_EQ(loaded->GetStoredFixedTimestep(), c.expectedFixedDelta);
            EXPECT_EQ(log.find(kOutOfRange) != std::string::npos, c.reported) << log;
            DestroySingleObject(loaded);
        }
    }
}

TEST_F(TimeManagerDataTest, HugeStoredTimeScaleDoesNotFloodTheFirstFrames)
{
    std::string log;
    TimeManager* loaded = Load({{"Fixed Timestep", 0.0001}, {"m_TimeScale", 3e38}}, false, log);
    ASSERT_NE(loaded, nullptr);
    // Frame works on m_Time, so the loaded manager takes its place for the two frames. The second
    // swap gives the fixture its own manager back for TearDown.
    std::swap(m_Time, loaded);
    EXPECT_EQ(Frame(0.0).size(), 1u);
    // The resume step of 0.02 s at the default scale: 200 steps of 0.0001 s.
    EXPECT_LE(Frame(0.01).size(), 201u);
    EXPECT_TRUE(std::isfinite(m_Time->GetCurTime()));
    std::swap(m_Time, loaded);
    DestroySingleObject(loaded);
}

// Creating a manager does not fill the slot, but destroying it empties the slot, so the accessor
// does not return a dangling pointer.
TEST_F(TimeManagerTest, AccessorFindsTheManagerInItsSlot)
{
    EXPECT_EQ(GetTimeManager(), nullptr);
    SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    EXPECT_EQ(GetTimeManager(), m_Time);
    DestroySingleObject(m_Time);
    // Keeps TearDown from destroying the same manager twice.
    m_Time = nullptr;
    EXPECT_EQ(GetTimeManager(), nullptr);
}
} // namespace
