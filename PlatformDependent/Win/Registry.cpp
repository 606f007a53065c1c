/*
 * Keeps named, typed settings for one company and product in a single checksummed file under the
 * user's configuration folder. Open reads and decodes the whole file into a map, which the queries
 * and setters then work on without touching the disk. A change only marks the store as needing a
 * save; Flush encodes the whole map again and swaps the new file in by a rename, so a reader finds
 * either the old file or the new one. The stamp taken at each read or save lets FileChanged notice
 * that the file on disk is no longer the one this store knows.
 */
#include "PlatformDependent/Win/Registry.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr char kMagic[4] = {'Q', 'R', 'G', 'S'};
constexpr std::uint32_t kFormatVersion = 1;
// Four fields of 4 bytes: magic at 0, version at 4, payload size at 8, payload checksum at 12. The
// encoder's order and the decoder's offsets must change together with this.
constexpr std::size_t kHeaderSize = 16;
constexpr const char* kStoreExtension = ".prefs";
// Folders made for the store hold the user's settings: readable by the user only.
constexpr mode_t kFolderMode = 0700;

// Entry i is the remainder of byte i after eight shifts, low bit first, so that RegistryChecksum
// can take a whole byte per step. Built at compile time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Lowest byte first, whatever the machine's own byte order: 258 is written as 02 01 00 00.
void AppendU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The inverse of AppendU32; the caller makes sure that 4 bytes are there. Without the unsigned
// cast, a byte such as 0xFF could be sign-extended and set all the bits above it.
std::uint32_t ReadU32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Reads the payload in order; every read is checked against what is left.
class PayloadReader
{
public:
    explicit PayloadReader(std::string_view bytes) : m_Bytes(bytes) {}

    bool U32(std::uint32_t& value)
    {
        // m_At never passes the end, so the subtraction cannot wrap, while adding 4 to m_At or a
        // length from the file to it would need its own overflow check.
        if (m_Bytes.size() - m_At < 4)
            return false;
        value = ReadU32(m_Bytes, m_At);
        m_At += 4;
        return true;
    }
    // A length followed by that many bytes. The length is checked before anything is copied, so a
    // huge one costs no allocation. On failure the length may already be consumed, so reading must
    // stop there, as the decoder's loop does.
    bool Bytes(std::string& out)
    {
        std::uint32_t length;
        if (!U32(length) || m_Bytes.size() - m_At < length)
            return false;
        out.assign(m_Bytes.substr(m_At, length));
        m_At += length;
        return true;
    }
    bool AtEnd() const { return m_At == m_Bytes.size(); }

private:
    std::string_view m_Bytes;
    std::size_t m_At = 0;
};

bool IsKnownType(std::uint32_t type)
{
    return type == kRegistryString || type == kRegistryBinary || type == kRegistryDword;
}

// Gives the map key of a name; every access to m_Values goes through it. A fold that merged more
// names than now could make existing files unreadable, since the decoder refuses two values with
// one key.
std::string FoldName(std::string_view name)
{
    return ToLower(name);
}

bool IsAbsoluteFolder(const char* path)
{
    return path != nullptr && path[0] == '/';
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes every missing folder of the absolute path. True when the path is a folder; else
// errno says why the first missing one could not be made.
bool MakeFolders(const std::string& path)
{
    // The search starts at 1 to skip the root slash. /home/u/.config is tried as /home, /home/u
    // and then, with no slash left, as the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string prefix = path.substr(0, slash);
        // An existing folder may refuse mkdir with another error than EEXIST (no write access).
        if (mkdir(prefix.c_str(), kFolderMode) != 0)
        {
            // Saved because the stat inside IsFolder may overwrite errno.
            const int reason = errno;
            if (!IsFolder(prefix))
            {
                errno = reason;
                return false;
            }
        }
        if (slash == std::string::npos)
            return true;
    }
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// A write may take only part of the bytes; the loop goes on with the rest, and an interrupted call
// is repeated.
bool WriteAll(int handle, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = write(handle, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReadAll(int handle, std::string& out, std::size_t size)
{
    out.resize(size);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t got = read(handle, out.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means the file ended before `size` bytes, so it has shrunk since it was
        // measured; that counts as a failure.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// A file swapped in by rename has another inode, and the status-change time moves even when a
// writer sets the modification time back.
RegistryFileStamp StampOf(const struct stat& info)
{
    RegistryFileStamp stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    stamp.changedSeconds = info.st_ctim.tv_sec;
    stamp.changedNanoseconds = info.st_ctim.tv_nsec;
    return stamp;
}

enum class ReadResult
{
    kRead,
    kMissing,
    kFailed,
};

// The whole file and its stamp; kMissing when it does not exist, kFailed when it is not a
// regular file or cannot be read.
ReadResult ReadStoreFile(const std::string& path, std::string& bytes, RegistryFileStamp& stamp)
{
    stamp = RegistryFileStamp();
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    struct stat info;
    // The size and times are taken before the bytes are read, so a write landing during the read
    // leaves the stamp behind the file, where FileChanged can notice it.
    const bool read = fstat(handle, &info) == 0 && S_ISREG(info.st_mode) &&
                      ReadAll(handle, bytes, static_cast<std::size_t>(info.st_size));
    close(handle);
    if (read)
        stamp = StampOf(info);
    return read ? ReadResult::kRead : ReadResult::kFailed;
}

// Replaces the file at `path` by one holding `bytes`, through a temporary file that
// reaches the disk before it takes the store's name. Gives the new file's stamp, or the
// errno value of the step that failed.
bool ReplaceFile(const std::string& path, std::string_view bytes, RegistryFileStamp& stamp, int& error)
{
    // The temporary file lies beside the store because a rename replaces a file in one step only
    // within one file system.
    std::string temporary = path + ".XXXXXX";
    const int handle = mkostemp(temporary.data(), O_CLOEXEC);
    if (handle < 0)
    {
        error = errno;
        return false;
    }
    // The order matters: if the rename came before the fsync, a crash could leave the store's name
    // on a file whose bytes never reached the disk. errno is read straight after the chain, before
    // another call can change it.
    bool written = WriteAll(handle, bytes) && fsync(handle) == 0 && rename(temporary.c_str(), path.c_str()) == 0;
    error = written ? 0 : errno;
    // Stamped after the rename, which changes the file's status time.
    struct stat info;
    if (written && fstat(handle, &info) == 0)
        stamp = StampOf(info);
    else if (written)
        stamp = RegistryFileStamp();
    // fsync has reported any write error already.
    close(handle);
    if (!written)
    {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entries.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is not reported: the new file is already in place under
    // its name.
    if (folder >= 0)
    {
        fsync(folder);
        close(folder);
    }
    return true;
}
} // namespace

// The common CRC-32, with all bits set at the start and inverted at the end; the text "123456789"
// gives 0xCBF43926.
std::uint32_t RegistryChecksum(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
        crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The payload is a count, then for each value its name length, name, type, data length and data.
// One dword named "Vol" takes 4 + 4 + 3 + 4 + 4 + 4 = 23 bytes, so the file has 39. An empty
// result means too large for the 32-bit fields; it cannot be mistaken for an empty store, which
// still encodes to 20 bytes.
std::string EncodeRegistryFile(const RegistryValues& values)
{
    constexpr std::size_t kMaxField = std::numeric_limits<std::uint32_t>::max();
    std::string payload;
    AppendU32(payload, static_cast<std::uint32_t>(values.size()));
    for (const auto& [folded, value] : values)
    {
        if (value.name.size() > kMaxField || value.data.size() > kMaxField)
            return std::string();
        AppendU32(payload, static_cast<std::uint32_t>(value.name.size()));
        payload += value.name;
        AppendU32(payload, value.type);
        AppendU32(payload, static_cast<std::uint32_t>(value.data.size()));
        payload += value.data;
    }
    // This also covers the count cast above: each value takes at least 12 bytes, so a count beyond
    // 32 bits would make the payload too large as well.
    if (payload.size() > kMaxField)
        return std::string();

    std::string file(kMagic, sizeof(kMagic));
    AppendU32(file, kFormatVersion);
    AppendU32(file, static_cast<std::uint32_t>(payload.size()));
    AppendU32(file, RegistryChecksum(payload));
    return file + payload;
}

// Checks run from the outside in: header, version, payload size, checksum, then the list itself.
// On failure `values` is empty and `fault` is worded to fit into Open's log message.
bool DecodeRegistryFile(std::string_view file, RegistryValues& values, std::string& fault)
{
    values.clear();
    if (file.size() < kHeaderSize)
    {
        fault = "shorter than its header";
        return false;
    }
    if (std::memcmp(file.data(), kMagic, sizeof(kMagic)) != 0)
    {
        fault = "not a registry store";
        return false;
    }
    const std::uint32_t version = ReadU32(file, 4);
    if (version != kFormatVersion)
    {
        fault = "unknown format version " + std::to_string(version);
        return false;
    }
    const std::string_view payload = file.substr(kHeaderSize);
    // Must match exactly, so both a cut-off file and one with bytes added at the end are refused.
    if (payload.size() != ReadU32(file, 8))
    {
        fault = "payload of " + std::to_string(payload.size()) + " bytes where its header says " +
                std::to_string(ReadU32(file, 8));
        return false;
    }
    if (RegistryChecksum(payload) != ReadU32(file, 12))
    {
        fault = "checksum mismatch";
        return false;
    }

    PayloadReader reader(payload);
    std::uint32_t count;
    bool valid = reader.U32(count);
    for (std::uint32_t i = 0; valid && i < count; ++i)
    {
        RegistryValue value;
        std::uint32_t type;
        valid = reader.Bytes(value.name) && reader.U32(type) && IsKnownType(type) && reader.Bytes(value.data);
        if (valid)
        {
            value.type = static_cast<RegistryValueType>(type);
            std::string folded = FoldName(value.name);
            // emplace refuses a key already present, so two names that fold alike make the whole
            // list malformed instead of one silently winning.
            valid = values.emplace(std::move(folded), std::move(value)).second;
        }
    }
    // Bytes left over after the last value are a fault too, even though the checksum matched.
    if (!valid || !reader.AtEnd())
    {
        values.clear();
        fault = "malformed value list";
        return false;
    }
    return true;
}

// The first absolute path wins: XDG_CONFIG_HOME, then .config below HOME, then .config below the
// home folder in the user database. Unset and relative values are passed over; with none left the
// result is empty, and no store can be opened.
std::string GetRegistryFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsoluteFolder(config))
        return config;
    const char* home = std::getenv("HOME");
    if (IsAbsoluteFolder(home))
        return std::string(home) + "/.config";

    // The strings of `entry` lie inside this buffer, so pw_dir must be copied out before the
    // function returns.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsoluteFolder(found->pw_dir))
        return std::string(found->pw_dir) + "/.config";
    return std::string();
}

// Turns a name into one path component. Slashes and control bytes become % and two hex digits, as
// does a leading dot, which keeps "." and ".." from naming folders: "A/B" gives A%2FB and ".."
// gives %2E. with the second dot kept. The % itself is escaped, so different names stay different,
// and the lone % for an empty name cannot come from any other.
std::string EscapeRegistryName(std::string_view name)
{
    if (name.empty())
        return "%";
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        const bool escape =
            byte == '%' || byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7F || (byte == '.' && i == 0);
        if (escape)
        {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0xF]);
        }
        else
        {
            escaped.push_back(static_cast<char>(byte));
        }
    }
    return escaped;
}

std::string GetRegistryStorePath(const std::string& companyName, const std::string& productName)
{
    std::string folder = GetRegistryFolder();
    if (folder.empty())
        return folder;
    // Trailing slashes are dropped and one is put back, with the root left as it is: /c// with
    // company "A/B" and product "Game" gives /c/A%2FB/Game.prefs.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder.push_back('/');
    return folder + EscapeRegistryName(companyName) + "/" + EscapeRegistryName(productName) + kStoreExtension;
}

bool RegistryStore::Open(const std::string& companyName, const std::string& productName, RegistryAccess access)
{
    // Everything from an earlier Open is dropped first, unsaved changes included, so a failed Open
    // leaves the store closed and empty.
    m_Values.clear();
    m_Open = false;
    m_NeedsSave = false;
    m_SaveError = 0;
    m_Stamp = RegistryFileStamp();
    m_Path = GetRegistryStorePath(companyName, productName);
    if (m_Path.empty())
        return false;
    if (access == kRegistryWrite && !MakeFolders(FolderOf(m_Path)))
        return false;

    std::string bytes;
    switch (ReadStoreFile(m_Path, bytes, m_Stamp))
    {
    case ReadResult::kFailed:
        return false;
    case ReadResult::kMissing:
        // A missing file fails a read. For write access it opens an empty store marked for saving,
        // so that Flush creates the file even if no value is set.
        if (access == kRegistryRead)
            return false;
        m_NeedsSave = access == kRegistryWrite;
        break;
    case ReadResult::kRead:
        // This variable is allowed here only because the case is the last one; a label after it
        // would jump past its initialisation and not compile.
        std::string fault;
        if (!DecodeRegistryFile(bytes, m_Values, fault))
        {
            LogString("Registry store \"" + m_Path + "\" is damaged (" + fault +
                      "); it is read as empty and the next save replaces it.");
            m_NeedsSave = true;
        }
        break;
    }
    m_Open = true;
    return true;
}

bool RegistryStore::HasValue(std::string_view name) const
{
    return m_Values.count(FoldName(name)) != 0;
}

bool RegistryStore::QueryValue(std::string_view name, RegistryValueType& type, std::string& data) const
{
    const auto found = m_Values.find(FoldName(name));
    if (found == m_Values.end())
        return false;
    type = found->second.type;
    data = found->second.data;
    return true;
}

bool RegistryStore::GetDword(std::string_view name, std::uint32_t& value) const
{
    const auto found = m_Values.find(FoldName(name));
    if (found == m_Values.end())
        return false;
    const RegistryValue& stored = found->second;
    // Four bytes of binary data are accepted as well, read lowest byte first.
    if ((stored.type != kRegistryDword && stored.type != kRegistryBinary) || stored.data.size() != 4)
        return false;
    value = ReadU32(stored.data, 0);
    return true;
}

bool RegistryStore::GetString(std::string_view name, std::string& text) const
{
    const auto found = m_Values.find(FoldName(name));
    if (found == m_Values.end())
        return false;
    const RegistryValue& stored = found->second;
    // Data without a single byte is refused, while an empty text set by SetString holds its
    // terminator and is found.
    if (stored.type != kRegistryString || stored.data.empty())
        return false;
    // Stops at the first zero byte, so the stored terminator, and whatever follows it, stays out
    // of the text. QueryValue gives the bytes whole.
    text.assign(stored.data.c_str());
    return true;
}

void RegistryStore::SetValue(std::string_view name, RegistryValueType type, std::string_view data)
{
    if (!m_Open)
        return;
    RegistryValue& value = m_Values[FoldName(name)];
    // The spelling first used for a name is kept: setting "volume" after "Volume" changes the
    // value but not the name saved in the file.
    if (value.name.empty())
        value.name = name;
    value.type = type;
    value.data = data;
    m_NeedsSave = true;
}

void RegistryStore::SetDword(std::string_view name, std::uint32_t value)
{
    std::string data;
    AppendU32(data, value);
    SetValue(name, kRegistryDword, data);
}

void RegistryStore::SetString(std::string_view name, std::string_view text)
{
    std::string data(text);
    // The terminator is part of the stored data: "abc" is saved as 4 bytes.
    data.push_back('\0');
    SetValue(name, kRegistryString, data);
}

void RegistryStore::SetBinary(std::string_view name, std::string_view data)
{
    SetValue(name, kRegistryBinary, data);
}

bool RegistryStore::DeleteValue(std::string_view name)
{
    if (m_Values.erase(FoldName(name)) == 0)
        return false;
    m_NeedsSave = true;
    return true;
}

// Does nothing, successfully, when there is no change to save. When a step fails, m_NeedsSave
// stays set, so the next call tries again, and m_SaveError holds the errno value of that step.
bool RegistryStore::Flush()
{
    if (!m_Open)
        return false;
    if (!m_NeedsSave)
        return true;
    const std::string file = EncodeRegistryFile(m_Values);
    if (file.empty())
    {
        m_SaveError = EFBIG;
        return false;
    }
    // Repeated here because only write access makes the folders in Open, and they may have been
    // removed since.
    if (!MakeFolders(FolderOf(m_Path)))
    {
        m_SaveError = errno;
        return false;
    }
    if (!ReplaceFile(m_Path, file, m_Stamp, m_SaveError))
        return false;
    m_NeedsSave = false;
    return true;
}

bool RegistryStore::FileChanged() const
{
    struct stat info;
    // With no file to be found, the answer is whether there was one before: a store opened without
    // a file has not changed, one whose file was deleted has.
    if (stat(m_Path.c_str(), &info) != 0)
        return m_Stamp.exists;
    return !(StampOf(info) == m_Stamp);
}

bool RegistryStore::Delete(const std::string& companyName, const std::string& productName)
{
    const std::string path = GetRegistryStorePath(companyName, productName);
    if (path.empty())
        return false;
    // A file that was not there counts as deleted. The company's folder stays.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}
