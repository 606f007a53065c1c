// The checked copies of float key arrays: every lane width the processor offers copies each
// key exactly and finds any pair of neighbouring times out of order, wherever it falls
// relative to the steps of eight keys.

#include "Runtime/Animation/FloatKeyLanes.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
typedef bool (*CheckedCopy)(float* destination, const float* source, std::size_t count);

struct Width
{
    const char* name;
    CheckedCopy copy;
};

std::vector<Width> Widths()
{
    std::vector<Width> widths = {{"four lanes", CopyFloatKeysCheckingTimeOrderFourWide}};
#if defined(__x86_64__)
    if (ProcessorHasAVX2())
        widths.push_back({"eight lanes", CopyFloatKeysCheckingTimeOrderEightWide});
#endif
    return widths;
}

struct Case
{
    std::string name;
    std::vector<float> times;
    bool ascending;
};

std::vector<Case> Cases()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Case> cases = {{"no keys", {}, true}};
    for (const int count : {1, 2, 7, 8, 9, 15, 16, 17, 25, 33})
    {
        std::vector<float> ascending;
        for (int i = 0; i < count; ++i)
            ascending.push_back(0.5f * static_cast<float>(i) - 3.0f);
        const std::string size = std::to_string(count) + " keys";
        cases.push_back({size + " ascending", ascending, true});
        cases.push_back({size + " at one time", std::vector<float>(ascending.size(), 1.0f), true});
        for (int at = 0; at < count; ++at)
        {
            const std::string where = size + ", key " + std::to_string(at);
            if (at + 1 < count)
            {
                std::vector<float> swapped = ascending;
                std::swap(swapped[static_cast<std::size_t>(at)], swapped[static_cast<std::size_t>(at) + 1]);
                cases.push_back({where + " after its successor", swapped, false});
            }
            // A lone key has no neighbour to fail against; the caller checks the ends.
            if (count == 1)
                continue;
            std::vector<float> withNan = ascending;
            withNan[static_cast<std::size_t>(at)] = nan;
            cases.push_back({where + " NaN", withNan, false});
        }
    }
    return cases;
}

TEST(FloatKeyLanes, CopyEveryKeyAndFindEveryPairOutOfOrder)
{
    constexpr float kGuard = -7.25f;
    for (const Width& width : Widths())
    {
        SCOPED_TRACE(width.name);
        for (const Case& c : Cases())
        {
            SCOPED_TRACE(c.name);
            const std::size_t count = c.times.size();
            std::vector<float> source;
            for (std::size_t i = 0; i < count; ++i)
                source.insert(source.end(), {c.times[i], static_cast<float>(i), 0.25f * static_cast<float>(i), -1.0f});
            // One key's worth of guard values after the destination's keys must stay.
            std::vector<float> destination(source.size() + 4, kGuard);
            EXPECT_EQ(width.copy(destination.data(), source.data(), count), c.ascending);
            EXPECT_EQ(std::memcmp(destination.data(), source.data(), source.size() * sizeof(float)), 0);
            EXPECT_EQ(destination.back(), kGuard);
        }
    }
}
} // namespace
