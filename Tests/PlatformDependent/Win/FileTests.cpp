/*
 * Exercises the File class on real files: open modes, positioned reads and writes, size limits,
 * error reports and sharing between handles. Much of it concerns the position that File remembers,
 * which lets a transfer that continues the previous one skip the seek and which must be distrusted
 * after a failure. Operations run inside a capture that collects their printed reports, and the
 * results are checked once the capture has ended. Temporary folders hold the data, and sparse
 * files stand in for huge ones.
 */
#include "PlatformDependent/Win/File.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// The printed reports hold the message, ended by the report's decoration, from this source file.
::testing::AssertionResult Reports(const std::string& printed, const std::string& message)
{
    // Tries every occurrence, since an earlier one may be just the start of a longer message or
    // path.
    for (std::size_t at = printed.find(message); at != std::string::npos; at = printed.find(message, at + 1))
    {
        const std::size_t end = at + message.size();
        // The character after the message must be a space or a line end, so a report about
        // "data.bin2" does not pass for one about "data.bin". A message that ends the output has
        // no decoration and does not count.
        if (end < printed.size() && (printed[end] == ' ' || printed[end] == '\n'))
        {
            const std::size_t source = printed.find("Filename: ..\\..\\PlatformDependent\\Win\\File Line: ", end);
            if (source != std::string::npos)
                return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no report \"" << message << "\" from File in:\n" << printed;
}

// What the action printed; checks stay outside, where gtest's own output is not captured.
template <class Action>
std::string Captured(Action action)
{
    // The action hands its results back through variables captured by reference, because only the
    // printed text is returned here.
    CapturedOutput output;
    action();
    return output.Text();
}

long long SizeOnDisk(const std::string& path)
{
    // Gives the file's length, not the blocks it occupies, so a sparse file counts in full. It
    // asks the system directly, which keeps the check independent of GetFileSize, and the 64-bit
    // result holds sizes beyond 4 GiB.
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// A file of the given size that takes no disk space.
void MakeSparseFile(const std::string& path, long long size)
{
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(handle, 0);
    ASSERT_EQ(ftruncate(handle, size), 0);
    close(handle);
}
} // namespace

TEST(File, OpenModesTruncateKeepOrCreate)
{
    struct Case
    {
        int mode;
        bool exists;
        bool opens;
        const char* contentsAfter; // null: the file stays missing
    };
    // Reading needs an existing file, writing empties or creates it, and read-write keeps or
    // creates it. The modes 3 and -1 are refused before anything is touched: "hello" survives and
    // no file appears.
    const Case cases[] = {
        {kReadPermission, true, true, "hello"},       {kReadPermission, false, false, nullptr},
        {kWritePermission, true, true, ""},           {kWritePermission, false, true, ""},
        {kReadWritePermission, true, true, "hello"},  {kReadWritePermission, false, true, ""},
        {3, true, false, "hello"},                    {-1, false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder folder;
        const std::string path = folder / "file.bin";
        if (c.exists)
            WriteTestFile(path, "hello");
        File file;
        EXPECT_EQ(file.Open(path, c.mode), c.opens) << "mode " << c.mode << " exists " << c.exists;
        // Also runs after a refused open, so closing without a handle has to be harmless.
        file.Close();
        if (c.contentsAfter)
            EXPECT_EQ(ReadTestFile(path), c.contentsAfter) << "mode " << c.mode;
        else
            EXPECT_FALSE(PathExists(path)) << "mode " << c.mode;
    }
}

TEST(File, OpenRefusesDirectories)
{
    TemporaryFolder folder;
    File file;
    // POSIX lets a folder be opened read-only, so a successful system open is not enough to accept
    // the path.
    EXPECT_FALSE(file.Open(folder.Path(), kReadPermission));
    EXPECT_FALSE(file.Open(folder.Path(), kReadWritePermission));
}

TEST(File, ShortReadFailsAndNextReadSeeksAgain)
{
    TemporaryFolder folder;
    const std::string path = folder / "fifty.bin";
    WriteTestFile(path, std::string(25, 'a') + std::string(25, 'b'));
    File file;
    ASSERT_TRUE(file.Open(path, kReadPermission));

    char buffer[100];
    int shortRead = -1;
    // Asks for 100 bytes of a 50-byte file. A short read counts as a failure, so the result is 0
    // and not 50.
    const std::string failure = Captured([&] { shortRead = file.Read(0, buffer, 100); });
    EXPECT_EQ(shortRead, 0);
    EXPECT_TRUE(Reports(failure, "Reading from file " + path));

    // The failed read left the handle at the end; position 0 must be sought again.
    int whole = -1, part = -1;
    std::string wholeText, partText;
    const std::string reports = Captured([&] {
        whole = file.Read(0, buffer, 50);
        wholeText.assign(buffer, 50);
        // Bytes 20 to 24 are a's and 25 to 29 are b's. The previous read ended at 50, so this one
        // has to seek back.
        part = file.Read(20, buffer, 10);
        partText.assign(buffer, 10);
    });
    EXPECT_EQ(whole, 50);
    EXPECT_EQ(wholeText, std::string(25, 'a') + std::string(25, 'b'));
    EXPECT_EQ(part, 10);
    EXPECT_EQ(partText, "aaaaabbbbb");
    EXPECT_EQ(reports, "");
}

TEST(File, ConsecutiveReadsDoNotSeek)
{
    // A pipe cannot seek: reads that continue where the last one ended must still work,
    // and a read elsewhere must try to seek.
    TemporaryFolder folder;
    const std::string path = folder / "pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening the pipe for both directions keeps this call from waiting for a reader, and gives
    // File's later read-only open the writer it would otherwise wait for.
    const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The reads below take 4 + 4 of these 10 bytes. The pipe never runs dry, so no read blocks.
    ASSERT_EQ(write(writer, "0123456789", 10), 10);

    File file;
    ASSERT_TRUE(file.Open(path, kReadPermission));
    char buffer[4];
    int first = -1, second = -1;
    std::string text;
    // A fresh handle stands at 0, so the first read needs no seek; it leaves the position at 4,
    // exactly where the second one starts.
    const std::string continuing = Captured([&] {
        first = file.Read(0, buffer, 4);
        text.assign(buffer, 4);
        second = file.Read(4, buffer, 4);
        text.append(buffer, 4);
    });
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(text, "01234567");
    EXPECT_EQ(continuing, "");

    int elsewhere = -1;
    // The position is now 8 and 0 is asked for. Two bytes still wait in the pipe, so a read that
    // skipped the seek would succeed with the wrong data.
    const std::string seeking = Captured([&] { elsewhere = file.Read(0, buffer, 2); });
    EXPECT_EQ(elsewhere, 0);
    EXPECT_TRUE(Reports(seeking, "Seeking in file " + path));
    file.Close();
    close(writer);
}

TEST(File, OperationsWithoutHandleReportNotOpened)
{
    TemporaryFolder folder;
    // Three ways to have no handle: never opened, failed to open, and opened then closed. All of
    // them must behave alike.
    File neverOpened;
    File failedOpen;
    EXPECT_FALSE(failedOpen.Open(folder / "missing.bin", kReadPermission));
    File closedAgain;
    ASSERT_TRUE(closedAgain.Open(folder / "made.bin", kWritePermission));
    EXPECT_TRUE(closedAgain.Close());

    const std::string readReport = "Reading failed because the file was not opened";
    const std::string writeReport = "Writing failed because the file was not opened";
    for (File* file : {&neverOpened, &failedOpen, &closedAgain})
    {
        char buffer[4] = {};
        int read = -1;
        // Starts from the opposite of the expected results, so a call that never ran cannot pass.
        bool written = true, appended = true;
        const std::string reports = Captured([&] {
            read = file->Read(0, buffer, 4);
            written = file->Write(0, buffer, 4);
            appended = file->WriteAtCurrentPosition(buffer, 4);
        });
        EXPECT_EQ(read, 0);
        EXPECT_FALSE(written);
        EXPECT_FALSE(appended);
        EXPECT_TRUE(Reports(reports, readReport));
        const std::size_t first = reports.find(writeReport);
        EXPECT_TRUE(Reports(reports, writeReport));
        // Both write calls print the same message, so a second occurrence is looked for after the
        // first. If there is none at all, first is npos, first + 1 wraps to 0 and this search
        // fails as well.
        EXPECT_NE(reports.find(writeReport, first + 1), std::string::npos) << "both writes report";
    }
}

TEST(File, NegativePositionIsSoughtAndRefused)
{
    TemporaryFolder folder;
    const std::string path = folder / "data.bin";
    WriteTestFile(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, kReadWritePermission));
    char buffer[4];
    // Moves the handle to 4, so a read that ignored the bad position would return "4567" instead
    // of failing.
    ASSERT_EQ(file.Read(0, buffer, 4), 4);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The second attempt comes after a failure, when -1 is the stored position:
        // it must not read at wherever the handle stands.
        int read = -1;
        bool written = true;
        const std::string reports = Captured([&] {
            read = file.Read(-1, buffer, 4);
            written = file.Write(-1, "ab", 2);
        });
        EXPECT_EQ(read, 0);
        EXPECT_FALSE(written);
        EXPECT_TRUE(Reports(reports, "Seeking in file " + path));
        // The refusal has to come from the seek; a read report would mean that the transfer had
        // been tried.
        EXPECT_THAT(reports, Not(HasSubstr("Reading from file")));
    }
    EXPECT_EQ(ReadTestFile(path), "0123456789");
}

TEST(File, WritesLandAtTheirPositions)
{
    TemporaryFolder folder;
    const std::string path = folder / "data.bin";
    WriteTestFile(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, kReadWritePermission));
    char buffer[3];
    bool results[4] = {};
    int read = -1;
    // Starting from "0123456789": "ab" at 2 leaves the position at 4, where "cd" lands. "ef" at 12
    // passes the end and leaves bytes 10 and 11 as zeros. Reading 3 bytes at 5 gives "d67" and
    // moves to 8, where "gh" replaces "89".
    const std::string reports = Captured([&] {
        results[0] = file.Write(2, "ab", 2);
        results[1] = file.WriteAtCurrentPosition("cd", 2);
        results[2] = file.Write(12, "ef", 2);
        read = file.Read(5, buffer, 3);
        results[3] = file.WriteAtCurrentPosition("gh", 2);
        file.Close();
    });
    EXPECT_EQ(reports, "");
    EXPECT_THAT(results, Each(true));
    EXPECT_EQ(read, 3);
    EXPECT_EQ(std::string(buffer, 3), "d67");
    // The length 14 is spelled out because the zero bytes would otherwise end the string after
    // "gh".
    EXPECT_EQ(ReadTestFile(path), std::string("01abcd67gh\0\0ef", 14));
}

TEST(File, WriteToReadOnlyHandleFails)
{
    TemporaryFolder folder;
    const std::string path = folder / "data.bin";
    WriteTestFile(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, kReadPermission));
    bool written = true, appended = true;
    const std::string reports = Captured([&] {
        written = file.Write(0, "ab", 2);
        appended = file.WriteAtCurrentPosition("ab", 2);
    });
    EXPECT_FALSE(written);
    EXPECT_FALSE(appended);
    EXPECT_TRUE(Reports(reports, "Writing to file " + path));
    // The handle stays open and usable for reading.
    char buffer[3];
    // Follows two failed writes, so the read must seek to 1 by itself rather than trust a
    // remembered position.
    ASSERT_EQ(file.Read(1, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(ReadTestFile(path), "0123456789");
}

TEST(File, WriteAtCurrentPositionAfterFailureKeepsPositionTrue)
{
    TemporaryFolder folder;
    const std::string path = folder / "data.bin";
    WriteTestFile(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, kReadWritePermission));
    char buffer[20];
    int failedRead = -1;
    // Asks for 20 of 10 bytes in order to fail; the report is dropped because only the state left
    // behind matters here.
    Captured([&] { failedRead = file.Read(0, buffer, 20); });
    ASSERT_EQ(failedRead, 0);
    // The failed read left the handle at the end of the file.
    ASSERT_TRUE(file.WriteAtCurrentPosition("AB", 2));
    // Counting on from the unknown position (-1 + 2) would skip the seek for position 1.
    int first = -1, second = -1;
    std::string text;
    // "AB" was appended, so the file is "0123456789AB". Reading 3 bytes at 1 gives "123" and ends
    // at 4; the next 8 bytes run from there to the end at 12.
    const std::string reports = Captured([&] {
        first = file.Read(1, buffer, 3);
        text.assign(buffer, 3);
        second = file.Read(4, buffer, 8);
        text.append(buffer, 8);
    });
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 8);
    EXPECT_EQ(text, "123456789AB");
    EXPECT_EQ(reports, "");
}

TEST(File, TransfersPastLastPositionAreRefused)
{
    TemporaryFolder folder;
    const std::string path = folder / "small.bin";
    WriteTestFile(path, "0123456789");
    File file;
    ASSERT_TRUE(file.Open(path, kReadWritePermission));
    char buffer[8] = {};
    bool pastEnd = true, negative = true;
    int read = -1;
    const std::string reports = Captured([&] {
        // Starts 3 bytes before the limit and would end 5 bytes past it. The whole transfer is
        // refused instead of being cut to the part that fits.
        pastEnd = file.Write(kMaxFileSize - 3, "abcdefgh", 8);
        read = file.Read(kMaxFileSize - 3, buffer, 8);
        negative = file.Write(0, buffer, -1);
    });
    EXPECT_FALSE(pastEnd);
    EXPECT_EQ(read, 0);
    EXPECT_FALSE(negative);
    EXPECT_TRUE(Reports(reports, "Writing to file " + path));
    EXPECT_TRUE(Reports(reports, "Reading from file " + path));
    // An unchanged length shows that no part of the refused writes reached the file.
    EXPECT_EQ(SizeOnDisk(path), 10);
}

TEST(File, FilesBeyondLastPositionAreRefused)
{
    // 4 GiB + 16 would pass as 16 bytes through a 32-bit size.
    for (const long long size : {0x80000000LL, 0x100000010LL})
    {
        TemporaryFolder folder;
        const std::string path = folder / "huge.bin";
        MakeSparseFile(path, size);
        // The size 0 stands for a refusal here, so callers cannot tell it from an empty file by
        // this value alone.
        EXPECT_EQ(GetFileSize(path), 0) << size;
        std::string out = "untouched";
        EXPECT_FALSE(ReadWholeFile(out, path)) << size;
        EXPECT_EQ(out, "untouched");
        File file;
        EXPECT_FALSE(file.Open(path, kReadPermission)) << size;
        EXPECT_FALSE(file.Open(path, kReadWritePermission)) << size;
        EXPECT_EQ(SizeOnDisk(path), size);
    }
}

TEST(File, LargestAddressableFileReadsToItsEnd)
{
    TemporaryFolder folder;
    const std::string path = folder / "largest.bin";
    MakeSparseFile(path, kMaxFileSize);
    EXPECT_EQ(GetFileSize(path), kMaxFileSize);
    File file;
    ASSERT_TRUE(file.Open(path, kReadPermission));
    // Filled with ones so that the zeros checked below must have come from the file.
    char buffer[4] = {1, 1, 1, 1};
    int read = -1;
    // Covers the last 4 bytes and ends exactly at kMaxFileSize, which is still allowed; the limit
    // itself is a valid end position.
    const std::string reports = Captured([&] { read = file.Read(kMaxFileSize - 4, buffer, 4); });
    EXPECT_EQ(read, 4);
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    EXPECT_EQ(reports, "");
}

TEST(File, SizeAndWholeFileReads)
{
    TemporaryFolder folder;
    // The zero byte in the middle shows that the length comes from the file and not from a
    // terminator.
    WriteTestFile(folder / "five.bin", std::string("ab\0de", 5));
    WriteTestFile(folder / "empty.bin", "");
    struct Case
    {
        std::string path;
        int size;
        bool read;
        std::string out;
    };
    // Empty, missing and folder paths all give size 0; only the result of ReadWholeFile separates
    // them. Success replaces the old text, even with nothing, while failure leaves it alone.
    const Case cases[] = {
        {folder / "five.bin", 5, true, std::string("ab\0de", 5)},
        {folder / "empty.bin", 0, true, ""},
        {folder / "missing.bin", 0, false, "untouched"},
        {folder.Path(), 0, false, "untouched"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetFileSize(c.path), c.size) << c.path;
        std::string out = "untouched";
        EXPECT_EQ(ReadWholeFile(out, c.path), c.read) << c.path;
        EXPECT_EQ(out, c.out) << c.path;
    }
}

TEST(FileSharing, ReadersShareAndWritersHoldTheFileAlone)
{
    TemporaryFolder folder;
    const std::string path = folder / "shared.bin";
    {
        // Nothing closes seed explicitly. Leaving the block has to release its hold, or the first
        // row could not open the file.
        File seed;
        ASSERT_TRUE(seed.Open(path, kWritePermission));
        ASSERT_TRUE(seed.Write("contents", 8));
    }
    struct Row
    {
        int held;
        int opened;
        bool opens;
    };
    // Only two readers can share. Both handles belong to one process, so the hold must count per
    // open file; classic POSIX record locks, which belong to the process, would not conflict here.
    const Row rows[] = {
        {kReadPermission, kReadPermission, true},       {kReadPermission, kWritePermission, false},
        {kReadPermission, kReadWritePermission, false}, {kWritePermission, kReadPermission, false},
        {kReadWritePermission, kReadPermission, false}, {kReadWritePermission, kReadWritePermission, false},
        {kWritePermission, kWritePermission, false},
    };
    for (const Row& row : rows)
    {
        File held;
        ASSERT_TRUE(held.Open(path, row.held)) << row.held;
        File second;
        EXPECT_EQ(row.opens, second.Open(path, row.opened)) << row.held << " then " << row.opened;
        // A refused writer empties nothing.
        if (row.held != kWritePermission)
        {
            char buffer[8] = {};
            EXPECT_EQ(8, held.Read(0, buffer, 8)) << row.held << " then " << row.opened;
        }
        second.Close();
        held.Close();
        // Once the holder closes, the same open succeeds.
        File later;
        EXPECT_TRUE(later.Open(path, row.opened)) << row.held << " then " << row.opened;
        later.Close();
        // Either open with kWritePermission empties the file, and later rows expect to read 8
        // bytes again. Read-write opens keep the contents and need no refill.
        if (row.opened == kWritePermission || row.held == kWritePermission)
        {
            File refill;
            ASSERT_TRUE(refill.Open(path, kWritePermission));
            ASSERT_TRUE(refill.Write("contents", 8));
        }
    }
}

// A reader opened without a lock stands outside the sharing: it opens while a writer holds
// the file alone, reads what is there, and keeps no writer out. It creates nothing.
TEST(FileSharing, AReaderWithoutALockNeitherWaitsForNorHoldsOffOthers)
{
    TemporaryFolder folder;
    const std::string path = folder / "unlocked.bin";
    {
        File seed;
        ASSERT_TRUE(seed.Open(path, kWritePermission));
        ASSERT_TRUE(seed.Write("contents", 8));
    }
    File holder;
    // Read-write rather than write, because the contents must survive for the reader to find them.
    ASSERT_TRUE(holder.Open(path, kReadWritePermission));
    File reader;
    ASSERT_TRUE(reader.OpenForReadingWithoutLock(path));
    EXPECT_EQ(reader.GetSizeWhenOpened(), 8);
    char buffer[8] = {};
    ASSERT_EQ(reader.Read(0, buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "contents");
    holder.Close();

    File writer;
    // The reader is still open here. With an ordinary read handle in its place, this open would be
    // refused, as the table in the test above shows.
    EXPECT_TRUE(writer.Open(path, kReadWritePermission));
    File missing;
    EXPECT_FALSE(missing.OpenForReadingWithoutLock(folder / "missing.bin"));
    struct stat info;
    // Asks the system directly whether the failed open left a file behind.
    EXPECT_NE(stat((folder / "missing.bin").c_str(), &info), 0);
    EXPECT_FALSE(missing.OpenForReadingWithoutLock(folder.Path()));
}
