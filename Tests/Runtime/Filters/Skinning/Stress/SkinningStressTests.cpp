/*
 * Skins one mesh many times in parallel and compares the outputs with a single run made beforehand
 * on the test's own thread. Source, influences and matrices are shared and only read, while each
 * record writes to its own buffer and box. A new scheduler is built for each worker count from 1
 * to 7 and reused for four rounds of submitting and waiting.
 */
#include "Runtime/Filters/Skinning/SkinMeshJob.h"
#include "Runtime/Filters/Skinning/SkinMeshInfo.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Runtime/Filters/Skinning/SkinMeshFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using skin_test::SkinLayout;
using skin_test::SkinMeshFixture;

// Many records, each with its own destination and bounds but sharing the mesh's source,
// influences and matrices, skinned by the scheduler's workers and the waiting thread:
// every result equals the same record skinned alone.
TEST(SkinningStress, RecordsSkinnedOnTheSchedulerMatchSkinningAlone)
{
    const SkinMeshFixture mesh(61, 40);
    const SkinLayout layout = {true, false, true};
    const std::vector<std::uint8_t> source = mesh.Interleave(layout);
    const int kRecords = 48;
    std::vector<std::uint8_t> expected(source.size());
    AABB expectedBounds;
    SkinMeshJob(mesh.Record(layout, 4, source.data(), expected.data(), &expectedBounds));

    for (int workers = 1; workers <= 7; ++workers)
    {
        JobScheduler scheduler(workers, 2);
        for (int frame = 0; frame < 4; ++frame)
        {
            std::vector<std::vector<std::uint8_t>> outputs(kRecords, std::vector<std::uint8_t>(source.size()));
            std::vector<AABB> bounds(kRecords);
            std::vector<SkinMeshInfo> records;
            // The record list is complete before submission starts: jobs receive pointers to its
            // elements, and growing the vector could move them.
            for (int i = 0; i < kRecords; ++i)
                records.push_back(mesh.Record(layout, 4, source.data(), outputs[i].data(), &bounds[i]));
            const int group = scheduler.BeginGroup();
            ASSERT_GE(group, 0);
            for (SkinMeshInfo& record : records)
                ASSERT_TRUE(scheduler.SubmitJob(group, SkinMeshJobThunk, &record, nullptr));
            // Outputs and boxes may be read only after this wait, since workers write them until
            // the group is done.
            scheduler.WaitForGroup(group);
            for (int i = 0; i < kRecords; ++i)
            {
                ASSERT_EQ(expected, outputs[i]) << workers << " workers, record " << i;
                ASSERT_EQ(expectedBounds, bounds[i]) << workers << " workers, record " << i;
            }
        }
    }
}
