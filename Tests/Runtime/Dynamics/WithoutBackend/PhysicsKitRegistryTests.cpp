/*
 * Starts the physics manager once with no kit registered and once with a kit that refuses, then
 * checks the log and that the physics globals stay null. RecordLog gathers the log in one static
 * list that both tests read, so SetUp empties it before installing the callback.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct LoggedReport
{
    std::string message;
    int mode = 0;
};

std::vector<LoggedReport>& Logged()
{
    static std::vector<LoggedReport> reports;
    return reports;
}

void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int mode, Object*)
{
    Logged().push_back({message, mode});
}

// A kit whose SDK refuses to start after reporting through the output stream it was given.
struct RefusingKit
{
    // The fixture does not reset these counters, so the expected count of 1 relies on a single
    // start with this kit in the process.
    static inline int sdkCalls = 0;
    static inline int cookingCalls = 0;

    static std::unique_ptr<PhysicsSDK> CreateSDK(PhysicsOutputStream& output)
    {
        ++sdkCalls;
        // Must not reach the log: the test counts two entries, "no device" and the final fatal
        // text.
        output.ReportError(206, "dropped", "", 0);
        output.ReportError(5, "no device", "kit.cpp", 12);
        return nullptr;
    }
    static std::unique_ptr<PhysicsMeshKit> CreateMeshKit(PhysicsOutputStream&)
    {
        ++cookingCalls;
        return nullptr;
    }
};

class PhysicsKitRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModelForTests();
        Logged().clear();
        SetLogPreprocessCallback(&RecordLog);
    }
    void TearDown() override
    {
        // Cleanup runs while the recorder and the creators are still in place. Registering empty
        // creators afterwards keeps RefusingKit out of the next test.
        PhysicsManager::CleanupClass();
        SetLogPreprocessCallback(nullptr);
        RegisterPhysicsKitCreators(PhysicsKitCreators());
    }
};

// This program links no backend: with nothing registered the manager's start logs the
// fatal text and leaves physics off.
TEST_F(PhysicsKitRegistryTest, WithoutARegisteredKitTheStartLogsAndLeavesPhysicsOff)
{
    PhysicsManager::InitializeClass();
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    EXPECT_EQ(GetPhysicsMeshKit(), nullptr);
    // An ASSERT, because the lines below index the list and must not run when it is empty.
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].message, "Couldn't load physics");
    EXPECT_EQ(Logged()[0].mode, kLogModeFatal);
}

TEST_F(PhysicsKitRegistryTest, ARefusingKitReportsThroughTheManagersLogAndCooksNothing)
{
    PhysicsKitCreators creators;
    creators.createSDK = &RefusingKit::CreateSDK;
    creators.createMeshKit = &RefusingKit::CreateMeshKit;
    RegisterPhysicsKitCreators(creators);
    PhysicsManager::InitializeClass();

    EXPECT_EQ(RefusingKit::sdkCalls, 1);
    // Cooking starts only beside a running SDK.
    EXPECT_EQ(RefusingKit::cookingCalls, 0);
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    ASSERT_EQ(Logged().size(), 2u);
    EXPECT_EQ(Logged()[0].message, "no device");
    EXPECT_EQ(Logged()[0].mode, kLogModeError);
    EXPECT_EQ(Logged()[1].message, "Couldn't load physics");
}

} // namespace
