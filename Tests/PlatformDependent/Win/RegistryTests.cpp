/*
 * Tests a store of named, typed values kept in one checksummed file for each pair of company and
 * product. Setters change the values in memory, Flush writes them out and a later Open decodes
 * them again. The fixture points XDG_CONFIG_HOME at a scratch folder, and the stores find their
 * place through that variable. Helpers build file bytes by hand, so the format is checked apart
 * from the encoder. The last test forks writers, kills them around their saves and checks that the
 * file still decodes to one whole generation.
 */
#include "PlatformDependent/Win/Registry.h"

#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ::testing::HasSubstr;

namespace
{
// Shifting puts the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02
// 01. The explicit length keeps zero bytes, at which a C string would end.
std::string Dword(std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    return std::string(bytes, 4);
}

// A file with a correct header and checksum around any payload.
std::string FileAround(const std::string& payload)
{
    // The header takes 16 bytes: four fixed letters, then version, payload size and checksum at
    // offsets 4, 8 and 12. The damage test alters single bytes at these offsets. The checksum
    // covers the payload alone, so a changed header field does not upset it.
    return "QRGS" + Dword(1) + Dword(static_cast<std::uint32_t>(payload.size())) + Dword(RegistryChecksum(payload)) +
           payload;
}

// One value is its name length, name, type, data length and data. A one-letter name with a
// four-byte number takes 4 + 1 + 4 + 4 + 4 = 17 bytes.
std::string ValueBytes(const std::string& name, std::uint32_t type, const std::string& data)
{
    return Dword(static_cast<std::uint32_t>(name.size())) + name + Dword(type) +
           Dword(static_cast<std::uint32_t>(data.size())) + data;
}

// Each test has its own configuration folder, two levels below a scratch folder so that
// an escape through ".." would land in the scratch folder where the test can see it.
class RegistryTest : public ::testing::Test
{
protected:
    RegistryTest() : m_Config(m_Scratch / "config/home")
    {
        std::filesystem::create_directories(m_Config);
        // Set in the constructor so that it is in force before a test body asks for a store path.
        m_Environment.Set("XDG_CONFIG_HOME", m_Config.c_str());
    }

    // Declared first because m_Config is built from it. The environment object comes last and so
    // is destroyed before the folder its variable points into.
    TemporaryFolder m_Scratch;
    std::string m_Config;
    ScopedEnvironment m_Environment;
};

// Values already in the store stay unless they are named here. A failed ASSERT returns from this
// helper only: the failure is recorded, but the calling test goes on.
void SaveValues(const std::string& company, const std::string& product,
                const std::vector<std::pair<std::string, std::uint32_t>>& values)
{
    RegistryStore store;
    ASSERT_TRUE(store.Open(company, product, kRegistryWrite));
    for (const auto& [name, value] : values)
        store.SetDword(name, value);
    ASSERT_TRUE(store.Flush());
}

std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}
} // namespace

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytesAcrossOpens)
{
    // The length is given because the data begins with a zero byte; without it the string would
    // come out empty.
    const std::string binary("\0\x01\xFF\0", 4);
    {
        RegistryStore store;
        ASSERT_TRUE(store.Open("Company", "Product", kRegistryWrite));
        store.SetDword("dword", 0xDEADBEEF);
        store.SetString("text", "h\xC3\xA9llo");
        store.SetBinary("binary", binary);
        store.SetString("", "unnamed");
        ASSERT_TRUE(store.Flush());
    }
    RegistryStore store;
    ASSERT_TRUE(store.Open("Company", "Product", kRegistryRead));
    EXPECT_EQ(store.GetValues().size(), 4u);

    struct Expected
    {
        const char* name;
        RegistryValueType type;
        std::string data;
    };
    // Strings are stored with an ending zero that SetString adds: the accented text is six bytes
    // in UTF-8 and seven in the store. The empty name is a name like the others and can be looked
    // up.
    const Expected expected[] = {
        {"dword", kRegistryDword, Dword(0xDEADBEEF)},
        {"text", kRegistryString, std::string("h\xC3\xA9llo\0", 7)},
        {"binary", kRegistryBinary, binary},
        {"", kRegistryString, std::string("unnamed\0", 8)},
    };
    for (const Expected& e : expected)
    {
        RegistryValueType type;
        std::string data;
        ASSERT_TRUE(store.QueryValue(e.name, type, data)) << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        EXPECT_EQ(data, e.data) << e.name;
    }
}

TEST_F(RegistryTest, TypedReadsAcceptOnlyTheirTypesAndSizes)
{
    struct Case
    {
        RegistryValueType type;
        std::string data;
        bool dword;
        std::uint32_t dwordValue;
        bool string;
        std::string text;
    };
    // GetDword accepts four bytes of dword or binary type, low byte first, and refuses two or
    // eight bytes. GetString insists on the string type and stops at the first zero, so six bytes
    // holding ab, zero, cd, zero read as "ab". An ending zero may be absent, as with "1234", but a
    // string value with no bytes at all is refused, while a single zero reads as an empty text.
    const Case cases[] = {
        {kRegistryDword, Dword(7), true, 7, false, ""},
        {kRegistryBinary, Dword(0x01020304), true, 0x01020304, false, ""},
        {kRegistryBinary, std::string(8, '\1'), false, 0, false, ""},
        {kRegistryDword, std::string(2, '\1'), false, 0, false, ""},
        {kRegistryString, std::string("1234", 4), false, 0, true, "1234"},
        {kRegistryString, std::string("ab\0cd\0", 6), false, 0, true, "ab"},
        {kRegistryString, std::string("\0", 1), false, 0, true, ""},
        {kRegistryString, "", false, 0, false, ""},
    };
    RegistryStore store;
    ASSERT_TRUE(store.Open("Company", "Product", kRegistryWrite));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.data.size() << " bytes");
        // The same name is used for each case, so this also replaces the type left by the case
        // before.
        store.SetValue("value", c.type, c.data);
        std::uint32_t dword = 0;
        std::string text;
        ASSERT_EQ(store.GetDword("value", dword), c.dword);
        // After a refused read only the answer counts; nothing is expected of the output variable.
        if (c.dword)
        {
            EXPECT_EQ(dword, c.dwordValue);
        }
        ASSERT_EQ(store.GetString("value", text), c.string);
        if (c.string)
        {
            EXPECT_EQ(text, c.text);
        }
        // A value that a typed read refuses is still present.
        EXPECT_TRUE(store.HasValue("value"));
    }
}

TEST_F(RegistryTest, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling)
{
    RegistryStore store;
    ASSERT_TRUE(store.Open("Company", "Product", kRegistryWrite));
    store.SetDword("Screen Width", 1);
    // Replaces the 1 under the first spelling instead of adding a second value.
    store.SetDword("SCREEN width", 2);
    store.SetDword("\xC3\x89t\xC3\xA9", 3);
    store.SetDword("\xC3\xA9t\xC3\xA9", 4);
    ASSERT_TRUE(store.Flush());

    ASSERT_TRUE(store.Open("Company", "Product", kRegistryRead));
    std::uint32_t value = 0;
    EXPECT_TRUE(store.GetDword("screen WIDTH", value));
    EXPECT_EQ(value, 2u);
    // The map key is the name with its ASCII letters lowered, while the entry keeps the spelling
    // of the first write.
    EXPECT_EQ(store.GetValues().at("screen width").name, "Screen Width");
    // Only ASCII letters fold: the two accented spellings stay two values.
    EXPECT_EQ(store.GetValues().size(), 3u);
    EXPECT_TRUE(store.DeleteValue("SCREEN WIDTH"));
    EXPECT_FALSE(store.HasValue("Screen Width"));
    EXPECT_FALSE(store.DeleteValue("Screen Width"));
}

TEST_F(RegistryTest, FileLayoutIsTheDocumentedOne)
{
    // The checksum is the common CRC-32, so other tools can check a store.
    EXPECT_EQ(RegistryChecksum("123456789"), 0xCBF43926u);

    RegistryValues values;
    // The key is the lowered name and the entry holds the spelling. Only the spelling goes into
    // the file, and decoding derives the key "a" from it again.
    values["a"] = RegistryValue{"A", kRegistryDword, Dword(5)};
    // The payload starts with the number of values, followed by the values themselves.
    const std::string payload = Dword(1) + ValueBytes("A", kRegistryDword, Dword(5));
    EXPECT_EQ(EncodeRegistryFile(values), FileAround(payload));

    RegistryValues decoded;
    std::string fault;
    ASSERT_TRUE(DecodeRegistryFile(FileAround(payload), decoded, fault)) << fault;
    ASSERT_EQ(decoded.count("a"), 1u);
    EXPECT_EQ(decoded.at("a").name, "A");
}

TEST_F(RegistryTest, ReadingNeedsAStoreAndWritingMakesItsFoldersOnlyWhenSaving)
{
    const std::string path = GetRegistryStorePath("Company", "Product");
    EXPECT_EQ(path, m_Config + "/Company/Product.prefs");

    RegistryStore store;
    EXPECT_FALSE(store.Open("Company", "Product", kRegistryRead));
    EXPECT_FALSE(PathExists(m_Config + "/Company"));
    // The failed open left nothing to write to, so this change is dropped and does not turn up in
    // the store saved further down.
    store.SetDword("ignored", 1);
    EXPECT_FALSE(store.Flush());

    ASSERT_TRUE(store.Open("Company", "Product", kRegistryWrite));
    struct stat info;
    ASSERT_EQ(stat((m_Config + "/Company").c_str(), &info), 0);
    // Only the owner may enter the company folder. It is checked before the first Flush, because
    // opening for writing makes the folder while the file itself waits for the save.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(PathExists(path));
    // An empty store is saved too: the store exists once it has been opened for writing.
    ASSERT_TRUE(store.Flush());
    EXPECT_TRUE(store.Open("Company", "Product", kRegistryRead));
    EXPECT_TRUE(store.GetValues().empty());
}

TEST_F(RegistryTest, WritingLaterOpensAMissingStoreEmptyAndMakesItsFoldersOnlyForAChange)
{
    const std::string path = GetRegistryStorePath("Company", "Product");
    RegistryStore store;
    ASSERT_TRUE(store.Open("Company", "Product", kRegistryWriteLater));
    EXPECT_FALSE(store.HasUnsavedChanges());
    // With no change pending, Flush succeeds and writes nothing. A store opened with
    // kRegistryWrite differs: it makes its folder on opening and saves even when empty.
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(PathExists(m_Config + "/Company"));

    store.SetDword("value", 1);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(store.GetSaveError(), 0);
    RegistryStore reader;
    std::uint32_t value = 0;
    EXPECT_TRUE(reader.Open("Company", "Product", kRegistryRead) && reader.GetDword("value", value));
    EXPECT_EQ(value, 1u);

    // A file that took the company folder's place after the store opened: the save fails
    // with the system's reason.
    ASSERT_TRUE(store.Open("Blocked", "Product", kRegistryWriteLater));
    WriteTestFile(m_Config + "/Blocked", "");
    store.SetDword("value", 1);
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.GetSaveError(), EEXIST);
    // A failed save keeps the change pending instead of forgetting it.
    EXPECT_TRUE(store.HasUnsavedChanges());
}

TEST_F(RegistryTest, FileChangedSeesOtherWritersButNotTheStoresOwnSaves)
{
    RegistryStore store;
    ASSERT_TRUE(store.Open("Company", "Product", kRegistryWriteLater));
    // There was no file at the open and there is none now, which counts as unchanged.
    EXPECT_FALSE(store.FileChanged());
    store.SetDword("mine", 1);
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(store.FileChanged());

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const std::string path = GetRegistryStorePath("Company", "Product");
    // Saving 2 in place of 1 gives a file of equal length, so size alone cannot reveal another
    // writer. The rewrite in place and the deletion cover changes that do not come from a store's
    // save.
    const Case cases[] = {
        {"another store's save of the same size", [] { SaveValues("Company", "Product", {{"mine", 2}}); }},
        {"a rewrite in place", [&] { WriteTestFile(path, "damaged"); }},
        {"a deletion", [] { RegistryStore::Delete("Company", "Product"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Opening and saving again gives each case a fresh starting point, even when the case
        // before left damaged contents.
        ASSERT_TRUE(store.Open("Company", "Product", kRegistryWriteLater));
        store.SetDword("mine", 1);
        ASSERT_TRUE(store.Flush());
        c.change();
        EXPECT_TRUE(store.FileChanged());
    }
}

TEST_F(RegistryTest, UnreadableStoresAndFoldersFailToOpen)
{
    // A folder standing where the file belongs cannot be read at all, and that fails the open.
    // Bytes that can be read but make no sense are treated differently: they open as an empty
    // store.
    std::filesystem::create_directories(m_Config + "/Company/Product.prefs");
    RegistryStore store;
    EXPECT_FALSE(store.Open("Company", "Product", kRegistryRead));
    EXPECT_FALSE(store.Open("Company", "Product", kRegistryWrite));

    WriteTestFile(m_Config + "/File", "not a folder");
    // Here the company folder cannot be made, because a plain file has its name.
    EXPECT_FALSE(store.Open("File", "Product", kRegistryWrite));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.Flush());
}

TEST_F(RegistryTest, DamagedStoresReadAsEmptyWithAWarningAndTheNextSaveReplacesThem)
{
    RegistryValues good;
    good["kept"] = RegistryValue{"kept", kRegistryDword, Dword(1)};
    const std::string valid = EncodeRegistryFile(good);
    std::string flipped = valid;
    // The last byte belongs to the value's data, so the payload no longer fits its checksum.
    flipped.back() ^= 0x40;
    std::string badChecksum = valid;
    // Offset 12 is the first byte of the checksum, so here the payload is intact and the header is
    // wrong.
    badChecksum[12] ^= 0x01;
    std::string badVersion = valid;
    // Offset 4 is the low byte of the version, which turns 1 into 2.
    badVersion[4] = 2;

    struct Case
    {
        const char* what;
        std::string file;
        const char* reason;
    };
    // The payload of the valid file is 4 bytes of count plus 4 + 4 + 4 + 4 + 4 for the value
    // "kept", 24 in all, hence 23 and 25 when a byte is cut or added. The cases built with
    // FileAround carry a correct header and checksum, so only the parsing of the values can reject
    // them: a count too high, bytes left over, an unknown type, a name length beyond the data, or
    // two names that fold to one key.
    const Case cases[] = {
        {"empty", "", "shorter than its header"},
        {"torn header", valid.substr(0, 10), "shorter than its header"},
        {"torn payload", valid.substr(0, valid.size() - 1), "payload of 23 bytes where its header says 24"},
        {"trailing byte", valid + "x", "payload of 25 bytes where its header says 24"},
        {"garbage", std::string(200, '\x5A'), "not a registry store"},
        {"newer version", badVersion, "unknown format version 2"},
        {"flipped data byte", flipped, "checksum mismatch"},
        {"wrong checksum", badChecksum, "checksum mismatch"},
        {"count beyond values", FileAround(Dword(2) + ValueBytes("a", kRegistryDword, Dword(1))), "malformed"},
        {"bytes after values", FileAround(Dword(1) + ValueBytes("a", kRegistryDword, Dword(1)) + "z"), "malformed"},
        {"unknown type", FileAround(Dword(1) + ValueBytes("a", 7, "x")), "malformed"},
        {"name past the end", FileAround(Dword(1) + Dword(0xFFFFFFF0) + "a"), "malformed"},
        {"names equal but for case",
         FileAround(Dword(2) + ValueBytes("a", kRegistryDword, Dword(1)) + ValueBytes("A", kRegistryDword, Dword(2))),
         "malformed"},
    };
    const std::string path = GetRegistryStorePath("Company", "Product");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteTestFile(path, c.file);
        RegistryStore store;
        bool opened;
        std::string printed;
        {
            // The warning comes out during Open, so the capture spans just that call, and its text
            // must be taken before the capture goes out of scope. Assertions stay outside, where
            // their messages are not swallowed.
            CapturedOutput output;
            opened = store.Open("Company", "Product", kRegistryRead);
            printed = output.Text();
        }
        ASSERT_TRUE(opened);
        EXPECT_TRUE(store.GetValues().empty());
        EXPECT_THAT(printed, HasSubstr("Registry store \"" + path + "\" is damaged (" + c.reason));
        EXPECT_THAT(printed, HasSubstr("it is read as empty and the next save replaces it."));

        // Opening for writing also starts from an empty store, so the save leaves "new" as the
        // only value and nothing of the damaged contents.
        ASSERT_TRUE(store.Open("Company", "Product", kRegistryWrite));
        store.SetDword("new", 2);
        ASSERT_TRUE(store.Flush());
        RegistryValues saved;
        std::string fault;
        ASSERT_TRUE(DecodeRegistryFile(ReadTestFile(path), saved, fault)) << fault;
        EXPECT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.count("new"), 1u);
    }
}

TEST_F(RegistryTest, NamesBecomeSingleDistinctComponentsInsideTheConfigFolder)
{
    struct Case
    {
        std::string company;
        std::string product;
        const char* file; // below the configuration folder
    };
    // A dot at the start is written as %2E, so no component can be "." or "..", while later dots
    // stay. Slashes, backslashes, control bytes and the percent sign become a percent and two hex
    // digits. Escaping the percent keeps names distinct: the product "%2E" becomes %252E and
    // cannot meet the product ".". An empty name becomes a lone percent, which a real percent,
    // written %25, cannot produce. Other bytes pass through, even FF, which is not valid UTF-8.
    const Case cases[] = {
        {"../../x", "a/b", "%2E.%2F..%2Fx/a%2Fb.prefs"},
        {"a/b", "../../x", "a%2Fb/%2E.%2F..%2Fx.prefs"},
        {"", "", "%/%.prefs"},
        {".", "..", "%2E/%2E..prefs"},
        {"%", "%2E", "%25/%252E.prefs"},
        {"A\\B", ".hidden", "A%5CB/%2Ehidden.prefs"},
        {std::string("\x01\n\x7F", 3), "tab\there", "%01%0A%7F/tab%09here.prefs"},
        {"Caf\xC3\xA9 Games", "\xE5\x90\x8D\xFF", "Caf\xC3\xA9 Games/\xE5\x90\x8D\xFF.prefs"},
        {"YourCompanyName", "My Game v1.2", "YourCompanyName/My Game v1.2.prefs"},
    };
    // Each pair saves its own number, and the second loop counts again from zero in the same
    // order. Two pairs sharing a file would show as the later number read for the earlier pair.
    std::uint32_t marker = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(GetRegistryStorePath(c.company, c.product), m_Config + "/" + c.file);
        SaveValues(c.company, c.product, {{"marker", ++marker}});
    }

    // Every pair got a file of its own, and nothing was written outside the folder.
    EXPECT_EQ(FilesBelow(m_Scratch / "config").size(), std::size(cases));
    marker = 0;
    for (const Case& c : cases)
    {
        RegistryStore store;
        std::uint32_t value = 0;
        ASSERT_TRUE(store.Open(c.company, c.product, kRegistryRead)) << c.file;
        EXPECT_TRUE(store.GetDword("marker", value));
        EXPECT_EQ(value, ++marker) << c.file;
    }
}

TEST_F(RegistryTest, ConfigFolderIsXdgConfigHomeWhenAbsoluteElseTheHomeConfigFolder)
{
    struct Case
    {
        const char* xdg;
        const char* home;
        const char* expected; // null: the account's home folder + "/.config"
    };
    // An empty or relative XDG_CONFIG_HOME is passed over as if it were unset, and a relative HOME
    // likewise. A null entry stands for an unset variable.
    const Case cases[] = {
        {"/xdg/config", "/home/player", "/xdg/config"},
        {"relative/config", "/home/player", "/home/player/.config"},
        {"", "/home/player", "/home/player/.config"},
        {nullptr, "/home/player", "/home/player/.config"},
        {nullptr, nullptr, nullptr},
        {nullptr, "relative", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.xdg ? c.xdg : "(unset)") << ", " << (c.home ? c.home : "(unset)"));
        ScopedEnvironment environment;
        environment.Set("XDG_CONFIG_HOME", c.xdg);
        environment.Set("HOME", c.home);
        const std::string folder = GetRegistryFolder();
        if (c.expected != nullptr)
        {
            EXPECT_EQ(folder, c.expected);
        }
        else
        {
            // The account's home folder differs between machines, so only the form of the answer
            // is checked: an absolute path with the right ending.
            ASSERT_FALSE(folder.empty());
            EXPECT_EQ(folder.front(), '/');
            EXPECT_THAT(folder, ::testing::EndsWith("/.config"));
        }
    }
}

TEST_F(RegistryTest, DeletingAStoreLeavesTheCompanyFolderAndOtherStores)
{
    // One neighbour shares the company and the other shares the product name, so a deletion that
    // matched on only one of the two would show.
    SaveValues("A", "P", {{"v", 1}});
    SaveValues("A", "Q", {{"v", 2}});
    SaveValues("B", "P", {{"v", 3}});

    EXPECT_TRUE(RegistryStore::Delete("A", "P"));
    EXPECT_FALSE(PathExists(GetRegistryStorePath("A", "P")));
    EXPECT_TRUE(std::filesystem::is_directory(m_Config + "/A"));
    EXPECT_TRUE(PathExists(GetRegistryStorePath("A", "Q")));
    EXPECT_TRUE(PathExists(GetRegistryStorePath("B", "P")));
    // Nothing left to delete is not a failure.
    EXPECT_TRUE(RegistryStore::Delete("A", "P"));
    // Here even the company folder is absent.
    EXPECT_TRUE(RegistryStore::Delete("Nobody", "P"));
}

namespace
{
// With texts of a little over 1000 bytes each, one save comes to about a megabyte.
constexpr int kKillTestValues = 1000;
const char* const kKillTestCompany = "Company";
const char* const kKillTestProduct = "Product";

// The text of value i in generation g: long enough that a save takes a while.
std::string GenerationText(std::uint32_t generation, int index)
{
    // The filler repeats after 26 values, so 0 and 26 both get "a"; the index in front still tells
    // them apart.
    const char filler = static_cast<char>('a' + index % 26);
    return std::to_string(generation) + ":" + std::to_string(index) + ":" + std::string(1000, filler);
}

// Changes memory only; the caller has to Flush. The generation goes into the same save as the
// texts that carry it, so a file mixed from two saves would contradict itself.
void SaveGeneration(RegistryStore& store, std::uint32_t generation)
{
    for (int i = 0; i < kKillTestValues; ++i)
        store.SetString("value " + std::to_string(i), GenerationText(generation, i));
    store.SetDword("generation", generation);
}

// Saves one generation after the other until killed, writing "b" to `progress` when a
// save begins and "e" when it has ended; gives up after a while in case the test that
// forked it is gone.
[[noreturn]] void SaveGenerationsForever(int progress)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
    {
        RegistryStore store;
        std::uint32_t generation = 0;
        // Each round continues from the generation on disk, so the test must save a first one
        // before it forks. The exit codes differ so that the status printed by the parent tells
        // which step failed.
        if (!store.Open(kKillTestCompany, kKillTestProduct, kRegistryWrite) ||
            !store.GetDword("generation", generation))
            _exit(2);
        SaveGeneration(store, generation + 1);
        // Evaluation runs from left to right, so "b" is sent before the save starts and "e" only
        // after it succeeded. The parent takes its timing from these two bytes.
        if (write(progress, "b", 1) != 1 || !store.Flush() || write(progress, "e", 1) != 1)
            _exit(3);
    }
    // Leaving through _exit skips the exit handlers and stdio buffers that the child inherited
    // from the test process.
    _exit(4);
}

// Waits at most `limit` for the byte from the descriptor.
bool WaitForByte(int descriptor, char expected, std::chrono::milliseconds limit)
{
    pollfd entry = {descriptor, POLLIN, 0};
    char byte = 0;
    // When the writing side has closed, poll returns too, and read then gives 0 bytes. A dead
    // child therefore answers false at once instead of using up the limit.
    return poll(&entry, 1, static_cast<int>(limit.count())) == 1 && read(descriptor, &byte, 1) == 1 &&
           byte == expected;
}

// Waits at most `limit` until the file's identity, size or time of change differs from now.
bool WaitForFileChange(const std::string& path, std::chrono::milliseconds limit)
{
    struct stat before;
    if (stat(path.c_str(), &before) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The loop does not sleep, so that the kill can follow the change as closely as possible.
    while (std::chrono::steady_clock::now() < deadline)
    {
        struct stat now;
        // A new inode counts because a file put in place by a rename may match the old one in
        // size. A file that has vanished counts as changed as well.
        if (stat(path.c_str(), &now) != 0 || now.st_ino != before.st_ino || now.st_size != before.st_size ||
            now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            return true;
    }
    return false;
}

bool IsTemporaryOf(const std::string& name, const std::string& storeName)
{
    // For the store Product.prefs, a name such as Product.prefs.x is a temporary file, while the
    // store itself is not.
    return name != storeName && name.rfind(storeName + ".", 0) == 0;
}

// Waits at most `limit` until a temporary file of the store shows in the folder.
bool WaitForTemporary(const std::string& folder, const std::string& storeName, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Lists the folder again and again without sleeping, since the file sought may be short-lived.
    while (std::chrono::steady_clock::now() < deadline)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (IsTemporaryOf(entry.path().filename().string(), storeName))
                return true;
    }
    return false;
}

// Waits at most `limit` for the child; a child still running is killed and reaped.
bool WaitForChild(pid_t child, int& status, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // WNOHANG returns 0 while the child still runs, which lets the loop keep to its limit.
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child)
            return true;
        if (waited < 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    // This wait has no limit, but the child has just been sent SIGKILL. Collecting it keeps a
    // zombie from staying behind.
    waitpid(child, &status, 0);
    return false;
}

// Removes the temporary files that killed writers left; answers how many there were.
int RemoveLeftTemporaries(const std::string& folder, const std::string& storeName)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (IsTemporaryOf(entry.path().filename().string(), storeName))
        {
            std::filesystem::remove(entry.path());
            ++count;
        }
    }
    return count;
}
} // namespace

TEST_F(RegistryTest, AWriterKilledAtAnyMomentLeavesACompleteStore)
{
    {
        RegistryStore store;
        ASSERT_TRUE(store.Open(kKillTestCompany, kKillTestProduct, kRegistryWrite));
        // The writers read the generation before their first save and exit if it is missing, so
        // generation 0 must be on disk before the fork.
        SaveGeneration(store, 0);
        // The writers do not set this value again, so it survives only if each save carries over
        // what its open had loaded.
        store.SetString("saved before", "must survive");
        ASSERT_TRUE(store.Flush());
    }
    const std::string path = GetRegistryStorePath(kKillTestCompany, kKillTestProduct);
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string storeName = path.substr(path.rfind('/') + 1);

    const unsigned seed = std::random_device()();
    // The seed is shown with a failure, so the random delays can be produced again.
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);

    std::uint32_t lastGeneration = 0;
    int killedWhileSaving = 0;
    for (int attempt = 0; attempt < 12; ++attempt)
    {
        SCOPED_TRACE(::testing::Message() << "attempt " << attempt);
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        // Empties the stdio buffers first, so that the child does not start with a copy of pending
        // output.
        std::fflush(nullptr);
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(progress[0]);
            SaveGenerationsForever(progress[1]);
        }
        // As long as the parent held this end open, the death of the child would not read as end
        // of file, and WaitForByte would wait out its whole limit.
        close(progress[1]);

        // One save completes; it tells how long a whole round and the save itself take,
        // however loaded the machine is. The kill then falls anywhere in the next round,
        // anywhere in its save, the moment its save first changes the store's file, or
        // while its save writes the temporary file.
        constexpr std::chrono::seconds kLimit(30);
        bool running = WaitForByte(progress[0], 'b', kLimit);
        const auto saveBegan = std::chrono::steady_clock::now();
        running = running && WaitForByte(progress[0], 'e', kLimit);
        const auto saveEnded = std::chrono::steady_clock::now();
        // Twelve attempts give each of the four aims three tries. Aim 0 starts its delay right
        // after the first save; the others first wait for the next "b" and so begin inside the
        // second save.
        const int aim = attempt % 4;
        if (running && aim != 0)
            running = WaitForByte(progress[0], 'b', kLimit);
        if (running && aim == 2)
        {
            running = WaitForFileChange(path, kLimit);
        }
        else if (running && aim == 3)
        {
            running = WaitForTemporary(folder, storeName, kLimit);
        }
        else if (running)
        {
            // If the round took 300 ms and its save 200 ms, aim 0 picks a delay from 0 to 300 ms
            // and aim 1 from 0 to 200 ms.
            const auto window =
                std::chrono::duration_cast<std::chrono::microseconds>(saveEnded - (aim == 0 ? started : saveBegan));
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, window.count())(random)));
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        // The child is collected and the pipe closed before the results are asserted, so a failed
        // wait does not leave a writer running into the checks or past the test.
        const bool reaped = WaitForChild(child, status, std::chrono::seconds(10));
        close(progress[0]);
        ASSERT_TRUE(reaped);
        ASSERT_TRUE(running) << "status " << status;
        // Killed, not ended by a failure of its own.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        RegistryValues values;
        std::string fault;
        ASSERT_TRUE(DecodeRegistryFile(ReadTestFile(path), values, fault)) << fault;
        // The thousand texts plus "generation" and "saved before" make 1002 values.
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kKillTestValues) + 2);
        ASSERT_EQ(values.at("saved before").data, std::string("must survive\0", 13));
        const std::string& generationBytes = values.at("generation").data;
        ASSERT_EQ(generationBytes.size(), 4u);
        std::uint32_t generation;
        std::memcpy(&generation, generationBytes.data(), 4);
        // The "e" arrived before the kill, so at least one new generation has reached the disk; a
        // later save may have got through as well.
        ASSERT_GT(generation, lastGeneration);
        // Each text names its generation, so a single value left from another save fails here. The
        // added zero is the one stored at the end of a string.
        for (int i = 0; i < kKillTestValues; ++i)
            ASSERT_EQ(values.at("value " + std::to_string(i)).data, GenerationText(generation, i) + '\0') << i;
        lastGeneration = generation;

        // A temporary file left behind shows that the kill interrupted a save. It must be removed
        // before the next attempt, or WaitForTemporary would find the old file at once and the
        // kill would no longer be timed by the new save.
        if (RemoveLeftTemporaries(folder, storeName) > 0)
            ++killedWhileSaving;
    }
    // Some kills did land in the middle of a save.
    EXPECT_GT(killedWhileSaving, 0);
}
