/*
 * Checks a matrix stack of limited depth: what it reports when the last entry is popped or a push
 * finds it full, the order in which MultTop composes, and that a push leaves the entry below
 * untouched. Each test builds its own stack, and ReportRecorder collects the error messages so
 * they can be compared as text.
 */
#include "Runtime/GfxDevice/d3d/MatrixStack.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

namespace
{
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
} // namespace

TEST(MatrixStack, PopOfTheBaseEntryIsReportedAndKeepsTheIdentity)
{
    MatrixStack stack;
    stack.SetTop(Translation(1, 2, 3));
    // The translation set just before shows that Reset itself writes the identity.
    stack.Reset();
    EXPECT_EQ(stack.GetTop(), Identity());

    ReportRecorder reports;
    stack.Pop();
    ASSERT_EQ(reports.Messages(), std::vector<std::string>{"Matrix stack empty"});
    EXPECT_EQ(reports.Get()[0].mode, kLogModeError);
    EXPECT_NE(reports.Get()[0].file.find("MatrixStack"), std::string::npos);
    EXPECT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack.GetTop(), Identity());
}

TEST(MatrixStack, FifteenPushesFitAndTheSixteenthIsReported)
{
    MatrixStack stack;
    ReportRecorder reports;
    // A new stack already holds one entry, so 15 pushes make 16. Each entry gets its own x offset,
    // which lets the pop at the end show which entry is on top.
    for (int i = 0; i < 15; ++i)
    {
        stack.Push();
        stack.SetTop(Translation(static_cast<float>(i), 0, 0));
    }
    EXPECT_TRUE(reports.Messages().empty());
    EXPECT_EQ(stack.GetCount(), 16);

    stack.Push();
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{"Matrix stack full depth reached"});
    EXPECT_EQ(stack.GetCount(), 16);
    // The top stays the current matrix; the matching pop drops an entry nobody pushed.
    EXPECT_EQ(stack.GetTop(), Translation(14, 0, 0));
    stack.Pop();
    EXPECT_EQ(stack.GetTop(), Translation(13, 0, 0));
}

TEST(MatrixStack, MultTopAppliesTheArgumentFirst)
{
    MatrixStack stack;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    stack.SetTop(scale);
    stack.MultTop(Identity());
    EXPECT_EQ(stack.GetTop(), scale);

    // The origin moves to (1, 0, 0) and is then doubled to (2, 0, 0); the opposite order would
    // leave it at (1, 0, 0).
    stack.MultTop(Translation(1, 0, 0));
    // M · T: the point is translated, then scaled.
    const Vector3f moved = stack.GetTop().MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_EQ(moved, Vector3f(2, 0, 0));
}

TEST(MatrixStack, SetTopAfterAPushChangesOnlyTheNewTop)
{
    MatrixStack stack;
    stack.SetTop(Translation(1, 0, 0));
    stack.Push();
    EXPECT_EQ(stack.GetTop(), Translation(1, 0, 0));
    stack.SetTop(Translation(0, 5, 0));
    stack.Pop();
    EXPECT_EQ(stack.GetTop(), Translation(1, 0, 0));
}
