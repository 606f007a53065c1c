// Feeds arbitrary bytes (URLs, paths, number texts from data files and scripts) to the
// text helpers and checks what must hold for any input.
// Input: one separator byte, one split byte, then the text; the split byte cuts the
// text into the two parts that the two-argument helpers take.
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/PathUtility.h"
#include "Runtime/Utilities/StringUtility.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// Keeps only the direction of a comparison result, so CheckCase can negate it: two calls with
// swapped arguments may return different magnitudes, such as 5 and -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// The ASCII ranges are spelled out so the answer does not hang on the locale; bytes of 0x80 and
// above fail whether char is signed or not.
bool IsFolderNameOutput(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-';
}

void CheckEscape(std::string_view text)
{
    const std::string escaped = EscapeNonAlphanumeric(text);
    for (char c : escaped)
        FUZZ_CHECK(IsFolderNameOutput(c));
    // Every input byte gives at most nine output bytes ("_" and eight digits).
    FUZZ_CHECK(escaped.size() <= text.size() * 9);
    // A name made only of letters, digits and blanks comes through as it is.
    if (std::all_of(text.begin(), text.end(), [](char c) { return IsFolderNameOutput(c) && c != '_' && c != '-'; }))
        FUZZ_CHECK(escaped == text);
}

void CheckJoin(std::string_view first, std::string_view second, char separator)
{
    const std::string joined = JoinPathsWithSeparator(first, second, separator);
    // A join may drop one separator ("a/" and "/b" give "a/b", 3 bytes from 4) or add one ("a" and
    // "b" give 3 from 2). Adding 1 on the left avoids unsigned wraparound when both parts are
    // empty.
    FUZZ_CHECK(joined.size() + 1 >= first.size() + second.size());
    FUZZ_CHECK(joined.size() <= first.size() + second.size() + 1);
    FUZZ_CHECK(std::string_view(joined).starts_with(first));
    std::string_view tail = second;
    if (!first.empty() && !tail.empty() && tail.front() == separator && first.back() == separator)
        tail.remove_prefix(1);
    FUZZ_CHECK(std::string_view(joined).ends_with(tail));
    if (!first.empty() && !second.empty())
        FUZZ_CHECK(joined.find(separator, first.size() > 0 ? first.size() - 1 : 0) != std::string::npos);
    if (separator == '/')
        FUZZ_CHECK(JoinPaths(first, second) == joined);
}

void CheckPathParts(std::string_view path)
{
    const std::string directory = GetDirectoryPart(path);
    const std::string fileName = GetFileNamePart(path);
    // Without a slash the whole path is the file name. Otherwise exactly one slash is lost, and
    // since the name may hold none, it must be the last: "a/b/c" gives "a/b" and "c".
    if (path.find('/') == std::string_view::npos)
    {
        FUZZ_CHECK(directory.empty());
        FUZZ_CHECK(fileName == path);
    }
    else
        FUZZ_CHECK(directory + "/" + fileName == path);
    FUZZ_CHECK(fileName.find('/') == std::string::npos);
    // For a path without a slash the directory is empty, so an empty folder has to count as a
    // prefix of any path.
    FUZZ_CHECK(PathStartsWithFolderIgnoreCase(path, directory));
    FUZZ_CHECK(PathStartsWithFolderIgnoreCase(path, path));
    FUZZ_CHECK(PathStartsWithFolderIgnoreCase(ToUpper(path), ToLower(path)));

    const std::string stripped = StripFileExtension(path);
    FUZZ_CHECK(std::string_view(path).starts_with(stripped));
    // Something was cut, so the cut must fall on a dot in the last path component; "a.b/c" has to
    // come back whole.
    if (stripped.size() < path.size())
    {
        FUZZ_CHECK(path[stripped.size()] == '.');
        FUZZ_CHECK(path.find('/', stripped.size()) == std::string_view::npos);
    }

    std::string forward(path);
    ConvertToForwardSlashes(forward);
    FUZZ_CHECK(forward.size() == path.size() && forward.find('\\') == std::string::npos);
}

void CheckSplit(std::string_view text, char separator)
{
    std::string kept;
    // Runs of separators yield no empty pieces: "a,,b" split at ',' gives "a" and "b", which glue
    // to "ab", the text without its commas. This catches lost, repeated or reordered bytes.
    for (const std::string& piece : SplitString(text, separator))
    {
        FUZZ_CHECK(!piece.empty());
        FUZZ_CHECK(piece.find(separator) == std::string::npos);
        kept += piece;
    }
    std::string expected(text);
    expected.erase(std::remove(expected.begin(), expected.end(), separator), expected.end());
    FUZZ_CHECK(kept == expected);
}

void CheckNumbers(std::string_view text)
{
    // The C library's conversion, clamped to 32 bits, is the reference.
    const std::string terminated(text);
    // strtol stops at a NUL while the view runs on past it, so the two are compared only on text
    // without one.
    if (terminated.find('\0') == std::string::npos)
    {
        errno = 0;
        long reference = std::strtol(terminated.c_str(), nullptr, 10);
        // Where long has 64 bits, 3000000000 fits it and must be brought down to 2147483647.
        reference = std::clamp(reference, static_cast<long>(INT_MIN), static_cast<long>(INT_MAX));
        FUZZ_CHECK(StringToInt(text) == reference);
    }
    if (IsDecimalNumberText(text))
    {
        FUZZ_CHECK(std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
        FUZZ_CHECK(std::count(text.begin(), text.end(), '.') + std::count(text.begin(), text.end(), ',') <= 1);
        FUZZ_CHECK(StringToInt(text) >= 0);
    }
    FUZZ_CHECK(StringToInt(IntToString(StringToInt(text))) == StringToInt(text));
}

void CheckCase(std::string_view first, std::string_view second)
{
    // Cut at the first NUL, so the string's length agrees with what the helpers see through
    // c_str(); without a NUL, find gives npos and the whole part is kept.
    const std::string a(first.substr(0, first.find('\0')));
    const std::string b(second.substr(0, second.find('\0')));
    FUZZ_CHECK(CompareStringIgnoreCase(a.c_str(), a.c_str()) == 0);
    FUZZ_CHECK(CompareStringIgnoreCase(ToUpper(a).c_str(), ToLower(a).c_str()) == 0);
    FUZZ_CHECK(Sign(CompareStringIgnoreCase(a.c_str(), b.c_str())) == -Sign(CompareStringIgnoreCase(b.c_str(), a.c_str())));
    FUZZ_CHECK(BeginsWith(ConcatStrings(a.c_str(), b.c_str()), a.c_str()));

    const std::string formatted = FormatString("%s", a.c_str());
    // Longer text must come out cut at the limit, not fail; substr leaves shorter text whole.
    FUZZ_CHECK(formatted == a.substr(0, kFormatStringMaxLength));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const char separator = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    // The modulus is one more than the length, so the cut can fall at either end and leave a part
    // empty: with 4 bytes of text, a split byte of 14 gives 14 % 5 = 4, and second is empty.
    const std::size_t split = text.empty() ? 0 : data[1] % (text.size() + 1);
    const std::string_view first = text.substr(0, split);
    const std::string_view second = text.substr(split);

    CheckEscape(text);
    CheckJoin(first, second, '/');
    CheckJoin(first, second, separator);
    CheckPathParts(text);
    CheckSplit(text, separator);
    CheckNumbers(text);
    CheckCase(first, second);
    return 0;
}
