// TRow: a growable store of typed rows with a cursor, shaped by column
// definitions. FetchRows loads statement results into it and the insert and
// update operations write its rows back, locally or over the wire.
//
// A row is one fixed-size block of bytes: the null bitmap first (bit i of
// 32-bit word i/32 set = column i has a value), then one slot per column:
//
//   tag                       slot   content
//   integer                   8      int64
//   float (money too)         8      double
//   text, blob                4+48   u32 length; below 48 the bytes and a
//                                    zero in place, else a pointer to a heap
//                                    block of length + 1 bytes
//   any                       16     a pointer to a heap variant (null:
//                                    unassigned); our variant does not fit
//                                    16 bytes
//   datetime, date, time,     8      date-time as double
//   julianday, unixtime
//   boolean                   2      0 or 1
//
// Rows live in chained blocks (10 rows for the first, doubling, 4..1000 per
// block). Slots are not aligned, so every access copies bytes.
//
// Invariants:
//  1. -1 <= position <= row count; when 0 <= position < row count, the
//     current block holds the row at index-in-block.
//  2. The blocks' counts add up to the row count; only the last may be
//     partly filled.
// CheckInvariants asserts both in debug builds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/sqlite/sql_values.h"

namespace data {

class TRow {
public:
    // Lays the columns out (their Offset fields are set here).
    explicit TRow(TsqColumnDefs defs);
    TRow(const TRow&) = delete;
    TRow& operator=(const TRow&) = delete;
    ~TRow();

    const TsqColumnDefs& Columns() const { return defs_; }
    std::int32_t ColumnCount() const { return static_cast<std::int32_t>(defs_.size()); }
    std::int32_t RowSize() const { return rowSize_; }
    std::int32_t RowCount() const { return rowCount_; }
    std::int32_t Position() const { return position_; }
    bool HasManagedValues() const { return managed_; }

    std::uint8_t* NewRow();
    void Rewind();
    void GoToEnd();
    bool Next();
    bool Prior();
    std::uint8_t* CurrentRow();
    std::uint8_t* NextRow();
    void SetPosition(std::int32_t n);
    // Drops every row after the current one (all rows at position -1).
    void DeleteCurrent();
    void SetRowCount(std::int32_t n);
    void Clear();
    // Block capacity of the n-th block chained (for tests).
    std::int32_t BlockCount() const;
    std::int32_t BlockCapacity(std::int32_t index) const;
    void CheckInvariants() const;

    bool IsNull(const std::uint8_t* row, std::int32_t col) const;
    void SetNull(std::uint8_t* row, std::int32_t col, bool null);
    Variant Get(const std::uint8_t* row, std::int32_t col) const;
    void Put(std::uint8_t* row, std::int32_t col, const Variant& v);
    std::int64_t GetInt(const std::uint8_t* row, std::int32_t col, std::int64_t def) const;
    void PutInt(std::uint8_t* row, std::int32_t col, std::int64_t v);
    std::string GetStr(const std::uint8_t* row, std::int32_t col) const;
    std::string GetUtf8Str(const std::uint8_t* row, std::int32_t col) const;
    std::string_view GetStrOrBytesAddr(const std::uint8_t* row, std::int32_t col) const;
    void PutStr(std::uint8_t* row, std::int32_t col, std::string_view s);
    void PutBytes(std::uint8_t* row, std::int32_t col, const void* p, std::int64_t n);
    void PutUtf8StrAsAnsi(std::uint8_t* row, std::int32_t col, const char* p, std::int64_t n);
    bool GetBool(const std::uint8_t* row, std::int32_t col) const;
    void PutBool(std::uint8_t* row, std::int32_t col, bool v);
    double GetFloat(const std::uint8_t* row, std::int32_t col) const;
    void PutFloat(std::uint8_t* row, std::int32_t col, double v);
    rtl::TDateTime GetDateTime(const std::uint8_t* row, std::int32_t col) const;
    rtl::TDateTime GetDate(const std::uint8_t* row, std::int32_t col) const { return GetDateTime(row, col); }
    rtl::TDateTime GetTime(const std::uint8_t* row, std::int32_t col) const { return GetDateTime(row, col); }
    void PutDateTime(std::uint8_t* row, std::int32_t col, rtl::TDateTime v);
    void PutDate(std::uint8_t* row, std::int32_t col, rtl::TDateTime v) { PutDateTime(row, col, v); }
    void PutTime(std::uint8_t* row, std::int32_t col, rtl::TDateTime v) { PutDateTime(row, col, v); }

    // The statement's current row into row.
    void PutRow(sqlite3_stmt* stmt, std::uint8_t* row);
    // Column-count tagged values into row.
    void ReadRow(TValueCursor& r, std::uint8_t* row);
    void ReadRow(core::TByteSlice& r, std::uint8_t* row);
    // The first n columns as tagged values.
    void WriteRow(core::TByteSlice& w, const std::uint8_t* row, std::int32_t n) const;

private:
    struct Block;

    Block* AddBlock(std::int32_t capacityWish);
    std::uint8_t* AppendRow(std::int32_t capacityWish);
    std::uint8_t* RowAt(Block* b, std::int32_t i) const;
    void InitRow(std::uint8_t* row);
    void ReleaseRow(std::uint8_t* row);
    void ReleaseValue(std::uint8_t* row, std::int32_t col);
    void StoreBytes(std::uint8_t* row, std::int32_t col, const void* p, std::int64_t n);
    void StoreVariant(std::uint8_t* row, std::int32_t col, const Variant& v);
    void StoreDate(std::uint8_t* row, std::int32_t col, const TSqlValue& v, bool forTime);
    [[noreturn]] void BadType(std::int32_t col, const char* accessor) const;
    std::int32_t Tag(std::int32_t col) const;

    TsqColumnDefs defs_;
    bool managed_ = false;
    std::int32_t rowSize_ = 0;
    std::int32_t rowCount_ = 0;
    std::int32_t position_ = -1;
    std::int32_t indexInBlock_ = 0;
    Block* first_ = nullptr;
    Block* last_ = nullptr;
    Block* current_ = nullptr;
};

}  // namespace data
