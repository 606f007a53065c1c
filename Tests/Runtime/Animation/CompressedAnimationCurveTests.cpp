// The rotation-curve codec: key times in truncated hundredths stored as differences,
// packed rotations, four or eight slope floats per key, and records whose counts disagree
// refused.

#include "Runtime/Animation/AnimationClipRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// These tests compress a quaternion curve, check the packed item counts and times, then decompress
// it and compare within the precision the packing keeps. CurveAt supplies the input: each key has
// the same unit rotation and equal in and out slopes, so only the times vary unless a test edits a
// key. TimeItems reads the packed times as raw integers, which shows the stored differences before
// decompression adds them up again. The last test damages copies of a good record and expects the
// output curve to keep its key.
QuaternionCurve CurveAt(const std::vector<float>& times)
{
    QuaternionCurve record;
    record.path = "Spine/Arm";
    for (float time : times)
        record.curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf{0, 0.6f, 0, 0.8f}, Quaternionf{0.5f, 0, 0, 0},
                                                     Quaternionf{0.5f, 0, 0, 0}));
    record.curve.SetPostInfinity(kInfinityRepeat);
    return record;
}

std::vector<std::uint32_t> TimeItems(const CompressedAnimationCurve& compressed)
{
    // The buffer is sized from the record's own item count, since unpacking writes that many
    // integers through the bare pointer.
    std::vector<std::uint32_t> items(compressed.m_Times.m_NumItems);
    EXPECT_TRUE(compressed.m_Times.UnpackUInt32(items.data()));
    return items;
}
} // namespace

TEST(CompressedAnimationCurve, TimesAreTruncatedHundredthsStoredAsDifferences)
{
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(CurveAt({0.0f, 0.29f, 1.0f}));
    // As a float, 0.29 lies slightly below 29 hundredths, so truncation gives 28. The differences
    // are then 0, 28 - 0 and 100 - 28 = 72. They are taken between truncated times, so the error
    // does not build up: the last key returns to exactly 1.0 while the middle one becomes 0.28.
    EXPECT_EQ(TimeItems(compressed), (std::vector<std::uint32_t>{0, 28, 72}));
    EXPECT_EQ(compressed.m_Path, "Spine/Arm");
    EXPECT_EQ(compressed.m_PostInfinity, kInfinityRepeat);
    // Three keys of four floats: in and out slopes are equal on each key, so one set serves both.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 12u);

    QuaternionCurve back;
    ASSERT_TRUE(compressed.DecompressQuaternionCurve(back));
    ASSERT_EQ(back.curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(back.curve.GetKey(1).time, 0.28f);
    EXPECT_FLOAT_EQ(back.curve.GetKey(2).time, 1.0f);
    EXPECT_NEAR(back.curve.GetKey(2).value.y, 0.6f, 0.003f);
    EXPECT_NEAR(back.curve.GetKey(0).inSlope.x, 0.5f, 0.02f);
    // Compared exactly, unlike the values above, because both slopes are restored from the same
    // stored floats.
    EXPECT_EQ(back.curve.GetKey(0).outSlope.x, back.curve.GetKey(0).inSlope.x);
    EXPECT_EQ(back.path, "Spine/Arm");
    EXPECT_EQ(back.curve.GetPostInfinity(), kInfinityRepeat);
}

TEST(CompressedAnimationCurve, ANegativeFirstKeyShiftsTheCurveToZero)
{
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(CurveAt({-0.5f, 0.5f}));
    // Time is stored relative to the first key: -0.5 becomes 0 and 0.5 becomes 100 hundredths. The
    // shift is not undone, so the second key comes back at 1.0.
    EXPECT_EQ(TimeItems(compressed), (std::vector<std::uint32_t>{0, 100}));
    QuaternionCurve back;
    ASSERT_TRUE(compressed.DecompressQuaternionCurve(back));
    EXPECT_FLOAT_EQ(back.curve.GetKey(1).time, 1.0f);
}

TEST(CompressedAnimationCurve, OneBrokenTangentStoresOutSlopesForAllKeys)
{
    QuaternionCurve record = CurveAt({0.0f, 1.0f});
    // Only key 1 gets differing slopes, yet both keys then store in and out: 2 * 4 * 2 = 16
    // floats. The keys are edited in place, so the curve's cache has to be invalidated afterwards.
    record.curve.GetKeysForEditing()[1].outSlope = Quaternionf{0, 0, -1, 0};
    record.curve.InvalidateCache();
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(record);
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 16u);
    QuaternionCurve back;
    ASSERT_TRUE(compressed.DecompressQuaternionCurve(back));
    EXPECT_NEAR(back.curve.GetKey(1).outSlope.z, -1.0f, 0.05f);
    EXPECT_NEAR(back.curve.GetKey(1).inSlope.x, 0.5f, 0.05f);
}

TEST(CompressedAnimationCurve, RecordsWhoseCountsDisagreeAreRefused)
{
    CompressedAnimationCurve good;
    good.CompressQuaternionCurve(CurveAt({0.0f, 0.5f, 1.0f}));
    struct Case
    {
        const char* name;
        void (*damage)(CompressedAnimationCurve&);
    };
    // Each row breaks one agreement with the three keys of the good record: two values instead of
    // three, too few bytes for the values, 15 slopes where 12 or 24 would fit, or times too wide
    // for the 32-bit integers they unpack into.
    const Case cases[] = {
        {"a value short", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 2; }},
        {"values without bytes", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.bytes.resize(5); }},
        {"five slopes per key", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 15; }},
        {"times wider than 32 bits", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 40; }},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve damaged = good;
        c.damage(damaged);
        // Starts with one key so that a refused record can be seen to leave the caller's curve
        // with its key.
        QuaternionCurve back = CurveAt({7.0f});
        EXPECT_FALSE(damaged.DecompressQuaternionCurve(back)) << c.name;
        EXPECT_EQ(back.curve.GetKeyCount(), 1) << c.name;
    }
}
