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
#include <functional>
#include <initializer_list>
#include <memory>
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

// A walk over a table's rows: the current row seen as a map (ITableIterator)
// or as a sequence of cells (ITableSeqIterator). The position starts at -1,
// before the first row; the row operations of the map or sequence act on
// the row at the position and raise "invalid row index <n>" at -1 or at a
// row that no longer exists. Both kinds carry the same identifier, and
// asking an iterator for it gives the iterator's own kind.
#define NR_TABLE_ITERATOR_OPERATIONS                                          \
    /* An empty row after the current one (at -1: at the top); the */        \
    /* iterator moves onto it. */                                             \
    virtual void InsertRow() = 0;                                             \
    /* False, the position unchanged, on the last row or beyond. */          \
    virtual bool Next() = 0;                                                  \
    /* Moves down from 0 or more; false when the position is then -1. */     \
    virtual bool Prior() = 0;                                                 \
    /* False on an empty table (position unchanged). */                      \
    virtual bool First() = 0;                                                 \
    /* The position becomes Count-1; false on an empty table. */             \
    virtual bool Last() = 0;                                                  \
    virtual void BeforeFirst() = 0;                                           \
    /* Clamped to -1 .. Count-1. */                                           \
    virtual void MoveBy(std::int32_t count) = 0;                              \
    virtual std::int32_t RowIndex() = 0;

class ITableIterator : public IMap {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{E9ED8ED1-59EA-4E82-B833-06178AC85D39}");
    using Parent = IMap;
    NR_TABLE_ITERATOR_OPERATIONS

protected:
    ~ITableIterator() = default;
};

// Adding and removing cells is refused, as for a row sequence.
class ITableSeqIterator : public ISequence {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{E9ED8ED1-59EA-4E82-B833-06178AC85D39}");
    using Parent = ISequence;
    NR_TABLE_ITERATOR_OPERATIONS

protected:
    ~ITableSeqIterator() = default;
};

#undef NR_TABLE_ITERATOR_OPERATIONS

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

    // New iterators at -1.
    virtual IntfPtr<ITableIterator> Iterator() = 0;
    virtual IntfPtr<ITableSeqIterator> SeqIterator() = 0;
    // An iterator that visits only the rows the condition accepts. The
    // condition is in the expression language, every column name a field
    // holding the cell of the row being tested; it is compiled here, so a
    // faulty text raises the parser's error from Filter itself. Evaluation
    // errors (a NULL result, a cell holding a container) come from Next,
    // Prior and MoveBy, the position left on the row being tested.
    // Conditions need the expression language installed
    // (InstallTableExpressions, core/expr); without it Filter and Select
    // raise EInvalidOperation.
    virtual IntfPtr<ITableIterator> Filter(std::string_view expression) = 0;
    // A new table of the rows the condition accepts, in this table's order:
    // all columns when columnNames is empty, otherwise those columns as
    // listed (a name may repeat). A name that is no column raises
    // "ITable.Select: unknown column name <name>" before anything is
    // compiled; a condition that fails raises and nothing is returned.
    virtual IntfPtr<ITable> Select(std::span<const std::string> columnNames, std::string_view expression) = 0;
    IntfPtr<ITable> Select(std::initializer_list<std::string> columnNames, std::string_view expression)
    {
        return Select(std::span<const std::string>(columnNames.begin(), columnNames.size()), expression);
    }

protected:
    ~ITable() = default;
};

// A table with copies of the names as columns (repeated names kept) and
// rowCount rows of empty cells.
IntfPtr<ITable> NewTable(std::span<const std::string> columnNames, std::int32_t rowCount = 0);
IntfPtr<ITable> NewTable(std::initializer_list<std::string> columnNames, std::int32_t rowCount = 0);

// A condition over the rows of one table, compiled from an expression
// text. The expression language sits above this folder, so it hands its
// compiler over at start-up (InstallTableExpressions in core/expr) rather
// than this unit reaching up to it.
class ITableRowCondition {
public:
    virtual ~ITableRowCondition() = default;
    // Whether the row passes; evaluation errors raise.
    virtual bool Matches(std::int32_t row) = 0;
};
// Compiles the text for the table; a faulty text raises the parser's error.
using TTableConditionCompiler =
    std::function<std::unique_ptr<ITableRowCondition>(const IntfPtr<ITable>& table, std::string_view expression)>;
void SetTableConditionCompiler(TTableConditionCompiler compiler);

}  // namespace core
