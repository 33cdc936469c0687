// Dynamic tables: named columns and rows of variant cells, the tabular kind
// of dynamic value. A table is also a sequence of its rows (ITable extends
// ISequence), so code that walks sequences walks tables, and a table stands
// wherever a dynamic value may (a map value, a sequence element, a cell).
// A row is seen as a map from column name to cell (Get, GetMap) or as a
// sequence of cells by column position (GetSeq); both are live views on the
// table's own cells and keep the table alive.
//
// Before changing this, know:
// 1. Columns are fixed when the table is made. ColumnIndex ignores the case
//    of the Latin letters a-z only (Cyrillic must match exactly) and the
//    first match wins, so a repeated name is reachable at its first place.
// 2. Every row holds exactly one cell per column, rows made by SetCount
//    included, so no cell access meets a short row.
// 3. A view keeps its row index whatever rows are inserted or removed
//    later and checks it against the current row count on every access.
// 4. Errors are raised before the table changes, except where an operation
//    says a row it appended stays.
// 5. The per-row typed readers and writers of ISequence (GetInt, PutStr,
//    ...), AddSlot and ItemPtr make no sense for rows and raise
//    EInvalidOperation: `function "GetInt" is not supported for tables`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/values/dynamic_values.h"
#include "platform/rtl/exceptions.h"

namespace core {

// An operation the object does not support.
class EInvalidOperation : public rtl::Exception {
public:
    using Exception::Exception;
};

// Row checks raise "invalid row index <n>"; a column name that ColumnIndex
// does not find raises "Field not found: <name>"; a column index out of
// range raises "invalid field index" on reads, "invalid column index" on
// writes and addresses.
class ITable : public ISequence {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{6CF5ABCB-9CCA-431E-920B-33E1D5D74C62}");
    using Parent = ISequence;

    // An array 0 .. ColCount-1 of the names as 8-bit strings (kind 256).
    virtual Variant ColumnNames() = 0;
    virtual std::int32_t ColCount() = 0;
    virtual std::string ColumnName(std::int32_t column) = 0;
    // -1 when no column has the name.
    virtual std::int32_t ColumnIndex(std::string_view name) = 0;
    virtual Variant GetValue(std::int32_t row, std::string_view column) = 0;
    virtual Variant GetValue(std::int32_t row, std::int32_t column) = 0;
    virtual void PutValue(std::int32_t row, std::string_view column, const Variant& value) = 0;
    virtual void PutValue(std::int32_t row, std::int32_t column, const Variant& value) = 0;
    // An empty row at after + 1: -1 inserts at the top, Count-1 appends;
    // anything else raises "invalid insertion index".
    virtual void InsertRow(std::int32_t after) = 0;
    virtual void AddRow() = 0;
    virtual Variant* ValueAddress(std::int32_t row, std::int32_t column) = 0;
    // Null when no column has the name (the row is not checked then).
    virtual Variant* FindValueAddress(std::int32_t row, std::string_view column) = 0;
    // A copy of resultColumn's cell in the first row whose keyColumn cell
    // equals key by the scalar comparison of the variant rules; empty when
    // none does. The key column is looked up first.
    virtual Variant Lookup(std::string_view resultColumn, std::string_view keyColumn, const Variant& key) = 0;

protected:
    ~ITable() = default;
};

// A table with copies of the names as columns (repeated names kept) and
// rowCount rows of empty cells.
IntfPtr<ITable> NewTable(std::span<const std::string> columnNames, std::int32_t rowCount = 0);
IntfPtr<ITable> NewTable(std::initializer_list<std::string> columnNames, std::int32_t rowCount = 0);

}  // namespace core
