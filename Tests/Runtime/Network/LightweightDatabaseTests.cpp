// The master server's table form: requests and tables read back exactly, and every
// truncation or count beyond the bytes is refused.

#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/StringCompressor.h"

#include <gtest/gtest.h>

namespace
{
// Two rows for the edge values: non-ASCII text, a zero-padded 16-byte address and a negative
// number in the first, an empty string and a binary cell without bytes in the second.
DatabaseTable SampleTable()
{
    DatabaseTable table;
    table.columns = {{"Game name", kCellString}, {"IP address", kCellBinary}, {"Port", kCellNumeric}};
    const uint8_t address[16] = {'1', '2', '7', '.', '0', '.', '0', '.', '1'};
    table.rows.push_back({7, {DatabaseCell::String("Größe"), DatabaseCell::Binary(address, 16), DatabaseCell::Numeric(-3)}});
    table.rows.push_back({9, {DatabaseCell::String(""), DatabaseCell(), DatabaseCell::Numeric(25000)}});
    // The default-made cell has no bytes; its type is set by hand to match the IP address column
    // it stands in.
    table.rows[1].cells[1].type = kCellBinary;
    return table;
}
} // namespace

// Each form is written to a stream, its identifier byte is taken off, and the rest goes to the
// matching reader. The readers start after the identifier, so a caller that leaves it in place
// shifts every field by one byte.
TEST(LightweightDatabase, TablesAndRequestsReadBackExactly)
{
    const DatabaseTable table = SampleTable();
    BitStream stream;
    WriteDatabaseTable(table, stream);
    uint8_t id = 0;
    ASSERT_TRUE(stream.ReadUInt8(id));
    EXPECT_EQ(id, kIDDatabaseQueryReply);
    DatabaseTable read;
    ASSERT_TRUE(ReadDatabaseTable(stream, read));
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.ColumnIndex("Port"), 2);
    for (size_t r = 0; r < 2; ++r)
    {
        EXPECT_EQ(read.rows[r].rowID, table.rows[r].rowID);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_TRUE(read.rows[r].cells[c] == table.rows[r].cells[c]) << r << "," << c;
    }

    DatabaseUpdate update;
    update.table = "Quarn Test";
    update.hasRowID = true;
    update.rowID = 42;
    update.cells = {{"Port", DatabaseCell::Numeric(7777)}, {"Comment", DatabaseCell::String("hi")}};
    // The same stream serves each form in turn; without the reset the next form would follow the
    // bytes of the last one.
    stream.Reset();
    WriteDatabaseUpdate(update, stream);
    // The identifier, then the version bytes.
    ASSERT_GE(stream.GetNumberOfBytesUsed(), 4u);
    EXPECT_EQ(stream.GetData()[0], kIDDatabaseUpdateRow);
    EXPECT_EQ(stream.GetData()[1], 0);
    EXPECT_EQ(stream.GetData()[2], 1);
    EXPECT_EQ(stream.GetData()[3], 0);
    // Only the identifier is skipped here. The version bytes stay, because the reader checks them
    // itself.
    stream.IgnoreBits(8);
    DatabaseUpdate readUpdate;
    ASSERT_TRUE(ReadDatabaseUpdate(stream, readUpdate));
    EXPECT_EQ(readUpdate.table, "Quarn Test");
    EXPECT_TRUE(readUpdate.hasRowID);
    EXPECT_EQ(readUpdate.rowID, 42u);
    ASSERT_EQ(readUpdate.cells.size(), 2u);
    EXPECT_TRUE(readUpdate.cells[1].cell == DatabaseCell::String("hi"));

    DatabaseQuery query;
    query.table = "Quarn Test";
    stream.Reset();
    WriteDatabaseQuery(query, stream);
    EXPECT_EQ(stream.GetData()[0], kIDDatabaseQueryRequest);
    EXPECT_EQ(stream.GetData()[2], 1);
    stream.IgnoreBits(8);
    DatabaseQuery readQuery;
    ASSERT_TRUE(ReadDatabaseQuery(stream, readQuery));
    EXPECT_EQ(readQuery.table, "Quarn Test");
    EXPECT_FALSE(readQuery.hasPassword);

    // Table name, no password, an empty password text, and row 5.
    DatabaseRemove remove{"Quarn Test", false, "", 5};
    stream.Reset();
    WriteDatabaseRemove(remove, stream);
    stream.IgnoreBits(8);
    DatabaseRemove readRemove;
    ASSERT_TRUE(ReadDatabaseRemove(stream, readRemove));
    EXPECT_EQ(readRemove.rowID, 5u);
}

TEST(LightweightDatabase, TruncatedAndOversizedInputIsRefused)
{
    BitStream full;
    WriteDatabaseTable(SampleTable(), full);
    // Tries each shorter length, down to the identifier alone. Length 0 is left out because the
    // identifier is skipped before reading. Even a table short of just its last byte has to be
    // refused.
    for (size_t length = 1; length < full.GetNumberOfBytesUsed(); ++length)
    {
        BitStream cut(full.GetData(), length);
        cut.IgnoreBits(8);
        DatabaseTable table;
        EXPECT_FALSE(ReadDatabaseTable(cut, table)) << length;
    }
    // A row count and a binary length far beyond the bytes fail before allocating.
    const uint8_t rows[] = {kIDDatabaseQueryReply, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Zero columns, then a row count of 0xFFFFFFFF with no row bytes behind it.
    BitStream manyRows(rows, sizeof(rows));
    manyRows.IgnoreBits(8);
    DatabaseTable table;
    EXPECT_FALSE(ReadDatabaseTable(manyRows, table));
    BitStream binary;
    // Built by hand up to the bad length: one column with an empty name and the binary type, one
    // row with identifier 1, and a flag saying that the cell has a value.
    binary.WriteUInt8(kIDDatabaseQueryReply);
    binary.WriteUInt8(1);
    StringCompressor::EncodeString("", binary, kDatabaseNameLength);
    binary.WriteUInt8(kCellBinary);
    binary.WriteUInt32(1);
    binary.WriteUInt32(1);
    binary.WriteBool(true);
    // The cell claims 2147483647 bytes and the stream ends here.
    binary.WriteUInt32(0x7FFFFFFF);
    binary.IgnoreBits(8);
    EXPECT_FALSE(ReadDatabaseTable(binary, table));
    // A cell type outside the three and a wrong version are refused.
    BitStream typeStream;
    typeStream.WriteUInt8(kIDDatabaseQueryReply);
    typeStream.WriteUInt8(1);
    StringCompressor::EncodeString("Port", typeStream, kDatabaseNameLength);
    // The row count after this type is zero, so the refusal can only come from the type and not
    // from missing rows.
    typeStream.WriteUInt8(9);
    typeStream.WriteUInt32(0);
    typeStream.IgnoreBits(8);
    EXPECT_FALSE(ReadDatabaseTable(typeStream, table));
    DatabaseQuery query;
    BitStream versionStream;
    WriteDatabaseQuery(query, versionStream);
    std::vector<uint8_t> bytes(versionStream.GetData(), versionStream.GetData() + versionStream.GetNumberOfBytesUsed());
    // Byte 0 is the identifier and byte 2 the version byte that is written as 1. The length stays
    // whole, so only the version can cause the refusal.
    bytes[2] = 2;
    BitStream wrongVersion(bytes.data(), bytes.size());
    wrongVersion.IgnoreBits(8);
    EXPECT_FALSE(ReadDatabaseQuery(wrongVersion, query));
}
