// The in-memory table: a full data set whose rows live in a list in memory.
// Windows, reports and the database adapters fill and edit it without a
// store behind it; TSqlMemTable (sql_mem_table.h) fills it from SQL.
//
// Storage. Each row (TMemoryRecord) is a fixed-size data block plus one
// string per blob field. The data block holds, per field definition of a
// type with a slot, one null-flag byte (0 = null) and the value slot in the
// native form of db_types.h, except that a BCD slot is 34 bytes (the
// Currency in its first 8):
//
// | type                               | slot bytes      |
// |------------------------------------|-----------------|
// | string, fixed-length string        | size + 1        |
// | wide string                        | size * 2 + 2    |
// | small integer, word, boolean       | 2               |
// | integer, date, time, autoincrement | 4               |
// | float, currency, date-time, int64  | 8               |
// | BCD                                | 34              |
// | bytes / variable bytes             | size / size + 2 |
// | ADT                                | 0               |
//
// Example: fields Id (integer) and Name (string, 3): the block is
// 01 2A 00 00 00 | 01 41 42 00 00 for Id 42, Name "AB" (10 bytes).
//
// In memory a row is one slot of the table's record pool: the record's
// header (owner, row id, data size, blob strings) with the data block right
// after it. Slots of one table have one size and come from large chunks, so
// rows filled one after another lie one after another; a re-sort moves the
// rows into fresh chunks in their new order, so that a walk in the sorted
// order reads memory front to back as well. Record addresses are therefore
// valid only until the next re-sort (the bookmark is the row id, not the
// address).
//
// A record buffer is: data block, calculated area, 8-byte bookmark area
// (int32 row id, one flag byte, padding), then one std::string per blob
// field. Row ids grow from -2147483647; -2147483648 names no row. The
// bookmark is the 4-byte row id, so bookmarks survive inserts, deletes and
// re-sorting.
//
// "Records" (WriteRecords/ReadRecords), little-endian:
//   int32 autoincrement counter | int32 row count N | N data blocks.
//
// Threads. The cursor, editing and posting belong to the thread using the
// table (see TDataSet). With Multithreaded on, a recursive lock serialises
// the row list: row access by number (GetRowField, SetRowField), sums and
// min/max, SaveToIni, ExistsValue and Clone take it, and so do the cursor
// operations that change or copy rows, so a worker may read rows by number
// while the owning thread edits. Without Multithreaded those calls from a
// thread other than the one using the table are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/rtl/stream.h"

namespace data {

class TCustomMemTable;

constexpr std::int32_t kNoRowId = INT32_MIN;

class TMemoryRecord {
public:
    TCustomMemTable& Owner() const { return *owner_; }
    std::int32_t RowId() const { return rowId_; }
    std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(this) + sizeof(TMemoryRecord); }
    const std::uint8_t* Data() const { return reinterpret_cast<const std::uint8_t*>(this) + sizeof(TMemoryRecord); }
    std::vector<std::string>& Blobs() { return blobs_; }
    void LoadFromStream(rtl::TStream& stream) { stream.ReadBuffer(Data(), static_cast<std::int64_t>(size_)); }
    void SaveToStream(rtl::TStream& stream) const { stream.WriteBuffer(Data(), static_cast<std::int64_t>(size_)); }

private:
    friend class TCustomMemTable;
    friend struct TMemoryRecordRelease;
    // Made only in a slot of the owner's record pool, with room for the
    // data block after the header; the block starts zeroed.
    TMemoryRecord(TCustomMemTable& owner, std::uint32_t dataSize, size_t blobCount);
    TMemoryRecord(TMemoryRecord&&) noexcept = default;
    TCustomMemTable* owner_;
    std::int32_t rowId_ = kNoRowId;
    std::uint32_t size_;
    std::vector<std::string> blobs_;
};

// Gives a record's slot back to its table's pool.
struct TMemoryRecordRelease {
    void operator()(TMemoryRecord* record) const noexcept;
};
using TMemoryRecordPtr = std::unique_ptr<TMemoryRecord, TMemoryRecordRelease>;

// A compiled filter over the table's current row; the expression language
// supplies the implementation (SetFilterExpressionFactory). Identifiers are
// the table's fields; ":name" parameters are the master data set's fields;
// "?" parameters are positional (AssignUnnamedParams).
class TmtFilterExpression {
public:
    virtual ~TmtFilterExpression() = default;
    virtual bool ExecForBool() = 0;
    virtual void AssignUnnamedParams(const std::vector<rtl::Variant>& values) = 0;
};
using FilterExpressionFactory =
    std::function<std::unique_ptr<TmtFilterExpression>(TCustomMemTable& table, const std::string& text)>;
// Installed once at start-up by the expression language; empty uninstalls.
void SetFilterExpressionFactory(FilterExpressionFactory factory);
bool HasFilterExpressionFactory();

enum class TMemTableOperation { opInsert, opDelete, opEdit };

class TCustomMemTable : public db::TDataSet {
public:
    TCustomMemTable();
    ~TCustomMemTable() override;

    // ---- properties ----
    int Capacity = 8;
    bool Multithreaded() const { return multithreaded_; }
    void SetMultithreaded(bool value) { multithreaded_ = value; }
    bool AllowInsert = true, AllowDelete = true, AllowEdit = true;  // AllowedOperations
    bool ReadOnly() const { return !AllowInsert && !AllowDelete && !AllowEdit; }
    void SetReadOnly(bool value) { AllowInsert = AllowDelete = AllowEdit = !value; }

    // ---- structure ----
    db::TField& AddField(const std::string& name, db::TFieldType type, int size = 0, int precision = 0,
                         bool required = false, bool readOnly = false);
    void EmptyTable();
    void OpenEmpty();
    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    TMemoryRecord& GetMemoryRecord(int index) { return *rows_.at(static_cast<size_t>(index)); }
    // Row and its index, or nullptr and -1 (linear search).
    TMemoryRecord* FindRecordByRowID(std::int32_t id, int* index = nullptr);
    bool InternalLocateRowByID(std::int32_t id);
    int RecordSize() const { return recordSize_; }

    // ---- rows by number (1-based), cursor untouched ----
    rtl::Variant GetRowField(int row, const std::string& fieldName);
    void SetRowField(int row, const std::string& fieldName, const rtl::Variant& value);
    void Lock();
    void Unlock();

    // ---- fill batches ----
    void BeginFill();
    void AppendFillRow();
    void EndFill();

    // ---- "Records" ----
    void WriteRecords(rtl::TStream& stream);
    void ReadRecords(rtl::TStream& stream);
    virtual bool IsRecordsStored() { return Active() && !rows_.empty(); }

    // ---- sorting, filters, master-detail, searches ----
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& value);
    void Sort(const std::string& fieldNames);
    void SuspendSorting(bool value);
    bool IsSorted() const { return !indexList_.empty() && !sortSuspended_; }
    bool GetIsIndexField(const db::TField& field) const override;
    void SetFilterText(const std::string& value) override;
    void SetFiltered(bool value) override;
    void SetOnFilterRecord(TFilterRecordEvent handler) override;
    db::TDataSource* MasterSource() const;
    void SetMasterSource(db::TDataSource* source);
    db::TDataSource* GetDataSource() const override { return MasterSource(); }
    const std::string& MasterFields() const { return masterFields_; }
    void SetMasterFields(const std::string& value);
    // The master filter's text as built from MasterFields.
    static std::string MasterFilterText(const std::string& masterFields);
    // Master parameters of filter expressions: the index of the master data
    // set's field of that name (-1 when none) and its current value.
    int MasterParamIndex(const std::string& name) const;
    rtl::Variant MasterParamValue(int index) const;
    bool RowsFiltered() const;
    bool Locate(const std::string& keyFields, const rtl::Variant& keyValues, db::TLocateOptions options) override;
    rtl::Variant Lookup(const std::string& keyFields, const rtl::Variant& keyValues,
                        const std::string& resultFields) override;
    bool LocateByKey(const std::vector<rtl::Variant>& values);
    bool LocateMatching(const std::string& filter, const std::vector<rtl::Variant>& params, bool fromNext);
    int DeleteMatching(const std::string& filter, const std::vector<rtl::Variant>& params);

    // ---- sums, copies, text form ----
    bool ExistsValue(const std::string& fieldName, const rtl::Variant& value);
    virtual rtl::Variant GetColSum(const std::string& fieldName);
    virtual rtl::Variant GetColSum(int fieldIndex);
    virtual rtl::Variant GetMinValue(const std::string& fieldName);
    virtual rtl::Variant GetMaxValue(const std::string& fieldName);
    int LoadFromDataset(db::TDataSet& source, int count, bool append);
    int AppendTo(db::TDataSet& dest, int count);
    void CopyStructureAndFieldProperties(db::TDataSet& source, bool asDataFields);
    void FillFromDataSet(db::TDataSet& source);
    void SaveToIni(const std::string& fileName, const std::string& keyField);
    void LoadFromIni(const std::string& fileName, const std::string& keyField);
    int GetCurrentRowNo() const { return index_ + 1; }
    std::unique_ptr<TCustomMemTable> Clone();
    // nullptr when the structures differ; else the differing field names.
    std::unique_ptr<std::vector<std::string>> GetColumnNamesWithDifferentData(TCustomMemTable& other);
    void AppendNameValueRecord(const std::string& name, const std::vector<rtl::Variant>& values, int decimals);

    // ---- data-set operations ----
    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int value) override;
    bool IsSequenced() override { return !RowsFiltered(); }
    bool BookmarkValid(const db::TBookmark& bookmark) override;
    int CompareBookmarks(const db::TBookmark& a, const db::TBookmark& b) override;
    bool GetFieldData(const db::TField& field, void* buffer) override;
    void SetFieldData(db::TField& field, const void* buffer) override;
    rtl::Variant GetStateFieldValue(db::TDataSetState state, const db::TField& field) override;
    std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField& field, db::TBlobStreamMode mode) override;
    bool GetCurrentRecord(db::TRecordBuffer buffer) override;

    // A new, empty table of the same class (for Clone).
    virtual std::unique_ptr<TCustomMemTable> NewInstance() const { return std::make_unique<TCustomMemTable>(); }

protected:
    // ---- hooks of this class ----
    virtual TMemoryRecord* AddRecord();
    virtual void SetAutoIncFields(db::TRecordBuffer buffer);
    // An override keeps the first index field (SortHead) as its first rule.
    virtual int CompareRecords(const TMemoryRecord& a, const TMemoryRecord& b) const;
    virtual void InternalFillRecords() {}
    // Whether the cursor is open and the set is past opening.
    bool IsOpen() const { return cursorOpen_ && State() != db::TDataSetState::dsOpening && Active(); }

    // ---- TDataSet hooks ----
    db::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(db::TRecordBuffer& buffer) override;
    db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return cursorOpen_; }
    void InternalFirst() override { index_ = -1; }
    void InternalLast() override { index_ = static_cast<int>(rows_.size()); }
    void InternalInitFieldDefs() override;
    void InternalInitRecord(db::TRecordBuffer buffer) override;
    void InitRecord(db::TRecordBuffer buffer) override;
    void InternalAddRecord(db::TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalGotoBookmark(const std::uint8_t* bookmark) override;
    void InternalSetToRecord(db::TRecordBuffer buffer) override;
    void GetBookmarkData(db::TRecordBuffer buffer, std::uint8_t* data) override;
    void SetBookmarkData(db::TRecordBuffer buffer, const std::uint8_t* data) override;
    db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override;
    void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag flag) override;
    int BookmarkSize() const override { return 4; }
    void ClearCalcFields(db::TRecordBuffer buffer) override;
    // A forbidden operation aborts silently in its Before hook instead of
    // failing the framework's read-only check.
    bool GetCanModify() override { return true; }
    void DoBeforeInsert() override;
    void DoBeforeEdit() override;
    void DoBeforeDelete() override;

private:
    friend class TMemBlobStream;
    friend class TMemoryRecord;
    friend struct TMemoryRecordRelease;
    class MasterLink;
    class RecordPool;
    struct IndexField {
        int defIndex;
        db::TFieldType type;
        int offset;
        int size;
        bool descending;
    };
    // What field reads and writes address: a data block and its blobs.
    struct ActiveRec {
        std::uint8_t* data = nullptr;
        std::string* blobs = nullptr;
        bool isBuffer = false;
    };
    class LockGuard;

    ActiveRec GetActiveRec();
    bool RowAttachedHere() const;
    void CheckForeignRowAccess() const;
    void ComputeLayout();
    void ClearRecords();
    TMemoryRecordPtr NewRecord();
    // Moves the rows, in their order, into a fresh pool (after a sort).
    void CompactRows();
    void BinaryLoadRecords(rtl::TStream& stream);
    std::string* BufferBlobs(db::TRecordBuffer buffer) const;
    void CopyRecordToBuffer(const TMemoryRecord& rec, db::TRecordBuffer buffer);
    void PrefetchAhead(int index) const;
    int BlobIndex(const db::TField& field) const;
    int FieldOffset(const db::TField& field) const;  // -1: no slot
    int FieldOffsetByName(const std::string& name, db::TField** field);
    // Sorting (mem_table_sort.cpp).
    void CreateIndexList();
    void Resort();
    int FindInsertPos(const TMemoryRecord& rec) const;
    int CompareField(const IndexField& f, const std::uint8_t* a, const std::uint8_t* b) const;
    // A row as a sort sees it: head orders rows as CompareField on the first
    // index field does where heads differ; where they tie, exact says that
    // equal bytes mean an equal field.
    struct SortKey {
        std::uint64_t head;
        std::uint64_t bytes;
        std::int32_t rowId;
        std::uint32_t row;
        bool exact;
    };
    void SortHead(const IndexField& f, const std::uint8_t* data, SortKey& key) const;
    // Filters (mem_table_sort.cpp).
    void SetupFilter();
    void SetupMasterFilter();
    bool RecordFilter();
    void MasterChanged(bool active);
    bool FindMatching(TmtFilterExpression& expression, bool fromNext);
    std::unique_ptr<TmtFilterExpression> CompileFilter(const std::string& text);
    void ResyncToFirst();
    // Sums (mem_table_copy.cpp).
    rtl::Variant GetMinMaxValue(const std::string& fieldName, bool isMax);
    int InternalLoadFromDataSet(db::TDataSet& source, int count, bool append,
                                const std::function<bool()>& filter);

    // Declared before the rows: the rows give their slots back on the way.
    std::unique_ptr<RecordPool> pool_;
    std::vector<TMemoryRecordPtr> rows_;
    int index_ = -1;
    std::int32_t lastId_ = kNoRowId;
    std::int32_t autoInc_ = 1;
    std::vector<int> offsets_;  // per field definition: offset of its null flag, -1 without slot
    std::vector<int> blobDefs_;  // field-definition index of each blob
    int recordSize_ = 0;
    int calcOffset_ = 0, bookmarkOffset_ = 0, blobOffset_ = 0, bufferSize_ = 0;
    bool cursorOpen_ = false;
    bool multithreaded_ = false;
    std::recursive_mutex lock_;
    TMemoryRecord* attached_ = nullptr;
    int attachedNo_ = 0;
    std::thread::id attachedThread_;
    bool fill_ = false;
    bool sortSuspended_ = false;
    std::string indexFieldNames_;
    std::vector<IndexField> indexList_;
    bool caseInsensitiveKeys_ = false;
    std::unique_ptr<TmtFilterExpression> filterExpr_;
    std::unique_ptr<TmtFilterExpression> masterExpr_;
    std::unique_ptr<MasterLink> masterLink_;
    std::string masterFields_;
    std::unique_ptr<rtl::TMemoryStream> storedRecords_;
};

// TMemTable: the same table with its field definitions set by its owner
// before opening (FieldDefs().Add) — the form-file variant of the original.
class TMemTable : public TCustomMemTable {
public:
    std::unique_ptr<TCustomMemTable> NewInstance() const override { return std::make_unique<TMemTable>(); }
};

// Reads and writes one blob field's value of the active buffer or of the
// row attached for a fill.
class TMemBlobStream : public rtl::TStream {
public:
    TMemBlobStream(TCustomMemTable& table, db::TField& field, db::TBlobStreamMode mode);
    ~TMemBlobStream() override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return value_ ? static_cast<std::int64_t>(value_->size()) : 0; }

private:
    TCustomMemTable& table_;
    db::TField& field_;
    std::string* value_ = nullptr;
    std::int64_t pos_ = 0;
    bool modified_ = false;
};

// Copies the values of source's current record into dest (edit, insert
// or set-key state): by field name (boolean targets take "differs from 0"
// from other kinds), or by position of the field definitions.
void AssignRecord(db::TDataSet& source, db::TDataSet& dest, bool byName);
// For each record of source, the target row whose keyField equals the
// source's gets fieldName's value; returns the number of rows changed.
int UpdateFieldByKey(db::TDataSet& target, db::TDataSet& source, const std::string& keyField,
                     const std::string& fieldName);

// The class library's locate over any data set (current record first, then
// from the first record; the cursor returns when nothing matches).
bool DataSetLocateThrough(db::TDataSet& dataSet, const std::string& keyFields, const rtl::Variant& keyValues,
                          db::TLocateOptions options);

}  // namespace data
