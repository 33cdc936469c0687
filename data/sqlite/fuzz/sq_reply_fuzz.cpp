// Replies reach the remote connection from the network: whatever the bytes,
// each reader the connection applies to a reply (status, table description,
// prepare-with-columns, column definitions and the rows read into a row
// buffer, value lists, a blob) must end in a result or an exception, never
// in a read past the data or an allocation the bytes do not carry.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

#include "data/sqlite/packed_result.h"
#include "data/sqlite/sq_protocol.h"
#include "data/sqlite/sq_row.h"

namespace {

using namespace data;

void Try(const std::uint8_t* data, std::size_t size, const std::function<void(core::TByteSlice&)>& read)
{
    core::TByteSlice r;
    r.bytes.assign(data, data + size);
    r.len = static_cast<std::int32_t>(size);
    try {
        read(r);
    } catch (const std::exception&) {
    }
}

// Column definitions, then a packed result set whose rows go into a row
// buffer of those columns, as FetchRows does with PrepareCols' answer.
void RowsIntoBuffer(core::TByteSlice& r)
{
    TsqColumnDefs defs = ReadColumnDefs(r);
    if (defs.size() > 256) return;
    TRow buffer(defs);
    std::int32_t columns = 0, rows = 0;
    SkipToRows(r, columns, rows);
    if (columns != buffer.ColumnCount()) return;
    for (std::int32_t i = 0; i < rows && i < 64; ++i) {
        std::uint8_t* row = buffer.NewRow();
        buffer.ReadRow(r, row);
        core::TByteSlice back = core::TByteWriter::NewSlice();
        buffer.WriteRow(back, row, buffer.ColumnCount());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Try(data, size, [](core::TByteSlice& r) { CheckReplyStatus(r); });
    Try(data, size, [](core::TByteSlice& r) { ReadTableInfoReply(r); });
    Try(data, size, [](core::TByteSlice& r) {
        std::vector<std::string> names;
        TsqColumnDefs defs;
        ReadPrepareColsReply(r, names, defs);
    });
    Try(data, size, RowsIntoBuffer);
    Try(data, size, [](core::TByteSlice& r) { ReadSqlPropList(r, true); });
    Try(data, size, [](core::TByteSlice& r) { ReadSqlPropList(r, false); });
    Try(data, size, [](core::TByteSlice& r) {
        // A blob reply: found flag, length, bytes.
        if (!core::TByteReader::ReadBool(r)) return;
        std::uint32_t n = core::TByteReader::ReadVarUInt(r);
        core::TByteReader::Take(r, static_cast<std::int32_t>(n));
    });
    return 0;
}
