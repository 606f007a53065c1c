/*
 * Checks which graphics device CreateGfxDevice ends up with for a given choice, and what it prints
 * and deletes on the way. Test factories log a letter to shared strings when they run, and the
 * devices they make log it again when deleted, so a test can compare whole call sequences. The
 * fixture clears factories and logs around each test; the logs then keep growing until the next
 * reset.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace
{
// Which factories ran, in order, and which devices were deleted: one letter per kind.
std::string gCreated;
std::string gDeleted;
std::string gStartupErrors;

// Indexed by GfxDeviceKind, so the letters have to stay in the order of that enum's values.
const char kKindLetters[] = "NGDR";

// A device standing in for a factory's product; its letter says which factory made it.
class MarkedDevice : public NullGfxDevice
{
public:
    explicit MarkedDevice(char letter) : m_Letter(letter) { gCreated += letter; }
    ~MarkedDevice() override { gDeleted += m_Letter; }
    char GetLetter() const { return m_Letter; }

private:
    char m_Letter;
};

// The kind is a template argument because a factory takes no parameters: each instantiation is a
// separate function that knows its own letter.
template <GfxDeviceKind Kind>
GfxDevice* CreateMarked()
{
    return new MarkedDevice(kKindLetters[Kind]);
}

template <GfxDeviceKind Kind>
GfxDevice* FailToCreate()
{
    // Shifts the capital to lower case, 'D' to 'd', so a failed attempt shows in the same log, in
    // order with the successful ones.
    gCreated += static_cast<char>(kKindLetters[Kind] + ('a' - 'A'));
    return nullptr;
}

// Handed to CreateGfxDevice as its printf-style error printer. Messages are appended, so a second
// error in one run would show up as extra text; anything beyond 511 characters is cut off.
void CollectStartupError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    gStartupErrors += text;
}

char CurrentDeviceLetter()
{
    if (!IsGfxDeviceCreated())
        return '-';
    // The cast holds only for devices made by CreateMarked. A test that registers another factory,
    // as the batch mode one does, must not call this while that device is in use.
    return static_cast<MarkedDevice&>(GetGfxDevice()).GetLetter();
}

class GfxDeviceChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        // Deleting a MarkedDevice appends to gDeleted, so the device has to go before the logs are
        // cleared.
        DestroyGfxDevice();
        Reset();
    }
    static void Reset()
    {
        for (int kind = 0; kind < kGfxDeviceKindCount; ++kind)
            RegisterGfxDeviceCreator(static_cast<GfxDeviceKind>(kind), nullptr);
        gCreated.clear();
        gDeleted.clear();
        gStartupErrors.clear();
    }
    // Registers a working factory for each kind whose letter is in `working`, a failing
    // one for the others.
    static void Register(const std::string& working)
    {
        auto has = [&](GfxDeviceKind kind) { return working.find(kKindLetters[kind]) != std::string::npos; };
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, has(kGfxDeviceKindNull) ? CreateMarked<kGfxDeviceKindNull>
                                                                              : FailToCreate<kGfxDeviceKindNull>);
        RegisterGfxDeviceCreator(kGfxDeviceKindOpenGL, has(kGfxDeviceKindOpenGL)
                                                           ? CreateMarked<kGfxDeviceKindOpenGL>
                                                           : FailToCreate<kGfxDeviceKindOpenGL>);
        RegisterGfxDeviceCreator(kGfxDeviceKindD3D9, has(kGfxDeviceKindD3D9) ? CreateMarked<kGfxDeviceKindD3D9>
                                                                             : FailToCreate<kGfxDeviceKindD3D9>);
        RegisterGfxDeviceCreator(kGfxDeviceKindD3D9Reference, has(kGfxDeviceKindD3D9Reference)
                                                                  ? CreateMarked<kGfxDeviceKindD3D9Reference>
                                                                  : FailToCreate<kGfxDeviceKindD3D9Reference>);
    }
};
} // namespace

TEST_F(GfxDeviceChoiceTest, FollowsTheSettingsThroughEveryStep)
{
    const char* kRefError = "Failed to initialize Direct3D 9 REF device.\r\nMake sure you have DX9 SDK installed.";
    const char* kFallBack = "D3D9 initialization failed, using OpenGL\n";
    struct Case
    {
        int setting;
        bool reference;
        const char* working; // kinds whose factory succeeds: N, G (OpenGL), D (D3D9), R (reference)
        bool created;
        char device;         // the letter of the device in use, '-' for none
        const char* calls;   // factories in call order; lower case for a failed one
        const char* deleted; // devices deleted while choosing
        const char* console;
        const char* startupError;
    };
    // Choose with "NGR" logs 'd' for the failed Direct3D 9, prints the fallback message and then
    // logs 'G', giving "dG" with nothing deleted. OpenGL plus reference with "NGD" makes 'G' and
    // then fails on 'r'; the OpenGL device is deleted all the same, so none is left.
    const Case cases[] = {
        {kGfxRendererSettingNull, false, "NGDR", true, 'N', "N", "", "Forcing null graphics device\n", ""},
        {kGfxRendererSettingOpenGL, false, "NGDR", true, 'G', "G", "", "Forcing OpenGL\n", ""},
        // A forced OpenGL that cannot be made ends the start-up; it does not fall back.
        {kGfxRendererSettingOpenGL, false, "NDR", false, '-', "g", "", "Forcing OpenGL\n", ""},
        {kGfxRendererSettingChoose, false, "NGDR", true, 'D', "D", "", "", ""},
        {kGfxRendererSettingChoose, false, "NGR", true, 'G', "dG", "", kFallBack, ""},
        {kGfxRendererSettingChoose, false, "NR", false, '-', "dg", "", kFallBack, ""},
        {kGfxRendererSettingChoose, true, "NGDR", true, 'R', "R", "", "", ""},
        // The reference device takes the place of a forced one, also of batch mode's.
        {kGfxRendererSettingOpenGL, true, "NGDR", true, 'R', "GR", "G", "Forcing OpenGL\n", ""},
        {kGfxRendererSettingNull, true, "NGDR", true, 'R', "NR", "N", "Forcing null graphics device\n", ""},
        {kGfxRendererSettingOpenGL, true, "NGD", false, '-', "Gr", "G", "Forcing OpenGL\n", kRefError},
        {kGfxRendererSettingChoose, true, "NGD", false, '-', "r", "", "", kRefError},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " reference " << c.reference << " working "
                                        << c.working);
        // SetUp runs once for the whole table, so each row has to clear the logs itself.
        Reset();
        Register(c.working);
        GfxDeviceChoice choice;
        choice.rendererSetting = c.setting;
        choice.forceD3D9Reference = c.reference;
        CapturedOutput output;
        const bool created = CreateGfxDevice(choice, CollectStartupError);
        EXPECT_EQ(output.Text(), c.console);
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(IsGfxDeviceCreated(), c.created);
        EXPECT_EQ(CurrentDeviceLetter(), c.device);
        EXPECT_EQ(gCreated, c.calls);
        EXPECT_EQ(gDeleted, c.deleted);
        EXPECT_EQ(gStartupErrors, c.startupError);
        // Comes after the gDeleted check, since it logs the letter of the device in use. Left
        // alive, that device would be replaced by the next row's creation and add its letter to
        // that row's deletions.
        DestroyGfxDevice();
    }
}

// SetUp has left every kind without a factory, which must lead through the same fallback as
// factories that return null.
TEST_F(GfxDeviceChoiceTest, MissingFactoriesFailLikeDevicesThatCannotBeMade)
{
    // No OpenGL or Direct3D 9 library registered: the default choice has no device.
    CapturedOutput output;
    EXPECT_FALSE(CreateGfxDevice(GfxDeviceChoice()));
    EXPECT_EQ(output.Text(), "D3D9 initialization failed, using OpenGL\n");
    EXPECT_FALSE(IsGfxDeviceCreated());
}

TEST_F(GfxDeviceChoiceTest, ReferenceFailureWithoutPrinterGoesToTheConsole)
{
    GfxDeviceChoice choice;
    choice.forceD3D9Reference = true;
    CapturedOutput output;
    EXPECT_FALSE(CreateGfxDevice(choice));
    // Without a printer the text ends in a newline, which the string handed to the printer in the
    // table above does not have.
    EXPECT_EQ(output.Text(), "Failed to initialize Direct3D 9 REF device.\r\nMake sure you have DX9 SDK installed.\n");
}

TEST_F(GfxDeviceChoiceTest, BatchModeCreatesTheNullDeviceWithItsCapabilities)
{
    RegisterNullGfxDeviceCreator();
    // Set to true beforehand so that the false expected below shows that creating the device reset
    // it.
    gGraphicsCaps.hasVBO = true;
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingNull;
    CapturedOutput output;
    ASSERT_TRUE(CreateGfxDevice(choice));
    EXPECT_EQ(output.Text(), "Forcing null graphics device\n"
                             "NullGfxDevice:\n"
                             "    Version:  NULL 1.0 [1.0]\n"
                             "    Renderer: Null Device\n"
                             "    Vendor:   Quarn Technologies\n");
    EXPECT_EQ(GetGfxDevice().rendererType, kGfxRendererNull);
    EXPECT_EQ(gGraphicsCaps.rendererString, "Null Device");
    EXPECT_FALSE(gGraphicsCaps.hasVBO);
}

TEST_F(GfxDeviceChoiceTest, DestroyingClearsTheDeviceAndCreatingAgainReplacesIt)
{
    DestroyGfxDevice(); // nothing to destroy
    Register("N");
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingNull;
    CapturedOutput output;
    ASSERT_TRUE(CreateGfxDevice(choice));
    ASSERT_TRUE(CreateGfxDevice(choice));
    EXPECT_EQ(gCreated, "NN");
    // The second creation deletes the first device and leaves one alive: two letters created, one
    // deleted.
    EXPECT_EQ(gDeleted, "N");
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(gDeleted, "NN");
    DestroyGfxDevice();
    EXPECT_EQ(gDeleted, "NN");
}
