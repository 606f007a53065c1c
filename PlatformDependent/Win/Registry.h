#pragma once
// A typed value store in place of the registry key HKEY_CURRENT_USER\Software\<company>\<product>:
// one file per company and product under the user's configuration folder,
//
//     $XDG_CONFIG_HOME/<company>/<product>.prefs      ($XDG_CONFIG_HOME defaults to ~/.config)
//
// with both names escaped by EscapeRegistryName into single path components, so no name
// can reach outside the configuration folder or into another game's store.
//
// Value names compare without regard to ASCII case and keep the case they were first
// written with, as registry value names do.
//
// File format, all integers little-endian:
//
//     offset  size  field
//     0       4     magic "QRGS"
//     4       4     format version, 1
//     8       4     payload length in bytes: the file is exactly 16 + this long
//     12      4     CRC-32 (IEEE 802.3, as zlib computes it) of the payload
//     16      ...   payload:
//                     u32 value count, then per value:
//                     u32 name length, the name's bytes (no terminating zero)
//                     u32 type (kRegistryString, kRegistryBinary or kRegistryDword)
//                     u32 data length, the data's bytes
//
// Names are unique (ignoring ASCII case) and the payload ends with the last value. A file
// that breaks any of these rules, a torn or truncated write included, is damaged: it reads
// as an empty store, with a warning, and the next save replaces it.
//
// Saving writes the whole store to a fresh temporary file beside the store, flushes it to
// the disk and renames it over the store, so a store on disk is always either the previous
// complete one or the new complete one, whenever the writer dies. Temporary files of a
// writer that died are left behind, named "<product>.prefs." and six random characters.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Type codes as the registry numbers them.
enum RegistryValueType : std::uint32_t
{
    kRegistryString = 1, // text and its terminating zero
    kRegistryBinary = 3,
    kRegistryDword = 4,  // 4 bytes, little-endian
};

enum RegistryAccess
{
    kRegistryRead,      // the store must exist
    kRegistryWrite,     // the store's folders are made when missing
    kRegistryWriteLater, // a missing store opens empty; its folders are made when it is saved
};

// What identifies one version of the store's file: every save makes a new file, so a
// change of any field means another writer replaced or changed it.
struct RegistryFileStamp
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0; // status change: a rename of the same file shows here
    std::int64_t changedNanoseconds = 0;

    bool operator==(const RegistryFileStamp&) const = default;
};

struct RegistryValue
{
    std::string name; // as first written
    RegistryValueType type;
    std::string data;
};

// Values by name folded to lower case (ASCII).
typedef std::map<std::string, RegistryValue> RegistryValues;

class RegistryStore
{
public:
    RegistryStore() = default;
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Reads the store of the company and product. False (and no values) when there is no
    // configuration folder, when reading, the store must exist and does not, when writing,
    // its folder cannot be made, or when the store exists but cannot be read. A damaged
    // store opens as an empty one.
    bool Open(const std::string& companyName, const std::string& productName, RegistryAccess access);
    bool IsOpen() const { return m_Open; }
    // The store's file; empty when no configuration folder is known.
    const std::string& GetPath() const { return m_Path; }

    bool HasValue(std::string_view name) const;
    // The value's type and bytes; false when there is no value of that name.
    bool QueryValue(std::string_view name, RegistryValueType& type, std::string& data) const;
    // A DWORD or binary value of exactly 4 bytes; false for anything else.
    bool GetDword(std::string_view name, std::uint32_t& value) const;
    // A string value of at least one byte, up to its first zero; false for anything else.
    bool GetString(std::string_view name, std::string& text) const;

    // Changes stay in memory until Flush. A store that is not open ignores them.
    void SetValue(std::string_view name, RegistryValueType type, std::string_view data);
    void SetDword(std::string_view name, std::uint32_t value);
    // Stores the text's bytes and a terminating zero.
    void SetString(std::string_view name, std::string_view text);
    void SetBinary(std::string_view name, std::string_view data);
    // False when there was no value of that name.
    bool DeleteValue(std::string_view name);
    // The next Flush saves the store even when no value changed (a store made empty).
    void RequestSave() { m_NeedsSave = m_Open; }
    bool HasUnsavedChanges() const { return m_NeedsSave; }

    // Saves the store when it changed or when the file on disk is missing or damaged,
    // making its folders when missing. False when the store is not open or could not be
    // saved; the file on disk is then unchanged and GetSaveError gives the reason.
    bool Flush();
    // The errno value of the last failed save; 0 after a save that worked.
    int GetSaveError() const { return m_SaveError; }

    // True when the file on disk is no longer the one this store last read or saved (one
    // stat): another writer saved, deleted or damaged it.
    bool FileChanged() const;

    // Deletes the store of the company and product, leaving the company's folder and
    // every other store. True when no store is left.
    static bool Delete(const std::string& companyName, const std::string& productName);

    const RegistryValues& GetValues() const { return m_Values; }

private:
    std::string m_Path;
    RegistryValues m_Values;
    bool m_Open = false;
    // The file on disk does not hold m_Values: changed since read, missing or damaged.
    bool m_NeedsSave = false;
    int m_SaveError = 0;
    RegistryFileStamp m_Stamp;
};

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder's ".config"; empty
// when neither is known.
std::string GetRegistryFolder();

// The name as one path component, different for every name: "%" for the empty name;
// otherwise the name with "%" + two upper-case hexadecimal digits in place of each "%",
// "/", "\", control byte (below 0x20, and 0x7F) and a leading ".".
std::string EscapeRegistryName(std::string_view name);

// The store's file for the company and product; empty when there is no configuration folder.
std::string GetRegistryStorePath(const std::string& companyName, const std::string& productName);

// The file format: the whole file for these values (empty when a length does not fit the
// format's 32 bits), and the values of a file. Decoding fails with the reason in `fault`
// and leaves `values` empty.
std::string EncodeRegistryFile(const RegistryValues& values);
bool DecodeRegistryFile(std::string_view file, RegistryValues& values, std::string& fault);
std::uint32_t RegistryChecksum(std::string_view bytes);
