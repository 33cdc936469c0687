// TDeskTable: a desktop table of the station database as a data set, over
// the statement interface (never a sqlite3 handle), so the same code runs on
// the main computer's file and through the SQLite server elsewhere.
//
// What it gives is what the old table component gave its callers: the
// table's rows in the order of an index (the key by default; another index
// by its desktop name, or any fields by IndexFieldNames), FindKey and
// FindNearest on the index fields, SetRange, a detail table following a
// master source on its index fields, and live editing: Post and Delete
// write the row at once, inside the connection's transaction when one is
// open. A duplicate key raises EDBEngineError with kDeskKeyViolation and
// leaves the record in edit state.
//
// The rows of the current view (index, range, master values) are read when
// the view changes and after every write by this table; Refresh re-reads to
// see other connections' commits. Each row is known by its identity (rowid,
// or the key of a WITHOUT ROWID table); a bookmark is a per-table serial
// number of that identity, so bookmarks survive re-reading.
//
// Values in the record buffers are kept in stored form (integers, floats,
// UTF-8 text, date texts of desk_connection.h) and converted to the native
// forms of db_types.h field by field.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/desk_connection.h"

namespace db {

class TDataSource;

// A compiled filter text over a desktop table's current record. The
// expression language lives above this layer, so it installs the compiler
// (SetDeskFilterFactory) at start-up, as it does for the in-memory tables.
class IDeskFilter {
public:
    virtual ~IDeskFilter() = default;
    virtual bool Accepts() = 0;
};
using DeskFilterFactory = std::function<std::unique_ptr<IDeskFilter>(TDataSet& table, const std::string& text)>;
// Empty uninstalls.
void SetDeskFilterFactory(DeskFilterFactory factory);
bool HasDeskFilterFactory();

class TDeskTable : public TDataSet {
public:
    explicit TDeskTable(IDeskConnection& connection);
    ~TDeskTable() override;

    std::string TableName;
    IDeskConnection& Connection() const { return connection_; }

    // ---- indexes ----
    // A desktop index name of the table ("" = the key).
    void SetIndexName(const std::string& name);
    const std::string& IndexName() const { return indexName_; }
    // ";"-separated fields to order by instead of a named index.
    void SetIndexFieldNames(const std::string& names);
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    // The fields of the index in use (the key fields by default).
    std::vector<std::string> IndexFieldList() const;
    bool GetIsIndexField(const TField& field) const override;

    // ---- searches on the index fields ----
    // Goes to the first record whose first index fields equal the values;
    // false (cursor unchanged) when there is none.
    bool FindKey(const std::vector<rtl::Variant>& keyValues);
    // Goes to the first record at or after the values in index order, or
    // to the last record when all are before them.
    void FindNearest(const std::vector<rtl::Variant>& keyValues);

    // ---- ranges ----
    // Limits the view to records whose index fields lie between the two
    // key prefixes (both ends included); an empty end leaves that side open.
    void SetRange(const std::vector<rtl::Variant>& startValues, const std::vector<rtl::Variant>& endValues);
    void CancelRange();

    // ---- master-detail ----
    // The detail shows the records whose first index fields equal the
    // master's MasterFields (";"-separated, in index-field order).
    void SetMasterSource(TDataSource* source);
    TDataSource* GetDataSource() const override;
    void SetMasterFields(const std::string& names);
    const std::string& MasterFields() const { return masterFields_; }

    // ---- whole-table operations ----
    bool Exists();
    // Deletes every row of the table (not only of the view).
    void EmptyTable();

    // ---- cached updates ----
    // While on, a posted edit stays in memory (the rows show it, also after
    // a refresh) until ApplyUpdates writes every pending edit at once, in
    // one transaction; CancelUpdates drops them. Inserts and deletes are
    // refused meanwhile. Turning it off, or closing the table, drops what is
    // pending. A failed apply keeps the edits pending.
    void SetCachedUpdates(bool on);
    bool CachedUpdates() const { return cached_; }
    bool UpdatesPending() const { return !pending_.empty(); }
    void ApplyUpdates();
    void CancelUpdates();

    // Under a filter, the records it passes.
    int RecordCount() override;
    int RecNo() override;
    bool IsSequenced() override { return !RecordFiltered(); }
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool GetFieldData(const TField& field, void* buffer) override;
    void SetFieldData(TField& field, const void* buffer) override;
    rtl::Variant GetStateFieldValue(TDataSetState state, const TField& field) override;
    bool GetCurrentRecord(TRecordBuffer buffer) override;
    std::unique_ptr<rtl::TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

    // ---- filters ----
    // A filter text of the expression language (field names are this
    // table's fields); it and OnFilterRecord both apply while Filtered.
    // A text that does not compile raises and leaves the old filter.
    void SetFilterText(const std::string& value) override;
    void SetFiltered(bool value) override;
    void SetOnFilterRecord(TFilterRecordEvent handler) override;

    // The stored form of a value for a column of the type (what is bound).
    static rtl::Variant ToStored(TFieldType type, const rtl::Variant& value);
    // The field type and size (string types; else 0) of a declared column
    // type of the desktop schema ("CHAR(20)", "MONEY", "DATE").
    static TFieldType FieldTypeOfDeclared(const std::string& declared, int& size);
    // A stored value (date texts, 0/1) as a value of the field type.
    static rtl::Variant FromStored(TFieldType type, const rtl::Variant& value, const std::string& fieldName);

protected:
    // A detail's new row takes its master's values in its first index
    // fields, before OnNewRecord.
    void DoOnNewRecord() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return open_; }
    void InternalFirst() override { cur_ = -1; }
    void InternalLast() override { cur_ = static_cast<int>(rows_.size()); }
    void InternalInitFieldDefs() override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalRefresh() override;
    void InternalGotoBookmark(const std::uint8_t* bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    int BookmarkSize() const override { return 8; }
    void ClearCalcFields(TRecordBuffer buffer) override;

private:
    class MasterLink;
    friend class MasterLink;
    struct Row {
        std::vector<rtl::Variant> identity;
        std::vector<rtl::Variant> values;
        std::int64_t serial = 0;
    };
    struct Condition {
        std::string sql;
        std::vector<rtl::Variant> params;
    };

    void ReadSchema();
    std::string OrderBy() const;
    Condition ViewCondition() const;
    std::string KeyTuple(size_t count) const;
    std::vector<rtl::Variant> StoredKey(const std::vector<rtl::Variant>& values) const;
    void LoadRows();
    // Re-reads the view and goes to the row of serial (or keeps the index).
    void Reload(std::int64_t keepSerial);
    std::int64_t SerialOf(const std::vector<rtl::Variant>& identity);
    int PositionOf(std::int64_t serial) const;
    std::vector<rtl::Variant> IdentityFromValues(const std::vector<rtl::Variant>& values) const;
    std::string IdentityWhere() const;
    TRecordBuffer CurrentBuffer() const;
    void FillBuffer(TRecordBuffer buffer, const Row& row);
    bool PositionOnFirstOf(const Condition& where);
    void MasterChanged();
    std::int64_t ActiveSerial();
    void ViewChanged(bool keepRecord);
    std::vector<rtl::Variant> MasterValues() const;
    const TFieldDef& DefOf(const TField& field) const;
    bool RecordFiltered() const { return Filtered() && (filter_ || OnFilterRecord()); }
    // Whether the filter passes row index (read through the temporary buffer).
    bool RowAccepted(size_t index);
    void FilterChanged();
    std::unique_ptr<IDeskFilter> CompileFilter(const std::string& text);

    IDeskConnection& connection_;
    bool open_ = false;
    std::vector<std::string> columns_;  // in FieldNo order
    std::vector<std::string> declared_;
    std::vector<int> keyColumns_;       // positions of the key among columns_
    bool rowidTable_ = true;
    std::string indexName_;
    std::string indexFieldNames_;
    std::vector<std::string> indexFields_;
    bool ranged_ = false;
    std::vector<rtl::Variant> rangeStart_, rangeEnd_;
    std::string masterFields_;
    std::unique_ptr<MasterLink> masterLink_;
    std::vector<rtl::Variant> lastMasterValues_;
    std::vector<Row> rows_;
    int cur_ = -1;
    std::map<std::string, std::int64_t> serials_;
    std::int64_t nextSerial_ = 1;
    std::unique_ptr<IDeskFilter> filter_;
    bool cached_ = false;
    std::map<std::int64_t, Row> pending_;  // by serial
    void WriteRow(const Row& row, const std::vector<rtl::Variant>& values);
};

}  // namespace db
