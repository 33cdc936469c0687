// Dynamic tables and their two row views. See dynamic_table.h for the rules
// callers rely on.
//
// A table is columns plus a vector of rows, each row a vector holding one
// cell per column; rows are moved, never their cells, when rows are
// inserted or removed. The views hold the table and a row index only, never
// a pointer into the rows, so a view survives any change of the table and
// simply finds its row gone ("invalid row index") when it was removed.
#include "core/values/dynamic_table.h"

#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/values/dynamic_values_p.h"
#include "platform/rtl/variant_convert.h"

namespace core {

using namespace dynamic_detail;

namespace {
// Guards gCompiler in both directions: SetTableConditionCompiler writes it and
// CompileTableCondition reads it under this lock, so one thread may install a compiler while
// another starts a Filter or Select.
std::mutex gCompilerMutex;
TTableConditionCompiler gCompiler;
}  // namespace

// Replaces whatever was installed before. Installing an empty compiler is accepted and has the
// effect of having none: Filter and Select then throw EInvalidOperation.
void SetTableConditionCompiler(TTableConditionCompiler compiler)
{
    std::lock_guard<std::mutex> lock(gCompilerMutex);
    gCompiler = std::move(compiler);
}

namespace {

// Turns an expression into a condition that is asked by row index. Shared by Filter and Select, so
// both fail in the same way when no compiler is installed.
std::unique_ptr<ITableRowCondition> CompileTableCondition(const IntfPtr<ITable>& table, std::string_view expression)
{
    TTableConditionCompiler compiler;
    {
        // The lock covers only the copy. The compiler runs outside it, so a long compilation does
        // not hold up other threads, and a compiler that itself reached SetTableConditionCompiler
        // would not deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(gCompilerMutex);
        compiler = gCompiler;
    }
    if (!compiler)
        throw EInvalidOperation("table conditions need the expression language: InstallTableExpressions was not called");
    return compiler(table, expression);
}

// Being noreturn, this and the helpers below let an override with a result type consist of the
// call alone, without a return statement.
[[noreturn]] void NotForTables(const char* operation)
{
    throw EInvalidOperation(std::string("function \"") + operation + "\" is not supported for tables");
}

[[noreturn]] void InvalidRowIndex(std::int32_t row)
{
    throw rtl::Exception("invalid row index " + std::to_string(row));
}

[[noreturn]] void FieldNotFound(std::string_view name)
{
    throw rtl::Exception("Field not found: " + std::string(name));
}

[[noreturn]] void InvalidNumberOfValues() { throw rtl::Exception("invalid number of values"); }
[[noreturn]] void InvalidPutElement() { throw rtl::Exception("invalid element type to ISequence(Table).Put"); }

// Leaves every byte outside a-z as it is, independent of the locale. The bytes of non-ASCII
// letters in UTF-8 are 0x80 and above, so they pass through whether char is signed or not. "Id"
// and "iD" both fold to "ID".
char FoldLatin(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Column names compare ignoring the case of a-z only; every other byte,
// those of Cyrillic letters among them, must match.
bool SameColumnName(std::string_view a, std::string_view b)
{
    // Folding maps one byte to one byte, so names of different length cannot match, and the loop
    // may index both by the same i.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldLatin(a[i]) != FoldLatin(b[i])) return false;
    }
    return true;
}

class TTableImpl;

// What both views share: the table (held, so the view keeps it alive) and
// the row index.
class TBasicTableRow {
protected:
    TBasicTableRow(TTableImpl* table, std::int32_t row);
    std::int32_t ColCount() const;

    // A counted reference: a view returned to a caller stays usable after the caller has dropped
    // its own pointer to the table.
    IntfPtr<TTableImpl> table_;
    // A position, not the identity of a row. A view at row 3 shows the former row 2 after
    // InsertRow(0), because the new row took index 1. In iterators -1 means before the first row,
    // and reading a cell there throws "invalid row index -1".
    std::int32_t row_;
};

// The row as a map; Intf is IMap or the iterator interface that extends it.
template <class Intf>
class TTableRowT : public rtl::TInterfacedObject<Intf, IJsonEncodable>, protected TBasicTableRow {
public:
    TTableRowT(TTableImpl* table, std::int32_t row) : TBasicTableRow(table, row) {}

    IntfPtr<IMap> PutAll(std::span<const Variant> namesAndValues) override;
    std::int32_t Count() override { return ColCount(); }
    // The position is a column index, so keys come in column order. Out of range, the table throws
    // "invalid field index"; PutValueAtIndex throws "invalid column index" instead.
    Variant KeyAtIndex(std::int32_t position) override;
    Variant ValueAtIndex(std::int32_t position) override;
    void PutValueAtIndex(std::int32_t position, const Variant& value) override;
    // The columns belong to the whole table and stay as they were at its construction, so a single
    // row can neither lose nor gain a key.
    void RemoveKey(std::string_view) override { throw EInvalidOperation("can not remove key from a table row"); }
    // Asks about the columns only: it answers without looking at the row index, even for an
    // iterator that stands before the first row.
    bool HasKey(std::string_view name) override;
    bool Equals(const Variant& value) override;
    Variant* PutSlot(std::string_view) override { throw EInvalidOperation("can not add columns to a table row"); }
    Variant Get(std::string_view name) override;
    void Put(std::string_view name, const Variant& value) override;

    NR_DYNAMIC_TYPED_OVERRIDES(std::string_view, Get, Put, ReadDateTimeAsFloat)

    Variant* ItemPtr(std::string_view name) override;
    void JsonEncode(IJsonEncoder& encoder) override;
};

// The row as a sequence; Intf is ISequence or the iterator interface that
// extends it.
template <class Intf>
class TTableRowAsSeqT : public rtl::TInterfacedObject<Intf>, protected TBasicTableRow {
public:
    TTableRowAsSeqT(TTableImpl* table, std::int32_t row) : TBasicTableRow(table, row) {}

    // The operations that would change the number of elements are refused, since a row has exactly
    // one cell per column. Changing the cells themselves goes through Put and ItemPtr.
    IntfPtr<ISequence> Add(const Variant&) override { Refuse("Add"); }
    Variant* AddSlot() override { Refuse("AddSlot"); }
    IntfPtr<ISequence> AddMap(std::span<const Variant>) override { Refuse("AddMap"); }
    IntfPtr<ISequence> AddSeq(std::span<const Variant>) override { Refuse("AddSeq"); }
    IntfPtr<ISequence> AddAll(std::span<const Variant>) override { Refuse("AddAll"); }
    void RemoveIndex(std::int32_t) override { Refuse("RemoveIndex"); }
    std::int32_t Count() override { return ColCount(); }
    void SetCount(std::int32_t) override { Refuse("SetCount"); }
    bool Equals(const Variant& value) override;
    Variant Get(std::int32_t column) override;
    void Put(std::int32_t column, const Variant& value) override;

    NR_DYNAMIC_TYPED_OVERRIDES(std::int32_t, Get, Put, ReadDateTimeAsFloat)

    Variant* ItemPtr(std::int32_t column) override;

private:
    [[noreturn]] static void Refuse(const char* operation)
    {
        // One template serves two views, so the interface type decides which name the message
        // shows: Add on a plain view reports "TTableRowAsSeq.Add", on an iterator
        // "TTableSeqIterator.Add".
        const char* view = std::is_same_v<Intf, ISequence> ? "TTableRowAsSeq." : "TTableSeqIterator.";
        throw rtl::Exception(std::string("invalid function \"") + view + operation + "\" for table row sequence");
    }
};

using TTableRow = TTableRowT<IMap>;
using TTableRowAsSeq = TTableRowAsSeqT<ISequence>;

// A row view whose row index moves: the navigation both iterator kinds
// share, over a map view or a sequence view of the current row.
template <class View>
class TNavigatingRow : public View {
public:
    // Starting at -1 lets a loop of the form while (Next()) visit row 0 first and do nothing for
    // an empty table.
    explicit TNavigatingRow(TTableImpl* table) : View(table, -1) {}

    void InsertRow() override;
    bool Next() override;
    bool Prior() override;
    bool First() override;
    void BeforeFirst() override { this->row_ = -1; }
    bool Last() override;
    void MoveBy(std::int32_t count) override;
    std::int32_t RowIndex() override { return this->row_; }

protected:
    std::int32_t RowCount() const;
};

class TTableIterator : public TNavigatingRow<TTableRowT<ITableIterator>> {
public:
    using TNavigatingRow::TNavigatingRow;
};

class TTableSeqIterator final : public TNavigatingRow<TTableRowAsSeqT<ITableSeqIterator>> {
public:
    using TNavigatingRow::TNavigatingRow;
};

// Visits only the rows its condition accepts. First, Last, BeforeFirst and
// InsertRow are the plain iterator's and do not consult the condition.
class TFilteringTableIterator final : public TTableIterator {
public:
    TFilteringTableIterator(TTableImpl* table, std::unique_ptr<ITableRowCondition> condition)
        : TTableIterator(table), condition_(std::move(condition))
    {
    }

    bool Next() override;
    bool Prior() override;
    void MoveBy(std::int32_t count) override;

private:
    // Owned by this iterator alone. As a member of the derived class it is destroyed before the
    // base's table_, so the table is still held while the condition goes away.
    std::unique_ptr<ITableRowCondition> condition_;
};

class TTableImpl final : public rtl::TInterfacedObject<ITable, IJsonEncodable> {
public:
    explicit TTableImpl(std::vector<std::string> columns) : columns_(std::move(columns)) {}

    // ITable
    Variant ColumnNames() override
    {
        // The bounds are inclusive: three columns give the indexes 0 to 2.
        Variant names = rtl::VarArrayCreate(0, ColCount() - 1, rtl::varString);
        for (std::int32_t i = 0; i < ColCount(); ++i) rtl::VarArrayPut(names, Variant(columns_[i]), i);
        return names;
    }
    std::int32_t ColCount() override { return static_cast<std::int32_t>(columns_.size()); }
    std::string ColumnName(std::int32_t column) override
    {
        CheckReadColumn(column);
        return columns_[column];
    }
    // A linear search in column order, so where two columns have names equal under SameColumnName,
    // the first is found and the second can be reached by index only.
    std::int32_t ColumnIndex(std::string_view name) override
    {
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (SameColumnName(columns_[i], name)) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    Variant GetValue(std::int32_t row, std::string_view column) override
    {
        // The column is resolved before the row is checked, so when both are bad the caller sees
        // "Field not found".
        const std::int32_t c = RequireColumn(column);
        return Cell(row, c);
    }
    Variant GetValue(std::int32_t row, std::int32_t column) override
    {
        CheckReadColumn(column);
        return Cell(row, column);
    }
    void PutValue(std::int32_t row, std::string_view column, const Variant& value) override
    {
        const std::int32_t c = RequireColumn(column);
        Cell(row, c) = value;
    }
    void PutValue(std::int32_t row, std::int32_t column, const Variant& value) override
    {
        CheckWriteColumn(column);
        Cell(row, column) = value;
    }
    void InsertRow(std::int32_t after) override
    {
        // With three rows the accepted values are -1 to 2: -1 puts the new row first, 0 puts it at
        // index 1, and 2 appends it.
        if (after < -1 || after > Count() - 1) throw rtl::Exception("invalid insertion index");
        rows_.insert(rows_.begin() + (after + 1), NewRow());
    }
    void AddRow() override { rows_.push_back(NewRow()); }
    // The address lies in the row's own cell buffer. It stays valid when other rows are added, as
    // rows are moved whole, but not after the row is removed or its cells are replaced, as
    // FillFromSeq and PutTable do.
    Variant* ValueAddress(std::int32_t row, std::int32_t column) override
    {
        CheckWriteColumn(column);
        return &Cell(row, column);
    }
    Variant* FindValueAddress(std::int32_t row, std::string_view column) override
    {
        const std::int32_t c = ColumnIndex(column);
        // Only an unknown column gives null. With a known column a bad row still throws, so null
        // does not mean that the row is gone.
        if (c < 0) return nullptr;
        return &Cell(row, c);
    }
    Variant Lookup(std::string_view resultColumn, std::string_view keyColumn, const Variant& key) override
    {
        // Both names are resolved before the scan, so an unknown column throws even when the table
        // has no rows.
        const std::int32_t kc = RequireColumn(keyColumn);
        const std::int32_t rc = RequireColumn(resultColumn);
        for (const std::vector<Variant>& cells : rows_) {
            // The first match in row order wins. The result alone does not tell a missing key from
            // a matching row whose result cell is unassigned, as both give an unassigned value.
            if (cells[kc] == key) return cells[rc];
        }
        return Variant();
    }

    // ISequence: the elements are rows.
    IntfPtr<ISequence> Add(const Variant& value) override
    {
        // The value's kind decides how the row is filled: empty or null gives a row of unassigned
        // cells, a map is matched by column name, a sequence by position. The result is this
        // table, so calls can be chained.
        if (IsEmptyOrNull(value)) {
            AddRow();
        } else if (IntfPtr<IMap> map = VarToMap(value)) {
            AddRow();
            FillFromMap(Count() - 1, *map);
        } else if (IntfPtr<ISequence> seq = VarToSequence(value)) {
            AddRow();
            FillFromSeq(Count() - 1, *seq);
        } else {
            throw rtl::Exception("invalid element type to ISequence(Table).Add");
        }
        return this;
    }
    // A row is a vector of cells, not one stored Variant, so there is no address to hand out for
    // an element. ItemPtr is refused for the same reason.
    Variant* AddSlot() override { NotForTables("AddSlot"); }
    IntfPtr<ISequence> AddMap(std::span<const Variant> namesAndValues) override
    {
        // Tested before the row is added, so an odd list leaves the table as it was.
        if (namesAndValues.size() % 2 != 0) ThrowOddKeysAndValues();
        // Copied first, so the pairs keep their values while the row is filled even if the span
        // looks into storage that these writes change.
        std::vector<Variant> copies(namesAndValues.begin(), namesAndValues.end());
        AddRow();
        const std::int32_t row = Count() - 1;
        // Writes by name through PutValue, so a key that names no column throws here, whereas Add
        // with a map ignores it.
        for (size_t i = 0; i < copies.size(); i += 2) PutValue(row, KeyText(copies[i]), copies[i + 1]);
        return this;
    }
    IntfPtr<ISequence> AddSeq(std::span<const Variant> values) override
    {
        // Indexing a cell checks the column against columns_ only, so a row of another width must
        // not get in.
        if (values.size() != columns_.size()) throw rtl::Exception("invalid number of fields");
        rows_.emplace_back(values.begin(), values.end());
        return this;
    }
    IntfPtr<ISequence> AddAll(std::span<const Variant> values) override
    {
        std::vector<Variant> copies(values.begin(), values.end());
        // Each value becomes one row by the rules of Add: a null among them adds an empty row.
        for (const Variant& v : copies) Add(v);
        return this;
    }
    void RemoveIndex(std::int32_t row) override
    {
        CheckRow(row);
        if (static_cast<size_t>(row) + 1 != rows_.size()) rows_[row] = std::move(rows_.back());
        rows_.pop_back();
    }
    std::int32_t Count() override { return static_cast<std::int32_t>(rows_.size()); }
    void SetCount(std::int32_t count) override
    {
        if (count < 0) ThrowInvalidCount(count);
        // Growing appends unassigned rows, shrinking drops rows from the end. The fill value must
        // be a full NewRow: the default of resize would be rows without cells, which Cell would
        // then index out of bounds.
        rows_.resize(static_cast<size_t>(count), NewRow());
    }
    bool Equals(const Variant& value) override
    {
        return SequenceEquals(this, Count(), value, [this](std::int32_t i) { return RowView(i); });
    }
    Variant Get(std::int32_t row) override
    {
        CheckRow(row);
        // Returns a live view, not a copy: a Put through it changes this table, and later changes
        // of the table show in it.
        return RowView(row);
    }
    void Put(std::int32_t row, const Variant& value) override
    {
        CheckRow(row);
        if (IsEmptyOrNull(value)) {
            // Sets the cells to Null, while a row made by Add with the same value holds unassigned
            // cells.
            for (Variant& cell : rows_[row]) cell = Variant::Null();
        } else if (IntfPtr<IMap> map = VarToMap(value)) {
            // A map changes only the columns it names. The table and sequence branches below
            // replace all cells of the row.
            FillFromMap(row, *map);
        } else if (IntfPtr<ITable> table = VarToTable(value)) {
            // The table test has to come before the sequence test: a table is an ISequence too,
            // but one of rows, and FillFromSeq would take its rows for cell values.
            PutTable(row, table);
        } else if (IntfPtr<ISequence> seq = VarToSequence(value)) {
            FillFromSeq(row, *seq);
        } else {
            InvalidPutElement();
        }
    }
    IntfPtr<IMap> GetMap(std::int32_t row) override
    {
        CheckRow(row);
        return IntfPtr<IMap>(new TTableRow(this, row));
    }
    void PutMap(std::int32_t row, const IntfPtr<IMap>& map) override
    {
        CheckRow(row);
        if (!map) InvalidPutElement();
        FillFromMap(row, *map);
    }
    IntfPtr<ISequence> GetSeq(std::int32_t row) override { return IntfPtr<ISequence>(new TTableRowAsSeq(this, row)); }
    void PutSeq(std::int32_t row, const IntfPtr<ISequence>& seq) override
    {
        if (!seq) InvalidPutElement();
        if (seq->Count() != ColCount()) InvalidNumberOfValues();
        CheckRow(row);
        FillFromSeq(row, *seq);
    }
    IntfPtr<ITable> GetTable(std::int32_t row) override
    {
        CheckRow(row);
        // Unlike GetMap and GetSeq this is a detached copy with the same columns and one row. That
        // is the shape Compatible asks for, so the result can be changed and given back to
        // PutTable.
        IntfPtr<ITable> copy(new TTableImpl(columns_));
        copy->AddSeq(rows_[row]);
        return copy;
    }
    void PutTable(std::int32_t row, const IntfPtr<ITable>& table) override
    {
        if (!Compatible(table)) throw rtl::Exception("incompatible tables");
        CheckRow(row);
        // The cells are gathered aside and moved in at the end, so a failing read leaves the old
        // row whole.
        std::vector<Variant> cells;
        cells.reserve(columns_.size());
        for (std::int32_t c = 0; c < ColCount(); ++c) cells.push_back(table->GetValue(0, c));
        rows_[row] = std::move(cells);
    }

    IntfPtr<ITableIterator> Iterator() override { return IntfPtr<ITableIterator>(new TTableIterator(this)); }
    IntfPtr<ITableSeqIterator> SeqIterator() override
    {
        return IntfPtr<ITableSeqIterator>(new TTableSeqIterator(this));
    }
    IntfPtr<ITableIterator> Filter(std::string_view expression) override
    {
        IntfPtr<ITable> self(this);
        // Compiled before the iterator exists, so an error from the compiler reaches the caller of
        // Filter and not a later Next.
        auto condition = CompileTableCondition(self, expression);
        return IntfPtr<ITableIterator>(new TFilteringTableIterator(this, std::move(condition)));
    }
    IntfPtr<ITable> Select(std::span<const std::string> columnNames, std::string_view expression) override;

    // An element here is a row, which has no scalar value, so the typed accessors of ISequence are
    // all refused.
    std::int64_t GetInt(std::int32_t) override { NotForTables("GetInt"); }
    void PutInt(std::int32_t, std::int64_t) override { NotForTables("PutInt"); }
    double GetFloat(std::int32_t) override { NotForTables("GetFloat"); }
    void PutFloat(std::int32_t, double) override { NotForTables("PutFloat"); }
    std::string GetStr(std::int32_t) override { NotForTables("GetStr"); }
    void PutStr(std::int32_t, std::string_view) override { NotForTables("PutStr"); }
    std::string GetWideStr(std::int32_t) override { NotForTables("GetWideStr"); }
    void PutWideStr(std::int32_t, std::string_view) override { NotForTables("PutWideStr"); }
    bool GetBool(std::int32_t) override { NotForTables("GetBool"); }
    void PutBool(std::int32_t, bool) override { NotForTables("PutBool"); }
    rtl::TDateTime GetDateTime(std::int32_t) override { NotForTables("GetDateTime"); }
    void PutDateTime(std::int32_t, rtl::TDateTime) override { NotForTables("PutDateTime"); }
    Variant* ItemPtr(std::int32_t) override { NotForTables("ItemPtr"); }

    void JsonEncode(IJsonEncoder& encoder) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Encode);
        encoder.BeginArray();
        for (size_t r = 0; r < rows_.size(); ++r) {
            // An array element has no field name, hence the empty one. A table with columns Id and
            // Name and the row 5, "A" becomes an array of one object with the fields Id and Name.
            encoder.BeginObjectField("");
            for (size_t c = 0; c < columns_.size(); ++c) encoder.PutValue(columns_[c], rows_[r][c]);
            encoder.EndObjectItem();
        }
        encoder.EndArray();
    }

private:
    // One unassigned cell per column. AddRow, InsertRow and SetCount take their rows from here,
    // which keeps them at full width.
    std::vector<Variant> NewRow() const { return std::vector<Variant>(columns_.size()); }

    void CheckRow(std::int32_t row) const
    {
        // The cell accesses of the row views and iterators end here through Cell, which is how a
        // view whose index is past the end, or still -1, gets its exception.
        if (row < 0 || static_cast<size_t>(row) >= rows_.size()) InvalidRowIndex(row);
    }
    void CheckReadColumn(std::int32_t column) const
    {
        // The same range as CheckWriteColumn, but with another message: "field" when reading,
        // "column" when writing or taking an address.
        if (column < 0 || static_cast<size_t>(column) >= columns_.size()) {
            throw rtl::Exception("invalid field index");
        }
    }
    void CheckWriteColumn(std::int32_t column) const
    {
        if (column < 0 || static_cast<size_t>(column) >= columns_.size()) {
            throw rtl::Exception("invalid column index");
        }
    }
    std::int32_t RequireColumn(std::string_view name)
    {
        const std::int32_t c = ColumnIndex(name);
        if (c < 0) FieldNotFound(name);
        return c;
    }
    // The column is already checked.
    Variant& Cell(std::int32_t row, std::int32_t column)
    {
        CheckRow(row);
        return rows_[row][column];
    }

    Variant RowView(std::int32_t row) { return Variant(IntfPtr<IMap>(new TTableRow(this, row))); }

    // Keys that name no column are ignored; cells of columns the map does
    // not name keep their values. The map may be a view of this very table,
    // so each value is read before any cell is written.
    void FillFromMap(std::int32_t row, IMap& map)
    {
        const std::int32_t n = map.Count();
        for (std::int32_t k = 0; k < n; ++k) {
            // The column is looked up by name for each key, so the map's order does not matter. If
            // two keys fold to the same column, the later one wins.
            const std::int32_t c = ColumnIndex(KeyText(map.KeyAtIndex(k)));
            if (c < 0) continue;
            Variant value = map.ValueAtIndex(k);
            rows_[row][c] = std::move(value);
        }
    }
    void FillFromSeq(std::int32_t row, ISequence& seq)
    {
        // Checked before anything is read: a sequence is matched by position, so with two columns
        // it must have exactly two values.
        if (seq.Count() != ColCount()) InvalidNumberOfValues();
        // Collected in a separate vector because the sequence may be a view of this same table,
        // and so that an exception from Get leaves the row unchanged.
        std::vector<Variant> cells;
        cells.reserve(columns_.size());
        for (std::int32_t c = 0; c < ColCount(); ++c) cells.push_back(seq.Get(c));
        rows_[row] = std::move(cells);
    }
    bool Compatible(const IntfPtr<ITable>& other)
    {
        // Exactly one row is required, since PutTable copies row 0 and nothing else.
        if (!other || other->ColCount() != ColCount() || other->Count() != 1) return false;
        for (std::int32_t c = 0; c < ColCount(); ++c) {
            // Stricter than the lookup by name: the names must agree byte for byte and in the same
            // order, so "id" does not fit a column "Id".
            if (other->ColumnName(c) != columns_[c]) return false;
        }
        return true;
    }

    // Not changed after construction. Row widths and the column indexes that callers keep depend
    // on that.
    std::vector<std::string> columns_;
    // Invariant: each inner vector has columns_.size() cells. Cell checks the row and relies on
    // this for the column.
    std::vector<std::vector<Variant>> rows_;
};

// The condition runs once per row, in row order; a failure discards the
// partial result.
IntfPtr<ITable> TTableImpl::Select(std::span<const std::string> columnNames, std::string_view expression)
{
    // Indexes into this table in the order asked for: with columns A, B, C and the request C, A it
    // holds 2, 0. It is empty only when no names were given, as an unknown name throws.
    std::vector<std::int32_t> picked;
    for (const std::string& name : columnNames) {
        const std::int32_t c = ColumnIndex(name);
        if (c < 0) throw rtl::Exception("ITable.Select: unknown column name " + name);
        picked.push_back(c);
    }
    IntfPtr<ITable> self(this);
    const auto condition = CompileTableCondition(self, expression);
    // The result takes the names as the caller spelled them: asking for "id" from a column "Id"
    // gives a column "id". No names at all means all columns.
    auto* result = new TTableImpl(columnNames.empty() ? columns_
                                                      : std::vector<std::string>(columnNames.begin(), columnNames.end()));
    // Takes ownership at once, so an exception from Matches frees the partial table. The raw
    // pointer stays in use only to reach rows_ directly.
    IntfPtr<ITable> keep(result);
    for (std::int32_t row = 0; row < Count(); ++row) {
        if (!condition->Matches(row)) continue;
        // The cells are copied into the result, so later writes to either table do not show in the
        // other.
        const std::vector<Variant>& cells = rows_[static_cast<size_t>(row)];
        if (picked.empty()) {
            result->rows_.push_back(cells);
        } else {
            std::vector<Variant> chosen;
            chosen.reserve(picked.size());
            for (std::int32_t c : picked) chosen.push_back(cells[static_cast<size_t>(c)]);
            result->rows_.push_back(std::move(chosen));
        }
    }
    return keep;
}

template <class View>
std::int32_t TNavigatingRow<View>::RowCount() const
{
    return this->table_->Count();
}

// The new empty row takes the place after the current one and the iterator
// moves onto it (at -1 it becomes the first row).
template <class View>
void TNavigatingRow<View>::InsertRow()
{
    // Insert first, then step: if the table refuses the index, the exception leaves the iterator
    // where it was. From row 1 the new row gets index 2 and becomes current.
    this->table_->InsertRow(this->row_);
    ++this->row_;
}

template <class View>
bool TNavigatingRow<View>::Next()
{
    // For an empty table this compares -1 with -1 and ends at once. On the last row it returns
    // false and stays there, so the row remains readable after the loop.
    if (this->row_ >= RowCount() - 1) return false;
    ++this->row_;
    return true;
}

template <class View>
bool TNavigatingRow<View>::Prior()
{
    // From row 0 this steps to -1 and returns false. Another call stays at -1, and a following
    // Next starts again at row 0.
    if (this->row_ >= 0) --this->row_;
    return this->row_ != -1;
}

template <class View>
bool TNavigatingRow<View>::First()
{
    // An empty table leaves the position untouched; Last sets it to -1 in that case.
    if (RowCount() == 0) return false;
    this->row_ = 0;
    return true;
}

template <class View>
bool TNavigatingRow<View>::Last()
{
    this->row_ = RowCount() - 1;
    return RowCount() != 0;
}

template <class View>
void TNavigatingRow<View>::MoveBy(std::int32_t count)
{
    // Computed in 64 bits, because the current row plus a large count can exceed 32 bits. With ten
    // rows and the iterator on 3, a count of 100 ends on 9 and a count of -100 on -1.
    std::int64_t target = static_cast<std::int64_t>(this->row_) + count;
    const std::int64_t last = RowCount() - 1;
    // The upper limit must come first: for an empty table last is -1, and the lower limit then
    // confirms -1.
    if (target > last) target = last;
    if (target < -1) target = -1;
    this->row_ = static_cast<std::int32_t>(target);
}

bool TFilteringTableIterator::Next()
{
    // With six rows of which 1 and 4 are accepted, calls from -1 stop on 1 and then on 4; the
    // third tests row 5, finds it rejected and returns false.
    while (true) {
        if (row_ >= RowCount() - 1) return false;
        ++row_;
        if (condition_->Matches(row_)) return true;
    }
}

bool TFilteringTableIterator::Prior()
{
    // Row 0 is still tested, after the step from row 1. Starting on row 0 or before it, nothing is
    // left to test and the position becomes -1, as with the plain iterator.
    while (row_ > 0) {
        --row_;
        if (condition_->Matches(row_)) return true;
    }
    row_ = -1;
    return false;
}

void TFilteringTableIterator::MoveBy(std::int32_t count)
{
    // Counts accepted rows, not table rows: if only rows 1 and 4 match, MoveBy(2) from -1 lands on
    // 4. The second test ends the loop at the last row, so a huge count costs one pass at most.
    while (count > 0 && row_ < RowCount() - 1) {
        Next();
        --count;
    }
}

// Defined down here because the bodies of the views call members of TTableImpl, which is only
// forward-declared where the view classes stand.
TBasicTableRow::TBasicTableRow(TTableImpl* table, std::int32_t row) : table_(table), row_(row) {}
std::int32_t TBasicTableRow::ColCount() const { return table_->ColCount(); }

template <class Intf>
IntfPtr<IMap> TTableRowT<Intf>::PutAll(std::span<const Variant> namesAndValues)
{
    if (namesAndValues.size() % 2 != 0) throw rtl::Exception("invalid number of field names and values");
    std::vector<Variant> copies(namesAndValues.begin(), namesAndValues.end());
    // Keys must name existing columns. An unknown one throws "Field not found", and the pairs
    // before it stay written.
    for (size_t i = 0; i < copies.size(); i += 2) table_->PutValue(row_, KeyText(copies[i]), copies[i + 1]);
    return this;
}

template <class Intf>
Variant TTableRowT<Intf>::KeyAtIndex(std::int32_t position) { return Variant(table_->ColumnName(position)); }
template <class Intf>
Variant TTableRowT<Intf>::ValueAtIndex(std::int32_t position) { return table_->GetValue(row_, position); }
template <class Intf>
void TTableRowT<Intf>::PutValueAtIndex(std::int32_t position, const Variant& value)
{
    table_->PutValue(row_, position, value);
}
template <class Intf>
bool TTableRowT<Intf>::HasKey(std::string_view name) { return table_->ColumnIndex(name) != -1; }

template <class Intf>
bool TTableRowT<Intf>::Equals(const Variant& value)
{
    TContainerWalk walk(this, TContainerWalk::Purpose::Compare);
    IntfPtr<IMap> other = VarToMap(value);
    if (!other) return false;
    const std::int32_t n = ColCount();
    // Equal counts plus the presence of each column name settle the key sets, so the order of keys
    // does not matter: a row with columns A, B can equal a map that lists B before A.
    if (other->Count() != n) return false;
    for (std::int32_t c = 0; c < n; ++c) {
        const std::string name = table_->ColumnName(c);
        // Asked before Get, so a missing key makes the two unequal instead of depending on what
        // the other map's Get does with an unknown name.
        if (!other->HasKey(name)) return false;
        if (!VarEquals(table_->GetValue(row_, c), other->Get(name))) return false;
    }
    return true;
}

template <class Intf>
Variant TTableRowT<Intf>::Get(std::string_view name) { return table_->GetValue(row_, name); }
template <class Intf>
void TTableRowT<Intf>::Put(std::string_view name, const Variant& value) { table_->PutValue(row_, name, value); }
// Gives null for an unknown name, while the sequence view's ItemPtr throws for a column out of
// range.
template <class Intf>
Variant* TTableRowT<Intf>::ItemPtr(std::string_view name) { return table_->FindValueAddress(row_, name); }

template <class Intf>
void TTableRowT<Intf>::JsonEncode(IJsonEncoder& encoder)
{
    TContainerWalk walk(this, TContainerWalk::Purpose::Encode);
    encoder.BeginObject();
    const std::int32_t n = ColCount();
    for (std::int32_t c = 0; c < n; ++c) encoder.PutValue(table_->ColumnName(c), table_->GetValue(row_, c));
    encoder.EndObject();
}

template <class Intf>
bool TTableRowAsSeqT<Intf>::Equals(const Variant& value)
{
    return SequenceEquals(this, ColCount(), value, [this](std::int32_t c) { return Get(c); });
}

template <class Intf>
Variant TTableRowAsSeqT<Intf>::Get(std::int32_t column) { return table_->GetValue(row_, column); }
template <class Intf>
void TTableRowAsSeqT<Intf>::Put(std::int32_t column, const Variant& value) { table_->PutValue(row_, column, value); }
template <class Intf>
Variant* TTableRowAsSeqT<Intf>::ItemPtr(std::int32_t column) { return table_->ValueAddress(row_, column); }

}  // namespace

IntfPtr<ITable> NewTable(std::span<const std::string> columnNames, std::int32_t rowCount)
{
    // Rejected before the table is built. The rows made by SetCount below start with unassigned
    // cells.
    if (rowCount < 0) ThrowInvalidCount(rowCount);
    IntfPtr<ITable> table(new TTableImpl(std::vector<std::string>(columnNames.begin(), columnNames.end())));
    table->SetCount(rowCount);
    return table;
}

IntfPtr<ITable> NewTable(std::initializer_list<std::string> columnNames, std::int32_t rowCount)
{
    // The span refers to the list's own array, which lives until the call ends; the other overload
    // copies the names into the table before that.
    return NewTable(std::span<const std::string>(columnNames.begin(), columnNames.size()), rowCount);
}

}  // namespace core
