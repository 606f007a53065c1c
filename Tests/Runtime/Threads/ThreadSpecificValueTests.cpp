/*
 * A ThreadSpecificValue must keep a separate pointer for each thread, read as null on a thread
 * that has set nothing, and become invalid after Free. The second test takes slots until the
 * system refuses one, then checks the report, the refused object's behaviour and the return of the
 * slots.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"

#include "Tests/Runtime/Threads/ThreadTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(ThreadSpecificValue, EachThreadSeesItsOwnValue)
{
    ThreadSpecificValue value;
    ASSERT_TRUE(value.IsValid());
    int mainValue = 1;
    int otherValue = 2;
    value.Set(&mainValue);

    // Starts non-null, so the null expected below can only come from Get on the new thread.
    void* otherBefore = &mainValue;
    void* otherAfter = nullptr;
    std::thread other([&] {
        otherBefore = value.Get();
        value.Set(&otherValue);
        otherAfter = value.Get();
    });
    other.join();

    EXPECT_EQ(otherBefore, nullptr);
    EXPECT_EQ(otherAfter, &otherValue);
    EXPECT_EQ(value.Get(), &mainValue);

    value.Free();
    EXPECT_FALSE(value.IsValid());
    EXPECT_EQ(value.Get(), nullptr);
}

TEST(ThreadSpecificValue, ExhaustedSlotsAreReportedAndUnusable)
{
    std::vector<std::unique_ptr<ThreadSpecificValue>> values;
    CapturedOutput output;
    // The system's slots are few (1024 on Linux); stop at the first refusal.
    for (int i = 0; i < 4096; ++i)
    {
        values.push_back(std::make_unique<ThreadSpecificValue>());
        if (!values.back()->IsValid())
            break;
    }
    // The loop stops right after storing the refused object, so it is the last element.
    ThreadSpecificValue& refused = *values.back();
    ASSERT_FALSE(refused.IsValid());
    int data = 0;
    refused.Set(&data);
    EXPECT_EQ(refused.Get(), nullptr);
    EXPECT_EQ(output.Text(), ThreadsReport("m_TLSKey == TLS_OUT_OF_INDEXES", "ThreadSpecificValue", 10));

    // Freed slots can be had again.
    values.clear();
    ThreadSpecificValue again;
    EXPECT_TRUE(again.IsValid());
}
