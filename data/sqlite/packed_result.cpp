/*
 * Turns the rows of a stepped SQLite statement into one packed byte block and reads such blocks
 * back without unpacking them. WritePackedResult reserves the header, appends names and rows and
 * fills in the totals last. Open checks that header and yields a TsqResultSet, whose CurrentRow
 * and CurrentOffset are the shared state that Next, Prior and Reset move. GetValue starts at
 * CurrentOffset and skips to the wanted column, and SqlValueConv turns the raw value into the
 * requested type. TPackedRowset wraps one such cursor behind ISqRowset, so its by-index and
 * by-name getters act on the same current row.
 */
#include "data/sqlite/packed_result.h"

#include <sqlite3.h>

#include <cmath>

#include "core/values/prop_list.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

[[noreturn]] void Malformed() { throw rtl::Exception("Malformed result set"); }

// The offset counts from the start of Bytes, not from the set's header, and End is counted the
// same way. The limit is End rather than the end of the buffer because another set may follow
// directly.
TValueCursor CursorAt(const TsqResultSet& rs, std::int32_t offset)
{
    const std::uint8_t* base = rs.Bytes->data();
    return TValueCursor{base + offset, base + rs.End};
}

// Both work toward zero, so the two parts add up to v again: -1.25 splits into -1 and -0.25.
double Trunc(double v) { return std::trunc(v); }
double Frac(double v) { return v - std::trunc(v); }

}  // namespace

// ---- conversions ----

namespace SqlValueConv {

// Text and blobs are judged by their first byte alone: "0", "False" and "f" give false, while any
// other first byte gives true. An empty value has no byte to judge and yields def, as NULL does.
bool AsBoolean(const TSqlValue& v, bool def)
{
    switch (v.StorageClass) {
    case kSqlInteger: return v.Int != 0;
    case kSqlFloat: return v.Float != 0.0;
    case kSqlText:
    case kSqlBlob: {
        if (v.Length == 0) return def;
        char c = static_cast<char>(v.Ptr[0]);
        return !(c == '0' || c == 'F' || c == 'f');
    }
    default: return def;
    }
}

// The storage class alone picks the reading: an integer counts as Unix seconds, a float as a
// Julian day number, and text or blob bytes are parsed.
rtl::TDateTime AsDateTime(const TSqlValue& v, rtl::TDateTime def)
{
    switch (v.StorageClass) {
    case kSqlInteger: return UnixSecondsToDateTime(static_cast<double>(v.Int));
    case kSqlFloat: return JulianToDateTime(v.Float);
    case kSqlText:
    case kSqlBlob: return SqliteStrToDateTime(v.Text());
    default: return def;
    }
}

// Numbers go through AsDateTime and lose their time of day, while text goes to the date parser.
// For NULL, def comes back as it is, without being truncated.
rtl::TDateTime AsDate(const TSqlValue& v, rtl::TDateTime def)
{
    switch (v.StorageClass) {
    case kSqlInteger:
    case kSqlFloat: return rtl::TDateTime(Trunc(AsDateTime(v, def).Value()));
    case kSqlText:
    case kSqlBlob: return rtl::TDateTime(Trunc(SqliteStrToDate(v.Text()).Value()));
    default: return def;
    }
}

rtl::TDateTime AsTime(const TSqlValue& v, rtl::TDateTime def)
{
    switch (v.StorageClass) {
    case kSqlInteger:
    case kSqlFloat: return rtl::TDateTime(Frac(AsDateTime(v, def).Value()));
    case kSqlText:
    case kSqlBlob: {
        // A full date-time text yields its time of day rather than an error.
        std::string_view t = v.Text();
        // The first character that is no digit tells the two text forms apart. "2024-05-01 10:30"
        // stops at "-" and is parsed as a date with time, of which the fraction is kept; "10:30"
        // stops at ":" and goes to the time parser.
        size_t firstNonDigit = t.find_first_not_of("0123456789");
        if (firstNonDigit != std::string_view::npos && t[firstNonDigit] == '-')
            return rtl::TDateTime(Frac(SqliteStrToDateTime(t).Value()));
        return rtl::TDateTime(Frac(SqliteStrToTime(t).Value()));
    }
    default: return def;
    }
}

double AsFloat(const TSqlValue& v, double def)
{
    switch (v.StorageClass) {
    case kSqlInteger: return static_cast<double>(v.Int);
    case kSqlFloat: return v.Float;
    case kSqlText:
    case kSqlBlob: {
        double d = def;
        // Text that does not parse gives def, just like NULL, so a caller cannot tell the two
        // apart by the result.
        return rtl::TryStrToFloat(v.Text(), d, PointFormatSettings()) ? d : def;
    }
    default: return def;
    }
}

std::int64_t AsInt64(const TSqlValue& v, std::int64_t def)
{
    switch (v.StorageClass) {
    case kSqlInteger: return v.Int;
    case kSqlFloat: {
        double t = Trunc(v.Float);
        // The bounds are -2^63 and 2^63. The upper one is exclusive because 2^63 itself does not
        // fit an int64, and casting a double outside the range is undefined in C++. Writing the
        // test negated also sends NaN to def, since every comparison with NaN is false.
        if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)) return def;
        return static_cast<std::int64_t>(t);
    }
    case kSqlText:
    case kSqlBlob: {
        std::string_view s = v.Text();
        // Only text with a point takes the way through double, where "12.9" becomes 12 and "-12.9"
        // becomes -12. Whole numbers are parsed directly because a double would round large ones:
        // 9007199254740993 has no exact double.
        if (s.find('.') != std::string_view::npos) {
            double d = 0;
            if (!rtl::TryStrToFloat(s, d, PointFormatSettings())) return def;
            double t = Trunc(d);
            if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)) return def;
            return static_cast<std::int64_t>(t);
        }
        std::int64_t n = def;
        return rtl::TryStrToInt64(s, n) ? n : def;
    }
    default: return def;
    }
}

std::string AsString(const TSqlValue& v, std::string_view def)
{
    switch (v.StorageClass) {
    case kSqlInteger: return std::to_string(v.Int);
    case kSqlFloat: return rtl::FloatToStr(v.Float);
    case kSqlText:
    case kSqlBlob: return std::string(v.Text());
    default: return std::string(def);
    }
}

// Text and blobs end up as different kinds of Variant, a string and a byte array, so the storage
// class of the column stays visible to the caller.
Variant AsVariant(const TSqlValue& v)
{
    switch (v.StorageClass) {
    case kSqlInteger: return Variant(static_cast<long long>(v.Int));
    case kSqlFloat: return Variant(v.Float);
    case kSqlText: return Variant::WideStr(std::string(v.Text()));
    case kSqlBlob: return rtl::VarArrayFromBytes(std::span<const std::uint8_t>(v.Ptr, static_cast<size_t>(v.Length)));
    default: return Variant::Null();
    }
}

}  // namespace SqlValueConv

// ---- cursor ----

namespace TResultSetReader {

// On any failure pos keeps its old value, because it is assigned only after everything has been
// read.
TsqResultSet Open(const SharedBytes& bytes, std::int32_t& pos, std::int32_t end)
{
    // This test has to come before the header reads below, which need 16 bytes to be present.
    if (!bytes || pos < 0 || end > static_cast<std::int32_t>(bytes->size()) || end - pos < kPackedHeaderSize)
        Malformed();
    const std::uint8_t* h = bytes->data() + pos;
    std::uint32_t total = rtl::GetU32LE(h);
    std::uint16_t firstRow = rtl::GetU16LE(h + 4);
    TsqResultSet rs;
    rs.Bytes = bytes;
    rs.Start = pos;
    // The comparison is unsigned, so a huge total cannot pass as a negative number. Once total is
    // known to fit between pos and end, the casts to int32 further down cannot overflow.
    if (total < static_cast<std::uint32_t>(kPackedHeaderSize) || total > static_cast<std::uint32_t>(end - pos) ||
        firstRow < kPackedHeaderSize || firstRow > total)
        Malformed();
    rs.ColumnCount = rtl::GetU16LE(h + 6);
    std::uint32_t rows = rtl::GetU32LE(h + 8);
    // Every row value takes at least one byte: larger counts are damage.
    if (rows > 0x7FFFFFFFu || (rs.ColumnCount > 0 && rows > total)) Malformed();
    rs.RowCount = static_cast<std::int32_t>(rows);
    rs.Changes = rtl::GetU32LE(h + 12);
    rs.End = pos + static_cast<std::int32_t>(total);
    rs.FirstRow = pos + firstRow;
    // A first row directly behind the header means that no names were packed. ColumnNames then
    // stays empty although ColumnCount may not be zero, so the two must not be used in place of
    // each other.
    if (firstRow != kPackedHeaderSize) {
        // The name cursor ends at the first row, so a wrong name length cannot reach into the row
        // data.
        TValueCursor c{h + kPackedHeaderSize, bytes->data() + rs.FirstRow};
        rs.ColumnNames.reserve(rs.ColumnCount);
        for (std::int32_t i = 0; i < rs.ColumnCount; ++i) {
            std::uint32_t n = c.ReadVarUInt();
            const std::uint8_t* p = c.Take(n);
            rs.ColumnNames.emplace_back(reinterpret_cast<const char*>(p), n);
        }
    }
    // Row -1 stands for "before the first row"; the offset already points at row 0, so the first
    // Next has nothing to skip.
    rs.CurrentRow = -1;
    rs.CurrentOffset = rs.FirstRow;
    pos = rs.End;
    return rs;
}

// The bound is the number of names, not ColumnCount. A set packed without names therefore throws
// for every index.
std::string ColumnName(const TsqResultSet& rs, std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(rs.ColumnNames.size()))
        throw ESqliteError(rtl::Format("Column index %d is out of bounds [0:%d]",
                                       {index, static_cast<int>(rs.ColumnNames.size()) - 1}));
    return rs.ColumnNames[index];
}

// With duplicate column names the first one wins. A set without names gives -1 for every name.
std::int32_t ColumnIndex(const TsqResultSet& rs, std::string_view name)
{
    for (size_t i = 0; i < rs.ColumnNames.size(); ++i)
        if (rtl::text::SameText(rs.ColumnNames[i], name)) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t ColumnIndexOf(const TsqResultSet& rs, std::string_view name)
{
    std::int32_t i = ColumnIndex(rs, name);
    if (i < 0) throw rtl::Exception("Can not find column named `" + std::string(name) + "`");
    return i;
}

void Reset(TsqResultSet& rs)
{
    rs.CurrentRow = -1;
    rs.CurrentOffset = rs.FirstRow;
}

// CurrentOffset is left alone here. That does no harm, since values cannot be read after the last
// row and Prior finds its row by scanning from the start.
void SetAfterLast(TsqResultSet& rs) { rs.CurrentRow = rs.RowCount; }

// CurrentRow runs from -1 through the row numbers to RowCount, which means "after the last row".
// With three rows, a call on row 2 sets 3 and returns false, and further calls stay at 3. An empty
// set goes from -1 straight to 0, which equals its RowCount.
bool Next(TsqResultSet& rs)
{
    if (rs.CurrentRow >= rs.RowCount - 1) {
        rs.CurrentRow = rs.RowCount;
        return false;
    }
    if (rs.CurrentRow < 0) {
        rs.CurrentRow = 0;
        rs.CurrentOffset = rs.FirstRow;
        return true;
    }
    // Rows carry no length of their own, so the next one is found by skipping every value of this
    // one. Offset and row number change only after all the skips, so an exception from SkipValue
    // leaves the cursor on its old row.
    TValueCursor c = CursorAt(rs, rs.CurrentOffset);
    for (std::int32_t i = 0; i < rs.ColumnCount; ++i) SkipValue(c);
    rs.CurrentOffset = static_cast<std::int32_t>(c.p - rs.Bytes->data());
    ++rs.CurrentRow;
    return true;
}

bool Prior(TsqResultSet& rs)
{
    if (rs.CurrentRow < 0) return false;
    if (rs.CurrentRow == 0) {
        Reset(rs);
        return true;
    }
    // Rows have no back links: rescan from the first one.
    std::int32_t target = std::min(rs.CurrentRow, rs.RowCount) - 1;
    // Reset goes back to row -1, so Next runs target + 1 times. After the last of three rows,
    // target is 2 and three calls land on row 2. Walking a large set backwards therefore costs a
    // scan for each step.
    Reset(rs);
    while (rs.CurrentRow < target) Next(rs);
    return true;
}

// An empty set is at its end even before the first Next. A set with rows still gives false while
// it stands on the last one.
bool AtEnd(const TsqResultSet& rs) { return rs.RowCount == 0 || rs.CurrentRow >= rs.RowCount; }

// The returned text or blob points into Bytes and is valid only while those bytes are held.
// Finding a column means skipping all those before it, so columns far to the right cost more.
TSqlValue GetValue(TsqResultSet& rs, std::int32_t column)
{
    // Reading before any Next moves to the first row, which lets single-row results be read
    // directly. A Next loop started after such a read begins with the second row.
    if (rs.CurrentRow == -1) Next(rs);
    // This also catches an empty set, where the Next above has just moved CurrentRow to 0, equal
    // to RowCount.
    if (rs.CurrentRow < 0 || rs.CurrentRow >= rs.RowCount) throw rtl::Exception("No current row");
    if (column < 0 || column >= rs.ColumnCount)
        throw rtl::Exception(rtl::Format("Column index %d is out of bounds [0:%d]", {column, rs.ColumnCount - 1}));
    TValueCursor c = CursorAt(rs, rs.CurrentOffset);
    for (std::int32_t i = 0; i < column; ++i) SkipValue(c);
    return ReadValue(c);
}

// This and the getters below take a non-const set because GetValue may step to the first row.
bool IsNull(TsqResultSet& rs, std::int32_t column) { return GetValue(rs, column).StorageClass == kSqlNull; }
bool AsBoolean(TsqResultSet& rs, std::int32_t c, bool def) { return SqlValueConv::AsBoolean(GetValue(rs, c), def); }
rtl::TDateTime AsDateTime(TsqResultSet& rs, std::int32_t c, rtl::TDateTime def)
{
    return SqlValueConv::AsDateTime(GetValue(rs, c), def);
}
rtl::TDateTime AsDate(TsqResultSet& rs, std::int32_t c, rtl::TDateTime def) { return SqlValueConv::AsDate(GetValue(rs, c), def); }
rtl::TDateTime AsTime(TsqResultSet& rs, std::int32_t c, rtl::TDateTime def) { return SqlValueConv::AsTime(GetValue(rs, c), def); }
double AsFloat(TsqResultSet& rs, std::int32_t c, double def) { return SqlValueConv::AsFloat(GetValue(rs, c), def); }
std::int64_t AsInt64(TsqResultSet& rs, std::int32_t c, std::int64_t def) { return SqlValueConv::AsInt64(GetValue(rs, c), def); }
std::string AsString(TsqResultSet& rs, std::int32_t c, std::string_view def) { return SqlValueConv::AsString(GetValue(rs, c), def); }
std::string AsWideString(TsqResultSet& rs, std::int32_t c, std::string_view def) { return SqlValueConv::AsString(GetValue(rs, c), def); }
Variant AsVariant(TsqResultSet& rs, std::int32_t c) { return SqlValueConv::AsVariant(GetValue(rs, c)); }

}  // namespace TResultSetReader

// ---- writing ----

void WritePackedResult(core::TByteSlice& w, sqlite3_stmt* stmt, std::uint32_t flags)
{
    using core::TByteWriter;
    // The statement is neither reset nor finalized here; that stays with the caller.
    sqlite3* db = sqlite3_db_handle(stmt);
    // The header position is kept as an offset and turned into an address only where fields are
    // written, since appending may move the storage.
    std::int32_t start = TByteWriter::Length(w);
    TByteWriter::Append(w, kPackedHeaderSize);
    int columns = sqlite3_column_count(stmt);
    // With no columns nothing is appended, so the first-row offset stays 16, which Open reads as
    // "no names".
    if ((flags & kPackColumnNames) && columns > 0) {
        for (int i = 0; i < columns; ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            // SQLite returns a null name when it runs out of memory. An empty name is written in
            // its place, because Open expects exactly one name for each column.
            TByteWriter::WritePChar(w, name ? name : "", -1);
        }
    }
    std::int32_t firstRow = TByteWriter::Length(w) - start;
    // The offset field has 16 bits, which leaves 65519 bytes for the packed names after the 16 of
    // the header.
    if (firstRow > 0xFFFF) throw ESqliteError("column names too long for a packed result set");
    rtl::PutU16LE(core::ByteSliceAddr(w, start + 4), static_cast<std::uint16_t>(firstRow));
    rtl::PutU16LE(core::ByteSliceAddr(w, start + 6), static_cast<std::uint16_t>(columns));
    // A writing statement reports its own changed rows, as the local
    // connection does: rows its triggers write elsewhere add to the
    // connection's total but not to sqlite3_changes. That figure is only
    // this statement's once the statement has finished and actually changed
    // something (a schema statement leaves the previous statement's figure
    // in place); a statement cut short by the row limit counts what the
    // total moved by.
    bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
    // The total has to be taken before the first step, because the changes are later computed as
    // the difference from it.
    std::int64_t totalBefore = sqlite3_total_changes(db);
    std::uint32_t rows = 0;
    bool finished = false;
    // Here the statement is stepped once. If that step gives a row, the row is not written and the
    // row count stays 0, though the header still carries the statement's column count.
    if (columns == 0 || (flags & kPackExecOnly)) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw ESqliteError("", db, rc);
        finished = rc == SQLITE_DONE;
    } else {
        // With the one-row limit the loop ends right after the first row without stepping on to
        // SQLITE_DONE, so finished stays false even if there was no second row.
        std::uint32_t limit = (flags & kPackFirstRowOnly) ? 1 : 0xFFFFFFFFu;
        while (rows < limit) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) {
                finished = true;
                break;
            }
            if (rc != SQLITE_ROW) throw ESqliteError("", db, rc);
            WriteStatementRow(w, stmt, columns);
            ++rows;
        }
    }
    const std::int64_t moved = sqlite3_total_changes(db) - totalBefore;
    std::uint32_t changes = 0;
    // For example, an insert of three rows whose trigger writes three log rows moves the total by
    // 6 while sqlite3_changes gives 3. The header then holds 3 if the statement finished and 6 if
    // it was cut short.
    if (!readOnly && moved > 0) changes = static_cast<std::uint32_t>(finished ? sqlite3_changes(db) : moved);
    // The address is taken again because the rows have been appended since the last use. These
    // three fields are known only now, and the total length covers header, names and rows.
    std::uint8_t* h = core::ByteSliceAddr(w, start);
    rtl::PutU32LE(h + 8, rows);
    rtl::PutU32LE(h + 12, changes);
    rtl::PutU32LE(h, static_cast<std::uint32_t>(TByteWriter::Length(w) - start));
}

void SkipToRows(core::TByteSlice& r, std::int32_t& columnCount, std::int32_t& rowCount)
{
    // Open wants shared bytes, so the used part of the slice is copied for the check. It is copied
    // from offset 0, which makes the offsets found in the copy valid in r as well.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(r.bytes.begin(), r.bytes.begin() + r.len);
    // Open moves this local position, so r.pos stays where it was if the header is refused.
    std::int32_t pos = r.pos;
    TsqResultSet rs = TResultSetReader::Open(bytes, pos, r.len);
    columnCount = rs.ColumnCount;
    rowCount = rs.RowCount;
    r.pos = rs.FirstRow;
}

void SkipToLastRows(core::TByteSlice& r, std::int32_t& columnCount, std::int32_t& rowCount)
{
    while (r.len - r.pos >= kPackedHeaderSize) {
        std::uint32_t total = rtl::GetU32LE(r.bytes.data() + r.pos);
        // A total of at least 16 makes each turn advance, and the upper bound keeps pos within the
        // slice.
        if (total < static_cast<std::uint32_t>(kPackedHeaderSize) || total > static_cast<std::uint32_t>(r.len - r.pos))
            Malformed();
        // The loop stops on a set after which no further header fits. With sets of 19 and 40
        // bytes, 40 remain after the first, so pos moves to 19; after the second 0 remain and pos
        // stays there.
        if (r.len - (r.pos + static_cast<std::int32_t>(total)) < kPackedHeaderSize) break;
        r.pos += static_cast<std::int32_t>(total);
    }
    SkipToRows(r, columnCount, rowCount);
}

// ---- rowset object ----

namespace {

// Holds its own cursor together with a share of the bytes, so the data lives as long as the rowset
// does.
class TPackedRowset final : public rtl::TInterfacedObject<ISqRowset, ISqPackedData> {
public:
    explicit TPackedRowset(TsqResultSet rs) : rs_(std::move(rs)) {}

    std::int32_t GetPackedSize() override { return rs_.End - rs_.Start; }
    // Copies the set exactly as it was read, header and names included, wherever the cursor
    // stands.
    void WritePacked(core::TByteSlice& w) override
    {
        core::TByteWriter::WriteBytes(w, rs_.Bytes->data() + rs_.Start, rs_.End - rs_.Start);
    }

    std::int32_t ColumnCount() override { return rs_.ColumnCount; }
    std::string ColumnName(std::int32_t index) override { return TResultSetReader::ColumnName(rs_, index); }
    std::int32_t ColumnIndex(std::string_view name) override { return TResultSetReader::ColumnIndex(rs_, name); }
    std::int32_t RowCount() override { return rs_.RowCount; }
    void Reset() override { TResultSetReader::Reset(rs_); }
    void SetAfterLast() override { TResultSetReader::SetAfterLast(rs_); }
    bool Prior() override { return TResultSetReader::Prior(rs_); }
    bool Next() override { return TResultSetReader::Next(rs_); }
    bool IsEmpty() override { return TResultSetReader::IsEmpty(rs_); }
    // Narrowing keeps the low bits and does not check the range: 70000 reads as 4464 here.
    // AsInteger does the same with 32 bits.
    std::int16_t AsSmallInt(std::int32_t c) override { return static_cast<std::int16_t>(AsInt64Def(c, 0)); }
    std::int32_t AsInteger(std::int32_t c) override { return static_cast<std::int32_t>(AsInt64Def(c, 0)); }
    std::int64_t AsInt64(std::int32_t c) override { return AsInt64Def(c, 0); }
    bool AsBoolean(std::int32_t c) override { return AsBooleanDef(c, false); }
    double AsFloat(std::int32_t c) override { return AsFloatDef(c, 0); }
    rtl::TDateTime AsDateTime(std::int32_t c) override { return AsDateTimeDef(c, {}); }
    rtl::TDateTime AsDate(std::int32_t c) override { return AsDateDef(c, {}); }
    rtl::TDateTime AsTime(std::int32_t c) override { return AsTimeDef(c, {}); }
    std::string AsWideString(std::int32_t c) override { return AsWideStringDef(c, {}); }
    Variant AsBlob(std::int32_t c) override { return AsBytes(c); }
    Variant AsVariant(std::int32_t c) override { return TResultSetReader::AsVariant(rs_, c); }
    std::int64_t AsInt64Def(std::int32_t c, std::int64_t def) override { return TResultSetReader::AsInt64(rs_, c, def); }
    bool AsBooleanDef(std::int32_t c, bool def) override { return TResultSetReader::AsBoolean(rs_, c, def); }
    double AsFloatDef(std::int32_t c, double def) override { return TResultSetReader::AsFloat(rs_, c, def); }
    rtl::TDateTime AsDateTimeDef(std::int32_t c, rtl::TDateTime def) override
    {
        return TResultSetReader::AsDateTime(rs_, c, def);
    }
    rtl::TDateTime AsDateDef(std::int32_t c, rtl::TDateTime def) override { return TResultSetReader::AsDate(rs_, c, def); }
    rtl::TDateTime AsTimeDef(std::int32_t c, rtl::TDateTime def) override { return TResultSetReader::AsTime(rs_, c, def); }
    std::string AsWideStringDef(std::int32_t c, std::string_view def) override
    {
        return TResultSetReader::AsWideString(rs_, c, def);
    }
    // Text is accepted too and gives its stored bytes, but a number throws, since it has no byte
    // form to hand out.
    Variant AsBytes(std::int32_t c) override
    {
        TSqlValue v = TResultSetReader::GetValue(rs_, c);
        if (v.StorageClass == kSqlNull) return Variant::Null();
        if (v.StorageClass != kSqlText && v.StorageClass != kSqlBlob)
            throw rtl::Exception("Can not access column " + NameOf(c) + " as bytes");
        return rtl::VarArrayFromBytes(std::span<const std::uint8_t>(v.Ptr, static_cast<size_t>(v.Length)));
    }
    // A NULL counts as success without a call to Write, so the caller cannot tell it from an empty
    // value by the result. A short write counts as failure even if the writer itself reports
    // success.
    bool ReadBytesTo(std::int32_t c, ISequentialWriter& out) override
    {
        TSqlValue v = TResultSetReader::GetValue(rs_, c);
        if (v.StorageClass == kSqlNull) return true;
        if (v.StorageClass != kSqlText && v.StorageClass != kSqlBlob) throw rtl::Exception("not a byte column");
        std::uint32_t written = 0;
        bool ok = out.Write(v.Ptr, static_cast<std::uint32_t>(v.Length), &written);
        return ok && written == static_cast<std::uint32_t>(v.Length);
    }
    // In the by-name getters an unknown name throws; the default stands in for a NULL value, not
    // for a missing column. Each call searches the names again, so loops over many rows do better
    // with an index.
    Variant ValueByName(std::string_view n) override { return AsVariant(Index(n)); }
    std::int64_t Int64ByName(std::string_view n, std::int64_t def) override { return AsInt64Def(Index(n), def); }
    bool BooleanByName(std::string_view n, bool def) override { return AsBooleanDef(Index(n), def); }
    double FloatByName(std::string_view n, double def) override { return AsFloatDef(Index(n), def); }
    rtl::TDateTime DateTimeByName(std::string_view n, rtl::TDateTime def) override { return AsDateTimeDef(Index(n), def); }
    rtl::TDateTime DateByName(std::string_view n, rtl::TDateTime def) override { return AsDateDef(Index(n), def); }
    rtl::TDateTime TimeByName(std::string_view n, rtl::TDateTime def) override { return AsTimeDef(Index(n), def); }
    std::string WideStringByName(std::string_view n, std::string_view def) override
    {
        return AsWideStringDef(Index(n), def);
    }
    Variant BytesByName(std::string_view n) override { return AsBytes(Index(n)); }
    bool ReadBytesToByName(std::string_view n, ISequentialWriter& out) override { return ReadBytesTo(Index(n), out); }

    // One name gives the bare value, several give an array in the order of the names.
    Variant ValuesByNames(std::string_view names) override
    {
        auto idx = Indexes(names);
        if (idx.size() == 1) return AsVariant(idx[0]);
        std::vector<Variant> values;
        for (auto i : idx) values.push_back(AsVariant(i));
        return rtl::VarArrayOf(values);
    }

    // The search starts with the row after the current one, so calling it again finds the next
    // match. Without a match the cursor ends after the last row.
    bool LocateNext(std::string_view names, const Variant& values) override
    {
        // The names are resolved before the cursor moves, so an unknown one throws with the
        // position unchanged.
        auto idx = Indexes(names);
        while (Next()) {
            bool all = true;
            for (size_t k = 0; k < idx.size() && all; ++k) {
                // For a single column, values is the wanted value itself; for several it is an
                // array with one element for each name.
                Variant want = idx.size() == 1 ? values : rtl::VarArrayGet(values, static_cast<std::int32_t>(k));
                all = core::VarEq(AsVariant(idx[k]), want);
            }
            if (all) return true;
        }
        return false;
    }

    // This searches onward from the current row, so independent lookups need a Reset in between.
    // No match gives an empty Variant, which differs from the Null of a match whose result column
    // is NULL. On success the cursor stays on the row found.
    Variant Lookup(std::string_view keyNames, const Variant& keyValues, std::string_view resultNames) override
    {
        if (!LocateNext(keyNames, keyValues)) return Variant();
        return ValuesByNames(resultNames);
    }

private:
    std::int32_t Index(std::string_view name) { return TResultSetReader::ColumnIndexOf(rs_, name); }
    std::string NameOf(std::int32_t c)
    {
        return c >= 0 && c < static_cast<std::int32_t>(rs_.ColumnNames.size()) ? rs_.ColumnNames[c] : std::to_string(c);
    }
    std::vector<std::int32_t> Indexes(std::string_view names)
    {
        // One semicolon anywhere makes it the separator, and commas then belong to the names:
        // "a,b;c" means the columns "a,b" and "c".
        char sep = names.find(';') != std::string_view::npos ? ';' : ',';
        std::vector<std::int32_t> idx;
        for (const auto& item : rtl::text::Split(names, sep)) idx.push_back(Index(rtl::text::Trim(item)));
        return idx;
    }

    TsqResultSet rs_;
};

}  // namespace

// The bytes are shared, not copied, and pos is passed by value, so the caller does not learn where
// the set ended.
IntfPtr<ISqRowset> PackedRowsetFromBytes(SharedBytes bytes, std::int32_t pos, std::int32_t end)
{
    TsqResultSet rs = TResultSetReader::Open(bytes, pos, end);
    return IntfPtr<ISqRowset>(new TPackedRowset(std::move(rs)));
}

IntfPtr<ISqRowset> PackedRowsetFromSlice(core::TByteSlice& slice)
{
    if (slice.len - slice.pos < kPackedHeaderSize) return nullptr;
    // The copy starts at offset 0 rather than at pos, so that slice.pos can go to Open unchanged
    // and be moved by it. The rowset no longer depends on the slice afterwards.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(slice.bytes.begin(), slice.bytes.begin() + slice.len);
    TsqResultSet rs = TResultSetReader::Open(bytes, slice.pos, slice.len);
    return IntfPtr<ISqRowset>(new TPackedRowset(std::move(rs)));
}

}  // namespace data
