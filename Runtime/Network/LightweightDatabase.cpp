/*
 * Turns the table protocol's requests and replies into bit streams and back. Small paired helpers
 * handle names, passwords, the version and cells, and each message is a fixed sequence of them.
 * Nothing in the stream names a field, so a writer and its reader must keep the same order and be
 * changed together. The readers reset their result first and stop at the first field that fails,
 * so after false the result may be partly filled and should not be used.
 */
#include "Runtime/Network/LightweightDatabase.h"

#include "Runtime/Network/StringCompressor.h"

#include <cstring>

namespace
{
// Longest text a string cell carries.
constexpr size_t kCellTextLength = StringCompressor::kDefaultMaxCharacters;

void WriteName(const std::string& name, BitStream& stream)
{
    StringCompressor::EncodeString(name, stream, kDatabaseNameLength);
}

bool ReadName(BitStream& stream, std::string& name)
{
    return StringCompressor::DecodeString(name, stream, kDatabaseNameLength);
}

void WritePassword(bool hasPassword, const std::string& password, BitStream& stream)
{
    // The flag is written in either case and the password only when it is set, so a message
    // without one spends no room on an empty name.
    stream.WriteBool(hasPassword);
    if (hasPassword)
        WriteName(password, stream);
}

bool ReadPassword(BitStream& stream, bool& hasPassword, std::string& password)
{
    // The name is read only when the flag is set. Otherwise the password keeps the empty value
    // from the caller's reset.
    return stream.ReadBool(hasPassword) && (!hasPassword || ReadName(stream, password));
}

void WriteVersion(BitStream& stream)
{
    stream.WriteBytes(kMasterServerProtocolVersion, sizeof(kMasterServerProtocolVersion));
}

bool ReadVersion(BitStream& stream)
{
    uint8_t version[3];
    // The version must match in all three bytes; there is no acceptance of older or newer ones.
    return stream.ReadBytes(version, sizeof(version)) &&
           std::memcmp(version, kMasterServerProtocolVersion, sizeof(version)) == 0;
}

bool IsCellType(uint8_t type)
{
    // Relies on the cell types being numbered from 0 without gaps and on binary being the last: 2
    // passes, 3 is refused. A type added after it has to replace it here.
    return type <= kCellBinary;
}

void WriteCellValue(const DatabaseCell& cell, BitStream& stream)
{
    switch (cell.type)
    {
    case kCellNumeric:
        // The sign survives the unsigned trip: -1 travels as 0xFFFFFFFF and is cast back to -1 by
        // ReadCellValue.
        stream.WriteUInt32(uint32_t(cell.number));
        break;
    case kCellString:
        StringCompressor::EncodeString(cell.text, stream, kCellTextLength);
        break;
    case kCellBinary:
        // The length goes first, so the bytes may contain zeros, as the fixed address slots of a
        // host row do.
        stream.WriteUInt32(uint32_t(cell.bytes.size()));
        stream.WriteBytes(cell.bytes.data(), cell.bytes.size());
        break;
    }
}

bool ReadCellValue(BitStream& stream, DatabaseCellType type, DatabaseCell& cell)
{
    // Starting from a fresh cell drops values left from another type. The cell is marked as filled
    // before its value is read, so the return value decides whether it counts.
    cell = DatabaseCell();
    cell.type = type;
    cell.isEmpty = false;
    switch (type)
    {
    case kCellNumeric:
    {
        uint32_t value = 0;
        if (!stream.ReadUInt32(value))
            return false;
        cell.number = int32_t(value);
        return true;
    }
    case kCellString:
        return StringCompressor::DecodeString(cell.text, stream, kCellTextLength);
    case kCellBinary:
    {
        uint32_t length = 0;
        // Dividing the bits left avoids the overflow that multiplying a huge length by 8 could
        // cause. With 80 unread bits a length of 10 passes and 11 fails, before the resize.
        if (!stream.ReadUInt32(length) || length > stream.GetNumberOfUnreadBits() / 8)
            return false;
        cell.bytes.resize(length);
        return stream.ReadBytes(cell.bytes.data(), length);
    }
    }
    return false;
}

// A cell with its type in front, as updates and filters carry them.
void WriteTypedCell(const DatabaseCell& cell, BitStream& stream)
{
    stream.WriteUInt8(cell.type);
    WriteCellValue(cell, stream);
}

bool ReadTypedCell(BitStream& stream, DatabaseCell& cell)
{
    uint8_t type = 0;
    // The type is checked before the cast, so ReadCellValue gets one of the enumerated values.
    return stream.ReadUInt8(type) && IsCellType(type) && ReadCellValue(stream, DatabaseCellType(type), cell);
}

// A count of items of at least `minimumBits` each that the stream can still hold.
bool FitsCount(const BitStream& stream, size_t count, size_t minimumBits)
{
    // With 100 bits left and 32 bits an item, 3 items fit and a count of 4 is refused.
    return count <= stream.GetNumberOfUnreadBits() / minimumBits;
}
} // namespace

DatabaseCell DatabaseCell::Numeric(int32_t value)
{
    DatabaseCell cell;
    cell.isEmpty = false;
    cell.type = kCellNumeric;
    cell.number = value;
    return cell;
}

DatabaseCell DatabaseCell::String(const std::string& value)
{
    DatabaseCell cell;
    cell.isEmpty = false;
    cell.type = kCellString;
    cell.text = value;
    return cell;
}

DatabaseCell DatabaseCell::Binary(const uint8_t* data, size_t length)
{
    DatabaseCell cell;
    cell.isEmpty = false;
    cell.type = kCellBinary;
    cell.bytes.assign(data, data + length);
    return cell;
}

bool DatabaseCell::operator==(const DatabaseCell& other) const
{
    // An empty cell differs from every filled one, which the master server interface uses to force
    // its next host update. Two empty cells of one type are equal whatever their unused fields
    // hold.
    if (isEmpty != other.isEmpty || type != other.type)
        return false;
    if (isEmpty)
        return true;
    switch (type)
    {
    case kCellNumeric:
        return number == other.number;
    case kCellString:
        return text == other.text;
    case kCellBinary:
        return bytes == other.bytes;
    }
    return false;
}

int DatabaseTable::ColumnIndex(const std::string& name) const
{
    // The match is exact, including case, and the first of several equal names wins.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name)
            return int(i);
    return -1;
}

void WriteDatabaseQuery(const DatabaseQuery& query, BitStream& stream)
{
    stream.WriteUInt8(kIDDatabaseQueryRequest);
    WriteVersion(stream);
    WriteName(query.table, stream);
    WritePassword(query.hasPassword, query.password, stream);
    stream.WriteUInt8(uint8_t(query.columns.size()));
    for (size_t i = 0; i < query.columns.size() && i < 255; ++i)
        WriteName(query.columns[i], stream);
    // Filters are not sent by the client; the count keeps the field.
    stream.WriteUInt8(0);
    stream.WriteUInt8(uint8_t(query.rowIDs.size()));
    for (size_t i = 0; i < query.rowIDs.size() && i < 255; ++i)
        stream.WriteUInt32(query.rowIDs[i]);
}

bool ReadDatabaseQuery(BitStream& stream, DatabaseQuery& query)
{
    query = DatabaseQuery();
    uint8_t count = 0;
    if (!ReadVersion(stream) || !ReadName(stream, query.table) ||
        !ReadPassword(stream, query.hasPassword, query.password) || !stream.ReadUInt8(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        std::string column;
        if (!ReadName(stream, column))
            return false;
        query.columns.push_back(column);
    }
    // A filter: column, operator and a typed cell; the test server ignores them.
    if (!stream.ReadUInt8(count))
        return false;
    // The filters are dropped, but they still have to be parsed, because the row identifiers come
    // after them and no length allows a skip.
    for (int i = 0; i < count; ++i)
    {
        std::string column;
        uint8_t op = 0;
        DatabaseCell cell;
        if (!ReadName(stream, column) || !stream.ReadUInt8(op) || !ReadTypedCell(stream, cell))
            return false;
    }
    // Each identifier takes 32 bits, so 3 of them need 96 unread bits before the vector is
    // resized.
    if (!stream.ReadUInt8(count) || !FitsCount(stream, count, 32))
        return false;
    query.rowIDs.resize(count);
    for (uint32_t& id : query.rowIDs)
        if (!stream.ReadUInt32(id))
            return false;
    return true;
}

void WriteDatabaseUpdate(const DatabaseUpdate& update, BitStream& stream)
{
    stream.WriteUInt8(kIDDatabaseUpdateRow);
    WriteVersion(stream);
    WriteName(update.table, stream);
    WritePassword(update.hasPassword, update.password, stream);
    stream.WriteUInt8(update.mode);
    // The flag tells the reader whether a row identifier follows; without it the next byte is
    // already the cell count.
    stream.WriteBool(update.hasRowID);
    if (update.hasRowID)
        stream.WriteUInt32(update.rowID);
    stream.WriteUInt8(uint8_t(update.cells.size()));
    for (size_t i = 0; i < update.cells.size() && i < 255; ++i)
    {
        WriteName(update.cells[i].column, stream);
        WriteTypedCell(update.cells[i].cell, stream);
    }
}

bool ReadDatabaseUpdate(BitStream& stream, DatabaseUpdate& update)
{
    update = DatabaseUpdate();
    uint8_t count = 0;
    // The conditions run from left to right, which is the order in the stream. The row identifier
    // depends on the flag read just before it.
    if (!ReadVersion(stream) || !ReadName(stream, update.table) ||
        !ReadPassword(stream, update.hasPassword, update.password) || !stream.ReadUInt8(update.mode) ||
        !stream.ReadBool(update.hasRowID) || (update.hasRowID && !stream.ReadUInt32(update.rowID)) ||
        !stream.ReadUInt8(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        DatabaseUpdateCell cell;
        if (!ReadName(stream, cell.column) || !ReadTypedCell(stream, cell.cell))
            return false;
        update.cells.push_back(std::move(cell));
    }
    return true;
}

void WriteDatabaseRemove(const DatabaseRemove& remove, BitStream& stream)
{
    // Unlike queries and updates, a removal carries no version, and its reader does not look for
    // one.
    stream.WriteUInt8(kIDDatabaseRemoveRow);
    WriteName(remove.table, stream);
    WritePassword(remove.hasPassword, remove.password, stream);
    stream.WriteUInt32(remove.rowID);
}

bool ReadDatabaseRemove(BitStream& stream, DatabaseRemove& remove)
{
    remove = DatabaseRemove();
    return ReadName(stream, remove.table) && ReadPassword(stream, remove.hasPassword, remove.password) &&
           stream.ReadUInt32(remove.rowID);
}

void WriteDatabaseTable(const DatabaseTable& table, BitStream& stream)
{
    stream.WriteUInt8(kIDDatabaseQueryReply);
    stream.WriteUInt8(uint8_t(table.columns.size()));
    for (const DatabaseColumn& column : table.columns)
    {
        WriteName(column.name, stream);
        stream.WriteUInt8(column.type);
    }
    stream.WriteUInt32(uint32_t(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        stream.WriteUInt32(row.rowID);
        // Runs over the columns, not the row's cells, so every row has one presence bit a column.
        // A row of 2 cells in a table of 3 columns gets a third bit of false, and surplus cells
        // are left out.
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            const bool present = i < row.cells.size() && !row.cells[i].isEmpty;
            stream.WriteBool(present);
            if (present)
            {
                // The reply states a type once per column, so the value has to be written in that
                // type for the reader to find its end. The copy leaves the caller's table
                // unchanged.
                DatabaseCell cell = row.cells[i];
                cell.type = table.columns[i].type;
                WriteCellValue(cell, stream);
            }
        }
    }
}

bool ReadDatabaseTable(BitStream& stream, DatabaseTable& table)
{
    table = DatabaseTable();
    uint8_t columnCount = 0;
    if (!stream.ReadUInt8(columnCount))
        return false;
    // The count is a single byte, so this creates at most 255 columns.
    table.columns.resize(columnCount);
    for (DatabaseColumn& column : table.columns)
    {
        uint8_t type = 0;
        if (!ReadName(stream, column.name) || !stream.ReadUInt8(type) || !IsCellType(type))
            return false;
        column.type = DatabaseCellType(type);
    }
    uint32_t rowCount = 0;
    // Every row holds its identifier and one presence bit a column.
    if (!stream.ReadUInt32(rowCount) || !FitsCount(stream, rowCount, 32 + columnCount))
        return false;
    // The check above bounds this allocation: with 8 columns a row needs at least 40 bits, so 400
    // unread bits admit no more than 10 rows.
    table.rows.resize(rowCount);
    for (DatabaseRow& row : table.rows)
    {
        if (!stream.ReadUInt32(row.rowID))
            return false;
        row.cells.resize(columnCount);
        for (size_t i = 0; i < columnCount; ++i)
        {
            bool present = false;
            if (!stream.ReadBool(present))
                return false;
            // An absent cell also takes its column's type; only its empty flag tells it from a
            // filled one.
            row.cells[i].type = table.columns[i].type;
            if (present && !ReadCellValue(stream, table.columns[i].type, row.cells[i]))
                return false;
        }
    }
    return true;
}
