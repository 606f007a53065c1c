#pragma once
// The master server's table protocol: a game type is a table, a registered host a row of
// cells. Requests go as an identifier, the protocol version (queries and updates), the table
// name and the request's fields; the query reply carries a whole table. Readers check every
// count and length against the bits left before they allocate anything.

#include "Runtime/Network/BitStream.h"

#include <cstdint>
#include <string>
#include <vector>

enum DatabaseMessageID : uint8_t
{
    kIDDatabaseQueryRequest = 65,
    kIDDatabaseUpdateRow = 66,
    kIDDatabaseRemoveRow = 67,
    kIDDatabaseQueryReply = 68,
    kIDDatabaseUnknownTable = 69,
    kIDDatabaseIncorrectPassword = 70,
    kIDMasterServerIdentifier = 200,
    kIDMasterServerRedirect = 201,
    kIDMasterServerText = 202,
};

// The version that follows the identifier of queries and row updates.
inline constexpr uint8_t kMasterServerProtocolVersion[3] = {0, 1, 0};
// Table and column names are cut to this many characters.
constexpr size_t kDatabaseNameLength = 32;
// A row update that makes a new row (the master server answers with its identifier).
constexpr uint8_t kDatabaseUpdateModeAdd = 1;

enum DatabaseCellType : uint8_t
{
    kCellNumeric = 0,
    kCellString = 1,
    kCellBinary = 2,
};

struct DatabaseCell
{
    bool isEmpty = true;
    DatabaseCellType type = kCellNumeric;
    int32_t number = 0;
    std::string text;
    std::vector<uint8_t> bytes;

    static DatabaseCell Numeric(int32_t value);
    static DatabaseCell String(const std::string& value);
    static DatabaseCell Binary(const uint8_t* data, size_t length);
    bool operator==(const DatabaseCell& other) const;
};

// A cell of a row update: the column it fills and the value.
struct DatabaseUpdateCell
{
    std::string column;
    DatabaseCell cell;
};

struct DatabaseColumn
{
    std::string name;
    DatabaseCellType type = kCellNumeric;
};

struct DatabaseRow
{
    uint32_t rowID = 0;
    std::vector<DatabaseCell> cells; // one per column
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
    // The index of the named column, or -1.
    int ColumnIndex(const std::string& name) const;
};

struct DatabaseQuery
{
    std::string table;
    bool hasPassword = false;
    std::string password;
    std::vector<std::string> columns;
    std::vector<uint32_t> rowIDs;
};

struct DatabaseUpdate
{
    std::string table;
    bool hasPassword = false;
    std::string password;
    uint8_t mode = kDatabaseUpdateModeAdd;
    bool hasRowID = false;
    uint32_t rowID = 0;
    std::vector<DatabaseUpdateCell> cells;
};

struct DatabaseRemove
{
    std::string table;
    bool hasPassword = false;
    std::string password;
    uint32_t rowID = 0;
};

// Each writer starts at the identifier; each reader starts after it and fails (false) on a
// count, length or version that the bytes do not hold.
void WriteDatabaseQuery(const DatabaseQuery& query, BitStream& stream);
bool ReadDatabaseQuery(BitStream& stream, DatabaseQuery& query);
void WriteDatabaseUpdate(const DatabaseUpdate& update, BitStream& stream);
bool ReadDatabaseUpdate(BitStream& stream, DatabaseUpdate& update);
void WriteDatabaseRemove(const DatabaseRemove& remove, BitStream& stream);
bool ReadDatabaseRemove(BitStream& stream, DatabaseRemove& remove);
void WriteDatabaseTable(const DatabaseTable& table, BitStream& stream);
bool ReadDatabaseTable(BitStream& stream, DatabaseTable& table);
