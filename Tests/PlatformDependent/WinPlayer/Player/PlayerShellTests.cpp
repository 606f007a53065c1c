/*
 * Checks what the player settles around its start: where the data folder lies, what the command
 * line asks for, how long a frame waits, and that a start without main data ends. Tests that touch
 * files build them in a ScratchFolder, which removes its tree when it goes out of scope; the
 * others pass plain values and compare the answers.
 */
#include "PlatformDependent/WinPlayer/AppDataPath.h"
#include "PlatformDependent/WinPlayer/FramePacing.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerCommandLine.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "Runtime/Misc/PlayerLoop/PlayerInitEngine.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "player-shell-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the path is taken from the
        // pattern only after the call succeeds.
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        fs::remove_all(m_Path, ignored);
    }
    std::string Path(const std::string& name) const { return m_Path + "/" + name; }
    void MakeFile(const std::string& name) const
    {
        // An ofstream creates no folders, so "Game_Data/mainData" needs "Game_Data" made first.
        fs::create_directories(fs::path(Path(name)).parent_path());
        std::ofstream(Path(name)) << "x";
    }
    void MakeFolder(const std::string& name) const { fs::create_directories(Path(name)); }

private:
    std::string m_Path;
};
} // namespace

TEST(PlayerDataFolder, FollowsTheExecutableNameThenData)
{
    struct Case
    {
        const char* executable;
        std::vector<const char*> files;
        std::vector<const char*> folders;
        const char* expected; // relative to the scratch folder; "" for none
    };
    // The first row holds both folders and shows that "Game_Data" wins; the third has a
    // "Game_Data" without mainData, so "Data" is taken.
    const Case cases[] = {
        {"Game", {"Game_Data/mainData", "Data/mainData"}, {}, "Game_Data"},
        {"Game.x86_64", {"Game_Data/mainData"}, {}, "Game_Data"},
        {"Game", {"Data/mainData"}, {"Game_Data"}, "Data"},
        // A folder named "mainData" is no data file.
        {"Game", {}, {"Game_Data/mainData"}, ""},
        {"Game", {"Other_Data/mainData"}, {}, ""},
    };
    for (const Case& c : cases)
    {
        // A fresh folder for each row, so that files of an earlier row cannot satisfy the search.
        ScratchFolder scratch;
        for (const char* file : c.files)
            scratch.MakeFile(file);
        for (const char* folder : c.folders)
            scratch.MakeFolder(folder);
        const std::string expected = *c.expected != '\0' ? scratch.Path(c.expected) : std::string();
        EXPECT_EQ(FindDataFolder(scratch.Path(c.executable)), expected) << c.executable << " -> " << c.expected;
    }
    // The dot in the folder "My.Game" must not be taken for the start of the extension.
    EXPECT_EQ(ExecutableBaseName("/games/My.Game/Game.x86_64"), "Game");
    EXPECT_EQ(ExecutableBaseName("/games/My.Game/Game"), "Game");
}

TEST(PlayerCommandLine, OptionsIgnoreCaseAndUnknownArguments)
{
    // The first entry stands in the program name's place, so it is the later "-NOLOG" that sets
    // isNoLog. "level7" and "--batchmode" must not make the parse fail.
    const char* arguments[] = {"-nolog", "-BatchMode", "level7", "-NOLOG", "-Force-OpenGL", "-silent-crashes",
                               "--batchmode"};
    PlayerShellState state;
    ASSERT_TRUE(ParseCommandLine(7, arguments, state));
    EXPECT_TRUE(state.isBatchMode);
    EXPECT_TRUE(state.isNoLog);
    EXPECT_TRUE(state.isSilentCrashes);
    EXPECT_EQ(state.deviceChoice.rendererSetting, kGfxRendererSettingOpenGL);
    EXPECT_FALSE(state.deviceChoice.forceD3D9Reference);
    EXPECT_FALSE(state.singleInstance);

    // The program's own name is never an option.
    const char* programOnly[] = {"-batchmode"};
    PlayerShellState untouched;
    ASSERT_TRUE(ParseCommandLine(1, programOnly, untouched));
    EXPECT_FALSE(untouched.isBatchMode);
}

TEST(PlayerCommandLine, SingleInstanceNameKeepsTheLast30LettersAndDigits)
{
    // Other characters each become a hyphen, without merging: ":\" gives two. The cut keeps the
    // end of the path, here from the slash before "Space"; the 13 characters of the second path
    // stay whole.
    EXPECT_EQ(SingleInstanceName("/home/ann/games/Space Race 2/SpaceRace.x86_64"), "-Space-Race-2-SpaceRace-x86-64");
    EXPECT_EQ(SingleInstanceName("C:\\Game\\g.exe"), "C--Game-g-exe");
    EXPECT_EQ(SingleInstanceName("/home/ann/games/Space Race 2/SpaceRace.x86_64").size(), 30u);
}

TEST(PlayerFramePacing, WaitsOnlyWhenMoreThanAMillisecondIsLeft)
{
    struct Case
    {
        int targetFrameRate;
        double frameStart;
        double now;
        int expected;
    };
    // Fractions are dropped: 1/30 s less 20 ms leaves 13.3 ms, so 13. At 1000 fps exactly 1 ms is
    // left, which is not more than 1, so 0.
    const Case cases[] = {
        {-1, 0.0, 0.0, 0},     {0, 0.0, 0.0, 0},
        // 1/60 - 0.016 is about 0.00067 s: not more than 1 ms.
        {60, 10.0, 10.016, 0}, {30, 5.0, 5.020, 13},
        // A clock that ran backwards counts as no time elapsed.
        {30, 5.0, 4.0, 33},    {1000, 0.0, 0.0, 0},
        {500, 0.0, 0.0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameWaitMilliseconds(c.targetFrameRate, c.frameStart, c.now), c.expected)
            << c.targetFrameRate << " fps, " << c.now - c.frameStart << " s";
}

TEST(PlayerInitEngine, WithoutMainDataTheStartEnds)
{
    ScratchFolder scratch;
    // The name exists but as a folder, so the start must look for a file, not just for the name.
    scratch.MakeFolder("Game_Data/mainData");
    CapturedOutput output;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(scratch.Path("Game_Data")));
    EXPECT_EQ(output.Text(), "Player: init engine\nNo mainData file was found, quitting player!\n");
}
