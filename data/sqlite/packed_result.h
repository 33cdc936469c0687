// Packed result sets: the compact byte form of the rows one statement gave,
// the same in memory, on the wire and when several follow one another in a
// slice. Readers work in place: values are found by skipping and text and
// blob values are read as pointers into the shared bytes, never copied into
// objects.
//
// Layout (little-endian):
//   offset size field
//   0      4    total length, header included
//   4      2    first-row offset from the header (16 without names)
//   6      2    column count
//   8      4    row count
//   12     4    changes (rows the statement changed)
//   16     ..   names when asked for: per column varint length, UTF-8
//   first  ..   rows: column-count tagged values each (sql_values.h)
// Worked example: "select 1 as a" with names is
//   13 00 00 00 | 12 00 | 01 00 | 01 00 00 00 | 00 00 00 00 | 01 61 | 0E
//
// The bytes come from outside (the remote protocol): Open checks the header
// against the data, and every skip and read is bounded by the set's end, so
// damage ends in an error, never in a read past the bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/sqlite/sql_values.h"

namespace data {

// Packing flags.
enum : std::uint32_t {
    kPackColumnNames = 1,
    kPackSchemaChanged = 2,
    kPackExecOnly = 4,
    kPackFirstRowOnly = 8,
};
inline constexpr std::int32_t kPackedHeaderSize = 16;

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A cursor over one packed result set.
struct TsqResultSet {
    SharedBytes Bytes;
    std::int32_t Start = 0;       // header offset
    std::int32_t FirstRow = 0;    // absolute offset of the first row
    std::int32_t End = 0;         // absolute end of this set
    std::int32_t ColumnCount = 0;
    std::int32_t RowCount = 0;
    std::uint32_t Changes = 0;
    std::vector<std::string> ColumnNames;
    std::int32_t CurrentRow = -1;
    std::int32_t CurrentOffset = 0;
};

// The cursor functions.
namespace TResultSetReader {
// Reads the set at pos; pos moves past it. "Malformed result set" when the
// header does not fit the bytes.
TsqResultSet Open(const SharedBytes& bytes, std::int32_t& pos, std::int32_t end);
std::string ColumnName(const TsqResultSet& rs, std::int32_t index);
std::int32_t ColumnIndex(const TsqResultSet& rs, std::string_view name);
std::int32_t ColumnIndexOf(const TsqResultSet& rs, std::string_view name);
void Reset(TsqResultSet& rs);
void SetAfterLast(TsqResultSet& rs);
bool Next(TsqResultSet& rs);
bool Prior(TsqResultSet& rs);
inline bool IsEmpty(const TsqResultSet& rs) { return rs.RowCount == 0; }
bool AtEnd(const TsqResultSet& rs);
TSqlValue GetValue(TsqResultSet& rs, std::int32_t column);
bool IsNull(TsqResultSet& rs, std::int32_t column);
bool AsBoolean(TsqResultSet& rs, std::int32_t column, bool def = false);
rtl::TDateTime AsDateTime(TsqResultSet& rs, std::int32_t column, rtl::TDateTime def = {});
rtl::TDateTime AsDate(TsqResultSet& rs, std::int32_t column, rtl::TDateTime def = {});
rtl::TDateTime AsTime(TsqResultSet& rs, std::int32_t column, rtl::TDateTime def = {});
double AsFloat(TsqResultSet& rs, std::int32_t column, double def = 0);
std::int64_t AsInt64(TsqResultSet& rs, std::int32_t column, std::int64_t def = 0);
std::string AsString(TsqResultSet& rs, std::int32_t column, std::string_view def = {});
std::string AsWideString(TsqResultSet& rs, std::int32_t column, std::string_view def = {});
Variant AsVariant(TsqResultSet& rs, std::int32_t column);
}  // namespace TResultSetReader

// Conversions of one value, NULL giving the default.
namespace SqlValueConv {
bool AsBoolean(const TSqlValue& v, bool def);
rtl::TDateTime AsDateTime(const TSqlValue& v, rtl::TDateTime def);
rtl::TDateTime AsDate(const TSqlValue& v, rtl::TDateTime def);
rtl::TDateTime AsTime(const TSqlValue& v, rtl::TDateTime def);
double AsFloat(const TSqlValue& v, double def);
std::int64_t AsInt64(const TSqlValue& v, std::int64_t def);
std::string AsString(const TSqlValue& v, std::string_view def);
Variant AsVariant(const TSqlValue& v);
}  // namespace SqlValueConv

class ISqPackedData : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{E25C5965-08D9-4FA7-A83E-7163CAEFA073}");
    virtual std::int32_t GetPackedSize() = 0;
    virtual void WritePacked(core::TByteSlice& w) = 0;

protected:
    ~ISqPackedData() = default;
};

// A COM-style sequential stream: Write(data, count, written) -> success.
class ISequentialWriter {
public:
    virtual ~ISequentialWriter() = default;
    virtual bool Write(const void* data, std::uint32_t count, std::uint32_t* written) = 0;
};

// Reading interface of a packed result set. Texts are UTF-8 (the wide
// strings of the interface).
class ISqRowset : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{778E6207-0952-4EA6-8604-E98758E3F7D9}");
    virtual std::int32_t ColumnCount() = 0;
    virtual std::string ColumnName(std::int32_t index) = 0;
    virtual std::int32_t ColumnIndex(std::string_view name) = 0;
    virtual std::int32_t RowCount() = 0;
    virtual void Reset() = 0;
    virtual void SetAfterLast() = 0;
    virtual bool Prior() = 0;
    virtual bool Next() = 0;
    virtual bool IsEmpty() = 0;
    virtual std::int16_t AsSmallInt(std::int32_t column) = 0;
    virtual std::int32_t AsInteger(std::int32_t column) = 0;
    virtual std::int64_t AsInt64(std::int32_t column) = 0;
    virtual bool AsBoolean(std::int32_t column) = 0;
    virtual double AsFloat(std::int32_t column) = 0;
    virtual rtl::TDateTime AsDateTime(std::int32_t column) = 0;
    virtual rtl::TDateTime AsDate(std::int32_t column) = 0;
    virtual rtl::TDateTime AsTime(std::int32_t column) = 0;
    virtual std::string AsWideString(std::int32_t column) = 0;
    virtual Variant AsBlob(std::int32_t column) = 0;
    virtual Variant AsVariant(std::int32_t column) = 0;
    virtual std::int64_t AsInt64Def(std::int32_t column, std::int64_t def) = 0;
    virtual bool AsBooleanDef(std::int32_t column, bool def) = 0;
    virtual double AsFloatDef(std::int32_t column, double def) = 0;
    virtual rtl::TDateTime AsDateTimeDef(std::int32_t column, rtl::TDateTime def) = 0;
    virtual rtl::TDateTime AsDateDef(std::int32_t column, rtl::TDateTime def) = 0;
    virtual rtl::TDateTime AsTimeDef(std::int32_t column, rtl::TDateTime def) = 0;
    virtual std::string AsWideStringDef(std::int32_t column, std::string_view def) = 0;
    virtual Variant AsBytes(std::int32_t column) = 0;
    virtual bool ReadBytesTo(std::int32_t column, ISequentialWriter& out) = 0;
    virtual Variant ValueByName(std::string_view name) = 0;
    virtual std::int64_t Int64ByName(std::string_view name, std::int64_t def) = 0;
    virtual bool BooleanByName(std::string_view name, bool def) = 0;
    virtual double FloatByName(std::string_view name, double def) = 0;
    virtual rtl::TDateTime DateTimeByName(std::string_view name, rtl::TDateTime def) = 0;
    virtual rtl::TDateTime DateByName(std::string_view name, rtl::TDateTime def) = 0;
    virtual rtl::TDateTime TimeByName(std::string_view name, rtl::TDateTime def) = 0;
    virtual std::string WideStringByName(std::string_view name, std::string_view def) = 0;
    virtual Variant BytesByName(std::string_view name) = 0;
    virtual bool ReadBytesToByName(std::string_view name, ISequentialWriter& out) = 0;
    virtual Variant ValuesByNames(std::string_view names) = 0;
    virtual bool LocateNext(std::string_view names, const Variant& values) = 0;
    virtual Variant Lookup(std::string_view keyNames, const Variant& keyValues, std::string_view resultNames) = 0;

protected:
    ~ISqRowset() = default;
};

// Writes one packed result set of a prepared, bound statement (stepping it
// as the flags say); a failing step raises ESqliteError.
void WritePackedResult(core::TByteSlice& w, sqlite3_stmt* stmt, std::uint32_t flags);

IntfPtr<ISqRowset> PackedRowsetFromBytes(SharedBytes bytes, std::int32_t pos, std::int32_t end);
// Null when fewer than 16 bytes remain; the slice moves past the set.
IntfPtr<ISqRowset> PackedRowsetFromSlice(core::TByteSlice& slice);
// Reads the header at pos, moves pos to its first row.
void SkipToRows(core::TByteSlice& r, std::int32_t& columnCount, std::int32_t& rowCount);
// Skips whole sets while another follows, then SkipToRows on the last one.
void SkipToLastRows(core::TByteSlice& r, std::int32_t& columnCount, std::int32_t& rowCount);

}  // namespace data
