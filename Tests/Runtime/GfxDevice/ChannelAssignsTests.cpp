/*
 * Checks which source-to-target pairs a ChannelAssigns accepts, how its target and source masks
 * change under Bind, Unbind and MergeFrom, and how channel names map to sources. A refused pair
 * has two visible effects: the assigns stay as they were and one text goes to the error reporter.
 * The fixture installs CollectReport as that reporter, so the texts land in gReports, where the
 * tests compare them. The last test runs without the fixture to see where the text goes when no
 * reporter is set.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Shared by the fixture's tests and filled through CollectReport, so it must be emptied before a
// check that compares the whole list.
std::vector<std::string> gReports;

void CollectReport(const std::string& text)
{
    gReports.push_back(text);
}

class ChannelAssignsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gReports.clear();
        SetChannelBindingErrorReporter(CollectReport);
    }
    // Removing the reporter here lets the test that expects none pass whatever order the tests run
    // in.
    void TearDown() override { SetChannelBindingErrorReporter(nullptr); }
};
} // namespace

TEST_F(ChannelAssignsTest, ValidPairsFollowTheSourceKinds)
{
    struct Case
    {
        int source, target;
        const char* report; // null when the pair is valid
    };
    // The reported numbers fix the target values: kVertexCompTexCoord0 is 5, kVertexCompAttrib0 is
    // 13 and kVertexCompCount is 29. The bare 7 therefore falls between the first texture
    // coordinate and the first attribute, and a tangent may go there. Attributes take any real
    // source, while kShaderChannelNone and kShaderChannelCount are refused even for them.
    const Case cases[] = {
        {kShaderChannelVertex, kVertexCompVertex, nullptr},
        {kShaderChannelNormal, kVertexCompNormal, nullptr},
        {kShaderChannelColor, kVertexCompColor, nullptr},
        {kShaderChannelTexCoord0, kVertexCompTexCoord, nullptr},
        {kShaderChannelTexCoord1, kVertexCompTexCoord7, nullptr},
        {kShaderChannelTangent, 7, nullptr},
        {kShaderChannelTangent, kVertexCompAttrib0, nullptr},
        {kShaderChannelColor, kVertexCompAttrib15, nullptr},
        {kShaderChannelNormal, kVertexCompVertex, "Invalid channel binding (NORMAL to 1)"},
        {kShaderChannelTangent, kVertexCompColor, "Invalid channel binding (TANGENT to 2)"},
        {kShaderChannelVertex, kVertexCompTexCoord0, "Invalid channel binding (VERTEX to 5)"},
        {kShaderChannelTexCoord0, kVertexCompNormal, "Invalid channel binding (TEXCOORD to 3)"},
        {kShaderChannelNone, kVertexCompVertex, "Invalid channel binding (<none> to 1)"},
        {kShaderChannelNone, kVertexCompAttrib0, "Invalid channel binding (<none> to 13)"},
        {kShaderChannelCount, kVertexCompAttrib0, "Invalid channel binding (<none> to 13)"},
        {kShaderChannelVertex, kVertexCompNone, "Invalid channel binding (VERTEX to 0)"},
        {kShaderChannelColor, kVertexCompCount, "Invalid channel binding (COLOR to 29)"},
        {kShaderChannelColor, -1, "Invalid channel binding (COLOR to -1)"},
    };
    for (const Case& c : cases)
    {
        // SetUp runs once per test, not once per row, so each row has to drop the report of the
        // one before.
        gReports.clear();
        ChannelAssigns assigns;
        assigns.Bind(c.source, c.target);
        if (c.report == nullptr)
        {
            EXPECT_TRUE(gReports.empty()) << c.source << " to " << c.target;
            EXPECT_EQ(assigns.GetSourceForTarget(c.target), c.source);
            // Both masks hold one bit per index, so a single bind sets exactly one bit in each;
            // binding to kVertexCompAttrib0 gives 1u << 13.
            EXPECT_EQ(assigns.GetTargetMask(), 1u << c.target);
            EXPECT_EQ(assigns.GetSourceMask(), 1u << c.source);
        }
        else
        {
            // Comparing the whole vector also proves that the refusal was reported once and not
            // twice.
            EXPECT_EQ(gReports, std::vector<std::string>{c.report});
            EXPECT_TRUE(assigns.IsEmpty());
            EXPECT_EQ(assigns.GetSourceMask(), 0u);
            EXPECT_EQ(assigns, ChannelAssigns());
        }
    }
}

TEST_F(ChannelAssignsTest, UnbindKeepsTheSourceMaskAndMergeReplacesTargets)
{
    ChannelAssigns pass;
    pass.Bind(kShaderChannelVertex, kVertexCompVertex);
    pass.Bind(kShaderChannelTexCoord1, kVertexCompTexCoord);
    // Frees the target slot and its bit, but TEXCOORD1 stays in the source mask checked below,
    // which records what was bound and not what is still in use.
    pass.Unbind(kVertexCompTexCoord);
    pass.Unbind(kVertexCompCount); // outside the slots: ignored
    pass.Unbind(-1);
    EXPECT_EQ(pass.GetSourceForTarget(kVertexCompTexCoord), kShaderChannelNone);
    EXPECT_EQ(pass.GetTargetMask(), 1u << kVertexCompVertex);
    EXPECT_EQ(pass.GetSourceMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1));

    ChannelAssigns target;
    target.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    target.Bind(kShaderChannelNormal, kVertexCompAttrib0);
    ChannelAssigns other;
    other.Bind(kShaderChannelTangent, kVertexCompAttrib0);
    other.Bind(kShaderChannelColor, kVertexCompColor);
    // The argument wins where both sides fill a slot: attribute 0 goes from NORMAL to TANGENT,
    // texture coordinate 0 is kept, and colour is added.
    target.MergeFrom(other);
    EXPECT_EQ(target.GetSourceForTarget(kVertexCompTexCoord0), kShaderChannelTexCoord0);
    EXPECT_EQ(target.GetSourceForTarget(kVertexCompAttrib0), kShaderChannelTangent);
    EXPECT_EQ(target.GetSourceForTarget(kVertexCompColor), kShaderChannelColor);
    EXPECT_EQ(target.GetTargetMask(),
              (1u << kVertexCompTexCoord0) | (1u << kVertexCompAttrib0) | (1u << kVertexCompColor));
    // The replaced NORMAL stays in the source mask: it was bound once.
    EXPECT_EQ(target.GetSourceMask(), (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelNormal) |
                                          (1u << kShaderChannelTangent) | (1u << kShaderChannelColor));
    EXPECT_TRUE(gReports.empty());
}

TEST_F(ChannelAssignsTest, ChannelNamesMatchWholeNamesIgnoringCase)
{
    struct Case
    {
        const char* name;
        int channel;
    };
    // Set 0 is spelled without a digit, so "TEXCOORD0" is unknown although "texcoord1" is known. A
    // trailing space is enough to spoil a match.
    const Case cases[] = {
        {"VERTEX", kShaderChannelVertex},      {"Normal", kShaderChannelNormal},
        {"color", kShaderChannelColor},        {"TexCoord", kShaderChannelTexCoord0},
        {"texcoord1", kShaderChannelTexCoord1}, {"Tangent", kShaderChannelTangent},
        {"Position", kShaderChannelNone},      {"TEXCOORD0", kShaderChannelNone},
        {"vertex ", kShaderChannelNone},       {"", kShaderChannelNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetShaderChannelFromName(c.name), c.channel) << c.name;
    EXPECT_STREQ(GetShaderChannelName(kShaderChannelTexCoord1), "TEXCOORD1");
    EXPECT_STREQ(GetShaderChannelName(kShaderChannelNone), "<none>");

    // A name that is no source is reported as "<none>".
    ChannelAssigns assigns;
    assigns.Bind(GetShaderChannelFromName("Position"), kVertexCompVertex);
    EXPECT_EQ(gReports, std::vector<std::string>{"Invalid channel binding (<none> to 1)"});
}

TEST(ChannelAssignsReporting, WithoutAReporterTheRefusalIsLoggedAsAnError)
{
    std::string text;
    {
        // The capture lives in its own block and its text is copied out first, so the checks below
        // print their own messages normally.
        CapturedOutput output;
        EXPECT_FALSE(IsValidChannelBinding(kShaderChannelNormal, kVertexCompVertex));
        text = output.Text();
    }
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("Invalid channel binding (NORMAL to 1)", 0), 0u) << text;
    // The path has backslashes and no file extension on every platform. The line number after it
    // is left unchecked, so the test survives edits to the source file.
    EXPECT_NE(text.find("(Filename: ..\\..\\Runtime\\GfxDevice\\ChannelAssigns Line: "), std::string::npos) << text;
}
