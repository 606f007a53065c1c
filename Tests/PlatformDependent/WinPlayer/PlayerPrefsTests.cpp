/*
 * Tests player preferences that are held in memory and written to a registry-like file per company
 * and product. Setters change memory, and SavePlayerPrefs ends a frame: it writes the pending
 * changes and lets the next read look at the file again. The fixture gives each test its own
 * configuration folder and supplies the names from a global that tests change to switch stores.
 * Results are checked both through the getters and by decoding the file directly, and a separate
 * store object plays the other writer. Child processes cover what would harm the test run itself,
 * such as being killed, hitting a file size limit or giving up root.
 */
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"

#include "PlatformDependent/Win/Registry.h"
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace
{
// The player settings' names as the preferences see them; no settings while `present` is false.
struct TestPlayerSettings
{
    bool present = true;
    std::string company = "Test Company";
    std::string product = "Test Product";
};
// Shared by all tests of the fixture, whose constructor resets it. Changing a name here points the
// preferences and StorePath at another store.
TestPlayerSettings gSettings;

// Fills in both names even when it returns false; the return value alone says whether there are
// settings.
bool TestNames(std::string& companyName, std::string& productName)
{
    companyName = gSettings.company;
    productName = gSettings.product;
    return gSettings.present;
}

// Gives the four bytes as the store holds them, lowest first: 800 is 0x320 and becomes 20 03 00
// 00.
std::string Dword(std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    return std::string(bytes, 4);
}

// Copies the bit pattern without converting the number, so 1.5f gives 0x3FC00000 and the sign of a
// zero or the payload of a NaN is kept.
std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class PlayerPrefsTest : public ::testing::Test
{
protected:
    PlayerPrefsTest()
    {
        // Has to come before the first use of the preferences, so that they work in the temporary
        // folder and not in the user's own configuration.
        m_Environment.Set("XDG_CONFIG_HOME", m_Config.Path().c_str());
        gSettings = TestPlayerSettings();
        SetPlayerPrefsNamesFunction(TestNames);
    }
    ~PlayerPrefsTest() override
    {
        // Changes still in memory go to this test's folder, before it is removed.
        SavePlayerPrefs();
        // Comes after the save, which still needs the names to find the store.
        SetPlayerPrefsNamesFunction(nullptr);
    }

    // Follows the current names, so a test that renames the product must take the old path first.
    std::string StorePath() const { return GetRegistryStorePath(gSettings.company, gSettings.product); }

    // The values on disk, read past the preferences.
    RegistryValues ValuesOnDisk() const
    {
        RegistryValues values;
        std::string fault;
        // A decoding failure is recorded without ending the test, and the caller gets whatever was
        // decoded.
        EXPECT_TRUE(DecodeRegistryFile(ReadWholeFile(StorePath()), values, fault)) << fault;
        return values;
    }

    bool StoreExists() const { return std::filesystem::exists(StorePath()); }

    // The file's identity and times: a save makes a new file.
    std::string FileStamp() const
    {
        struct stat info;
        if (stat(StorePath().c_str(), &info) != 0)
            return "missing";
        // An inode number can be reused for a new file, so the modification and change times are
        // part of the stamp as well.
        return std::to_string(info.st_ino) + "/" + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec) + "/" + std::to_string(info.st_ctim.tv_nsec);
    }

    // Stores a value of any type and size, as another tool could.
    void StoreRaw(const std::string& name, RegistryValueType type, const std::string& data)
    {
        // A store object of its own goes around the values the preferences hold in memory. An
        // ASSERT that fails in this helper leaves only the helper; the calling test carries on
        // with the failure recorded.
        RegistryStore store;
        ASSERT_TRUE(store.Open(gSettings.company, gSettings.product, kRegistryWrite));
        store.SetValue(name, type, data);
        ASSERT_TRUE(store.Flush());
    }

    // Members are destroyed in reverse order, so the folder outlives the environment object that
    // was pointed at it.
    TemporaryFolder m_Config;
    ScopedEnvironment m_Environment;
};
} // namespace

TEST_F(PlayerPrefsTest, ValuesReachTheDiskWithTheirRegistryTypesWhenTheFrameEnds)
{
    EXPECT_TRUE(PlayerPrefsRegistry::SetInt("Screenmanager Resolution Width", -640));
    EXPECT_TRUE(PlayerPrefsRegistry::SetFloat("volume", 0.75f));
    EXPECT_TRUE(PlayerPrefsRegistry::SetString("name", "J\xC3\xBCrgen"));
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("Screenmanager Resolution Width", 1), -640);
    EXPECT_EQ(PlayerPrefsRegistry::GetFloat("volume", 1.0f), 0.75f);
    EXPECT_EQ(PlayerPrefsRegistry::GetString("name", "default"), "J\xC3\xBCrgen");
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("missing", 9), 9);
    // The getters above were answered from memory; the setters have not created the file.
    EXPECT_FALSE(StoreExists());

    SavePlayerPrefs();
    const RegistryValues values = ValuesOnDisk();
    ASSERT_EQ(values.size(), 3u);
    // Names are stored in lower case, yet the getter finds the value under its original spelling.
    EXPECT_EQ(values.at("screenmanager resolution width").type, kRegistryDword);
    EXPECT_EQ(values.at("screenmanager resolution width").data, Dword(static_cast<std::uint32_t>(-640)));
    EXPECT_EQ(values.at("volume").type, kRegistryDword);
    EXPECT_EQ(values.at("volume").data, Dword(FloatBits(0.75f)));
    EXPECT_EQ(values.at("name").type, kRegistryString);
    // The text is seven bytes in UTF-8, since the second letter takes two, and the terminating
    // zero makes eight.
    EXPECT_EQ(values.at("name").data, std::string("J\xC3\xBCrgen\0", 8));

    // A frame that only reads writes nothing.
    const std::string stamp = FileStamp();
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("Screenmanager Resolution Width", 1), -640);
    SavePlayerPrefs();
    SavePlayerPrefs();
    EXPECT_EQ(FileStamp(), stamp);
}

TEST_F(PlayerPrefsTest, AnotherWritersSaveShowsAfterTheFrameEndsAndKeepsOurUnsavedChanges)
{
    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("ours", 1));
    SavePlayerPrefs();
    // This read makes the preferences look at the file in the current frame, so the save by the
    // other writer below comes too late to be seen before the next one.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("theirs", 0), 0);
    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("ours", 2));

    // Within a frame the file is looked at once; the next frame sees the other save.
    StoreRaw("theirs", kRegistryDword, Dword(800));
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("theirs", 0), 0);
    SavePlayerPrefs();
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("theirs", 0), 800);
    // The save merges value by value: our unsaved 2 replaces the 1 in the file, while the other
    // writer's 800 is taken over.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("ours", 0), 2);
    const RegistryValues values = ValuesOnDisk();
    EXPECT_EQ(values.at("theirs").data, Dword(800));
    EXPECT_EQ(values.at("ours").data, Dword(2));

    // A value deleted here stays deleted over another writer's save of it.
    PlayerPrefsRegistry::DeleteKey("theirs");
    StoreRaw("theirs", kRegistryDword, Dword(900));
    SavePlayerPrefs();
    EXPECT_FALSE(PlayerPrefsRegistry::HasKey("theirs"));
    EXPECT_EQ(ValuesOnDisk().count("theirs"), 0u);
}

TEST_F(PlayerPrefsTest, UnsavedChangesGoToTheirOwnStoreWhenTheGameIsRenamed)
{
    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("mine", 1));
    StoreRaw("theirs", kRegistryDword, Dword(2));
    const std::string first = StorePath();

    gSettings.product = "Renamed Product";
    // No save is called here: the first access under the new name is what writes the pending
    // change to the old store. It merges there too, so the value written by the other tool
    // survives.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("mine", -1), -1);
    EXPECT_FALSE(StoreExists());

    RegistryValues values;
    std::string fault;
    ASSERT_TRUE(DecodeRegistryFile(ReadWholeFile(first), values, fault)) << fault;
    EXPECT_EQ(values.at("mine").data, Dword(1));
    EXPECT_EQ(values.at("theirs").data, Dword(2));
}

TEST_F(PlayerPrefsTest, ASecondProcessSeesTheSavedValuesInItsNextFrame)
{
    // This process has read the store before the other one writes.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("shared", 0), 0);
    const ChildResult writer = RunInChild([] {
        const bool set = PlayerPrefsRegistry::SetInt("shared", 7) && PlayerPrefsRegistry::SetString("text", "hi");
        SavePlayerPrefs();
        return set ? 0 : 1;
    });
    ASSERT_TRUE(writer.exited);
    ASSERT_EQ(writer.exitCode, 0) << writer.output << writer.error;

    // There is nothing of our own to write; the call ends the frame. Without it the read below
    // would still answer from what was loaded before the child wrote.
    SavePlayerPrefs();
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("shared", 0), 7);
    EXPECT_EQ(PlayerPrefsRegistry::GetString("text", ""), "hi");
}

TEST_F(PlayerPrefsTest, AKilledPlayerLosesOnlyTheChangesOfTheFrameItWasIn)
{
    const ChildResult child = RunInChild([] {
        PlayerPrefsRegistry::SetInt("frame 1", 1);
        PlayerPrefsRegistry::SetString("frame 1 text", "kept");
        SavePlayerPrefs();
        PlayerPrefsRegistry::SetInt("frame 2", 2);
        PlayerPrefsRegistry::SetInt("frame 1", 100);
        // This signal cannot be caught, so no exit handler or destructor gets a chance to save the
        // second frame.
        raise(SIGKILL);
        return 0;
    });
    EXPECT_FALSE(child.exited);
    const RegistryValues values = ValuesOnDisk();
    // The file is as the first save left it: \"frame 1\" is still 1 and not 100, and \"frame 2\"
    // is absent.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("frame 1").data, Dword(1));
    EXPECT_EQ(values.at("frame 1 text").data, std::string("kept\0", 5));
}

TEST_F(PlayerPrefsTest, NumbersNeedFourByteDwordOrBinaryValuesAndStringsAStringValue)
{
    struct Case
    {
        const char* what;
        RegistryValueType type;
        std::string data;
        int asInt;         // with default 0
        std::string asText; // with default "default"
    };
    // Integers and floats share the dword type, so reading 1.5 as an integer gives its bits.
    // Numbers of any size but four bytes give the default. Text ends at its first zero or, without
    // one, at the end of the data. A string of no bytes counts as missing, unlike a lone zero
    // byte, which is an empty string.
    const Case cases[] = {
        {"float bits", kRegistryDword, Dword(FloatBits(1.5f)), 0x3FC00000, "default"},
        {"4-byte binary", kRegistryBinary, Dword(123456), 123456, "default"},
        {"8-byte binary", kRegistryBinary, std::string(8, '\x01'), 0, "default"},
        {"2-byte dword", kRegistryDword, std::string(2, '\x01'), 0, "default"},
        {"string", kRegistryString, std::string("42\0", 3), 0, "42"},
        {"empty string", kRegistryString, std::string("\0", 1), 0, ""},
        {"string with a zero inside", kRegistryString, std::string("ab\0cd\0", 6), 0, "ab"},
        {"string without its zero", kRegistryString, "abc", 0, "abc"},
        {"string of no bytes", kRegistryString, "", 0, "default"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoreRaw("value", c.type, c.data);
        // All rounds reuse one name, so the frame has to end before the getters can see the value
        // just stored.
        SavePlayerPrefs();
        EXPECT_EQ(PlayerPrefsRegistry::GetInt("value", 0), c.asInt);
        EXPECT_EQ(PlayerPrefsRegistry::GetString("value", "default"), c.asText);
        // Any type answers HasKey, even one the getters refuse.
        EXPECT_TRUE(PlayerPrefsRegistry::HasKey("value"));
    }

    StoreRaw("value", kRegistryBinary, Dword(FloatBits(-2.25f)));
    SavePlayerPrefs();
    EXPECT_EQ(PlayerPrefsRegistry::GetFloat("value", 0.0f), -2.25f);
    StoreRaw("value", kRegistryBinary, std::string(8, '\x01'));
    SavePlayerPrefs();
    EXPECT_EQ(PlayerPrefsRegistry::GetFloat("value", 3.0f), 3.0f);
}

TEST_F(PlayerPrefsTest, FloatsKeepTheirExactBits)
{
    // Values that an ordinary comparison would misjudge: -0.0f equals 0.0f and a NaN differs from
    // itself, so the bits are compared. The last one rounds to the smallest subnormal, with the
    // bits 0x00000001.
    const float values[] = {-0.0f, std::nanf("0x1234"), INFINITY, 1e-45f};
    for (float value : values)
    {
        ASSERT_TRUE(PlayerPrefsRegistry::SetFloat("f", value));
        SavePlayerPrefs();
        EXPECT_EQ(ValuesOnDisk().at("f").data, Dword(FloatBits(value)));
        EXPECT_EQ(static_cast<std::uint32_t>(PlayerPrefsRegistry::GetInt("f", 0)), FloatBits(value));
        EXPECT_EQ(FloatBits(PlayerPrefsRegistry::GetFloat("f", 0.0f)), FloatBits(value));
    }
}

TEST_F(PlayerPrefsTest, EmptyStringIsStoredAsOneZeroByteAndReadsBackEmpty)
{
    ASSERT_TRUE(PlayerPrefsRegistry::SetString("empty", ""));
    SavePlayerPrefs();
    EXPECT_EQ(ValuesOnDisk().at("empty").data, std::string(1, '\0'));
    EXPECT_EQ(PlayerPrefsRegistry::GetString("empty", "default"), "");
}

TEST_F(PlayerPrefsTest, WithoutPlayerSettingsEveryOperationFails)
{
    // Left unsaved on purpose: it has to survive the deletions and saves that are attempted below
    // while there are no names.
    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("kept", 5));
    for (bool installed : {false, true})
    {
        SCOPED_TRACE(installed ? "names function without settings" : "no names function");
        // The first round has no function to ask, the second has one that answers false; both must
        // fail alike.
        SetPlayerPrefsNamesFunction(installed ? TestNames : nullptr);
        gSettings.present = false;
        EXPECT_FALSE(PlayerPrefsRegistry::SetInt("a", 1));
        EXPECT_FALSE(PlayerPrefsRegistry::SetFloat("a", 1.0f));
        EXPECT_FALSE(PlayerPrefsRegistry::SetString("a", "x"));
        EXPECT_EQ(PlayerPrefsRegistry::GetInt("kept", -1), -1);
        EXPECT_EQ(PlayerPrefsRegistry::GetFloat("kept", -1.0f), -1.0f);
        EXPECT_EQ(PlayerPrefsRegistry::GetString("kept", "d"), "d");
        EXPECT_FALSE(PlayerPrefsRegistry::HasKey("kept"));
        PlayerPrefsRegistry::DeleteKey("kept");
        PlayerPrefsRegistry::DeleteAll();
        SavePlayerPrefs();
    }
    gSettings.present = true;
    SetPlayerPrefsNamesFunction(TestNames);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("kept", -1), 5);
    // The value is on disk although no save was called after the names came back.
    EXPECT_EQ(ValuesOnDisk().size(), 1u);
}

TEST_F(PlayerPrefsTest, GettersOfAMissingStoreGiveDefaultsAndCreateNothing)
{
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("a", 3), 3);
    EXPECT_EQ(PlayerPrefsRegistry::GetString("a", "d"), "d");
    EXPECT_FALSE(PlayerPrefsRegistry::HasKey("a"));
    SavePlayerPrefs();
    // Not even a folder for the company may appear after reads alone.
    EXPECT_TRUE(std::filesystem::is_empty(m_Config.Path()));
}

TEST_F(PlayerPrefsTest, DeleteKeyCreatesTheStoreAndRemovesOnlyThatValue)
{
    // Deleting counts as a change even when there is nothing to delete, so the save writes a store
    // with no values, where getters alone would have left no file.
    PlayerPrefsRegistry::DeleteKey("nothing");
    SavePlayerPrefs();
    EXPECT_TRUE(ValuesOnDisk().empty());

    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("a", 1));
    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("b", 2));
    SavePlayerPrefs();
    PlayerPrefsRegistry::DeleteKey("a");
    EXPECT_FALSE(PlayerPrefsRegistry::HasKey("a"));
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("a", -1), -1);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("b", -1), 2);
    SavePlayerPrefs();
    EXPECT_EQ(ValuesOnDisk().size(), 1u);
}

TEST_F(PlayerPrefsTest, DeleteAllRemovesThisProductOnly)
{
    // The siblings differ from this product in one name each, so a deletion that went by company
    // alone or product alone would be caught.
    const TestPlayerSettings self = gSettings;
    TestPlayerSettings sibling = self;
    sibling.product = "Other Product";
    TestPlayerSettings sameProductElsewhere = self;
    sameProductElsewhere.company = "Other Company";

    for (const TestPlayerSettings& settings : {self, sibling, sameProductElsewhere})
    {
        gSettings = settings;
        ASSERT_TRUE(PlayerPrefsRegistry::SetInt("v", 1));
        SavePlayerPrefs();
    }
    gSettings = self;
    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("unsaved", 1));
    // Takes effect at once, without a save: the file goes, and so does the change that was never
    // written.
    PlayerPrefsRegistry::DeleteAll();

    EXPECT_FALSE(StoreExists());
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(StorePath()).parent_path()));
    EXPECT_FALSE(PlayerPrefsRegistry::HasKey("v"));
    EXPECT_FALSE(PlayerPrefsRegistry::HasKey("unsaved"));
    // If the unsaved change were still pending, this save would bring the file back.
    SavePlayerPrefs();
    EXPECT_FALSE(StoreExists());
    for (const TestPlayerSettings& settings : {sibling, sameProductElsewhere})
    {
        gSettings = settings;
        EXPECT_EQ(PlayerPrefsRegistry::GetInt("v", 0), 1) << settings.company << "/" << settings.product;
    }

    // The deleted store can be used again straight away.
    gSettings = self;
    EXPECT_TRUE(PlayerPrefsRegistry::SetInt("v", 2));
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("v", 0), 2);
}

TEST_F(PlayerPrefsTest, ADamagedStoreReadsAsEmptyWithAWarningAndTheNextSaveReplacesIt)
{
    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("lost", 1));
    SavePlayerPrefs();
    std::string bytes = ReadWholeFile(StorePath());
    // Flips one bit in the middle of the file, keeping its size, so that the checksum no longer
    // matches.
    bytes[bytes.size() / 2] ^= 0x10;
    WriteWholeFile(StorePath(), bytes);

    int value;
    std::string printed;
    {
        // The capture ends with this block, so failure messages from the checks below are not
        // swallowed.
        CapturedOutput output;
        value = PlayerPrefsRegistry::GetInt("lost", -1);
        printed = output.Text();
    }
    EXPECT_EQ(value, -1);
    EXPECT_THAT(printed, HasSubstr("Registry store \"" + StorePath() + "\" is damaged (checksum mismatch)"));

    ASSERT_TRUE(PlayerPrefsRegistry::SetInt("new", 2));
    SavePlayerPrefs();
    const RegistryValues values = ValuesOnDisk();
    // Only the new value is left; the save does not carry over anything from the damaged file.
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("new", -1), 2);
}

namespace
{
// The search resumes one character after the start of each match, so overlapping matches count:
// \"aa\" occurs twice in \"aaa\".
int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(PlayerPrefsTest, AStoreThatCannotBeWrittenIsReportedOnceAndItsValuesStayInMemory)
{
    ASSERT_TRUE(PlayerPrefsRegistry::SetString("kept", "old"));
    SavePlayerPrefs();
    const std::string before = ReadWholeFile(StorePath());

    // Three frames with changes; a file size limit makes every save fail (and leaves room
    // for the report in the captured output).
    const ChildResult child = RunInChild([] {
        // By default this signal ends the process. Once it is ignored, a write past the limit
        // fails with EFBIG instead, the error the parent looks for in the report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 1000-character value alone is larger than the 512 bytes a file may have, so none of
        // the saves can succeed.
        const rlimit limit = {512, 512};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        bool answered = true;
        for (int frame = 0; frame < 3; ++frame)
        {
            // The setter stands before the && so that it runs in every frame, even after an
            // earlier one has failed.
            answered = PlayerPrefsRegistry::SetString("kept", std::string(1000, 'x')) && answered;
            answered = PlayerPrefsRegistry::SetInt("frame", frame) && answered;
            SavePlayerPrefs();
        }
        // Failed saves must not lose anything in memory: the long text and the last frame number,
        // 2, are still there.
        const bool inMemory = PlayerPrefsRegistry::GetString("kept", "") == std::string(1000, 'x') &&
                              PlayerPrefsRegistry::GetInt("frame", -1) == 2;
        return answered && inMemory ? 0 : 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    const std::string report =
        "Player preferences could not be saved to \"" + StorePath() + "\": " + std::strerror(EFBIG);
    EXPECT_EQ(CountOccurrences(child.output + child.error, report), 1) << child.output << child.error;
    // A failed save leaves the previous file byte for byte as it was.
    EXPECT_EQ(ReadWholeFile(StorePath()), before);
    SavePlayerPrefs();
    EXPECT_EQ(PlayerPrefsRegistry::GetString("kept", "d"), "old");

    // A configuration folder that cannot be made: the store cannot be opened.
    WriteWholeFile(m_Config.File("file"), "");
    m_Environment.Set("XDG_CONFIG_HOME", m_Config.File("file").c_str());
    EXPECT_FALSE(PlayerPrefsRegistry::SetInt("a", 1));
}

TEST_F(PlayerPrefsTest, AReadOnlyConfigurationFolderIsReportedOnceAndTheGameGoesOn)
{
    // A folder the player may read but not write; a player run by root runs as nobody,
    // whom the folder's permissions bind.
    const std::string readOnly = m_Config.File("read-only");
    ASSERT_EQ(mkdir(readOnly.c_str(), 0755), 0);
    // Lets another user pass through the temporary folder to the read-only one inside it.
    ASSERT_EQ(chmod(m_Config.Path().c_str(), 0755), 0);
    m_Environment.Set("XDG_CONFIG_HOME", readOnly.c_str());
    const std::string store = GetRegistryStorePath(gSettings.company, gSettings.product);
    // Write permission is taken away last, once the folder is in place and its path is known.
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);

    const ChildResult child = RunInChild([] {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. Exit code 2 marks a failed switch and 3 a refused setter, which keeps them
        // apart from a wrong result, 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 2;
        int frames = 0;
        for (; frames < 3; ++frames)
        {
            if (!PlayerPrefsRegistry::SetInt("score", frames))
                return 3;
            SavePlayerPrefs();
        }
        return PlayerPrefsRegistry::GetInt("score", -1) == 2 && frames == 3 ? 0 : 1;
    });
    // Done before the assertions, because a failing ASSERT_TRUE leaves the test at once and the
    // folder would stay read-only during cleanup.
    chmod(readOnly.c_str(), 0755);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << child.output << child.error;
    const std::string report =
        "Player preferences could not be saved to \"" + store + "\": " + std::strerror(EACCES);
    // Three frames failed to save, but the report may appear only once across both streams.
    EXPECT_EQ(CountOccurrences(child.output + child.error, report), 1) << child.output << child.error;
    EXPECT_FALSE(std::filesystem::exists(store));
}
