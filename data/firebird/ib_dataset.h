// TibcDataSet: the data set of the Firebird client. Its rows come from one
// select statement, fetched on demand page by page into a record cache
// (ib_record_cache.h), served to fields and grids through the framework's
// record buffers (platform/db/dataset.h), and written back row by row with
// given or generated insert, update, delete and refresh statements, after
// which the cache is patched in place instead of requeried. It reads through
// a read transaction, writes through an update transaction, hears their
// commits and rollbacks, and can follow a master data set. The select text
// comes from the descendants: the query (ib_query.h) and the table.
//
// Record buffer:
//   offset 0             8 bytes  record link (below)
//   offset 8             RowSize  the row image, exactly a cached record's data:
//                                 per column a 16-bit null indicator (-1 null)
//                                 and the value, in the select statement's
//                                 layout (ib_statement.h)
//   offset 8 + RowSize   calculated and lookup fields: per field at its
//                        offset a presence byte (0 = null) and the value
// Record link: 0 = after the last record (append at the end while
// inserting), 1 = before the first record, 3 = the record was deleted, any
// other value the cached record shown; while inserting, the record before
// which the new row goes.
// Bookmarks are 4 bytes: the record number in the cache.
//
// CurrentRecord is the cached record under the cursor or a crack: 1 =
// before the first record, null = after the last.
//
// Field values cross to fields in the framework's native forms
// (platform/db/db_types.h); strings are code page 1251 there, the
// connection's code page in the row image. CHAR and VARCHAR columns of
// character set OCTETS (GUID domains aside) are byte fields, fixed and
// variable, whose bytes pass unchanged both ways.
//
// Main thread only, like every data set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/firebird/ib_fields.h"
#include "data/firebird/ib_record_cache.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/params.h"

namespace data {

class TibcDataSet;
class TibcDatabase;
class TFieldInfo;

enum TibDatasetOption : unsigned {
    dsoFetchAll = 1u << 0,
    dsoAutoDetailActivate = 1u << 1,
    dsoRefreshAfterUpdate = 1u << 2,
    dsoInitWithMasterValues = 1u << 3,
    dsoOffline = 1u << 4,
};
using TibDatasetOptions = unsigned;

enum TModifyOperation : unsigned { moInsert = 1u << 0, moDelete = 1u << 1, moUpdate = 1u << 2 };
using TModifyOperations = unsigned;
inline constexpr TModifyOperations kAllModifyOperations = moInsert | moDelete | moUpdate;

// Kinds of modification statements; the index in Statements and in
// AvailableStatements.
enum class TStatementKind { skInsert = 0, skDelete = 1, skUpdate = 2, skRefresh = 3 };
// "INSERT", "DELETE", "UPDATE", "REFRESH".
const char* StatementKindName(TStatementKind kind);

// The given SQL of the four modification statements.
class TStatements {
public:
    explicit TStatements(TibcDataSet* owner = nullptr) : owner_(owner) {}
    const std::string& Get(TStatementKind kind) const { return texts_[static_cast<int>(kind)]; }
    // Requires an inactive owner; stores the text trimmed.
    void Set(TStatementKind kind, const std::string& text);
    const std::string& Insert() const { return Get(TStatementKind::skInsert); }
    const std::string& Delete() const { return Get(TStatementKind::skDelete); }
    const std::string& Update() const { return Get(TStatementKind::skUpdate); }
    const std::string& RefreshRecord() const { return Get(TStatementKind::skRefresh); }
    void SetInsert(const std::string& t) { Set(TStatementKind::skInsert, t); }
    void SetDelete(const std::string& t) { Set(TStatementKind::skDelete, t); }
    void SetUpdate(const std::string& t) { Set(TStatementKind::skUpdate, t); }
    void SetRefreshRecord(const std::string& t) { Set(TStatementKind::skRefresh, t); }
    // Copies the four texts.
    void Assign(const TStatements& other);

private:
    TibcDataSet* owner_;
    std::string texts_[4];
};

// The compiled LocalFilter expression. The filter unit builds it through
// the factory of TibcDataSetHooks; the data set only runs it.
class TibcLocalFilterBase {
public:
    virtual ~TibcLocalFilterBase() = default;
    // Every referenced field is a data field: tested on the cached row.
    virtual bool IsRaw() const = 0;
    // Raw mode: the row image of a cached record.
    virtual bool AcceptsRow(const std::uint8_t* row) = 0;
    // Field mode: the data set's FilterBuffer is set meanwhile.
    virtual bool AcceptsFields() = 0;
};

// What the units above the data set (field classes, blob streams, the local
// filter) plug in, once at start-up through SetDataSetHooks. An empty hook
// leaves the framework's behaviour: plain field classes, no blob streams,
// and a LocalFilter that cannot be compiled (an error names it).
struct TibcDataSetHooks {
    std::unique_ptr<db::TField> (*createField)(TibcDataSet& dataSet, db::TFieldType type, int size) = nullptr;
    std::unique_ptr<rtl::TStream> (*createBlobStream)(TibcDataSet& dataSet, db::TField& field,
                                                      db::TBlobStreamMode mode) = nullptr;
    std::unique_ptr<TibcLocalFilterBase> (*compileLocalFilter)(TibcDataSet& dataSet, const std::string& text) = nullptr;
    // Before a post: blob fields finish their pending writes and store the
    // new blob ids in the active row.
    void (*finishBlobWrites)(TibcDataSet& dataSet) = nullptr;
    // After the fields are bound at open: display labels and formats of the
    // metadata cache for default fields, then the data set's DefaultFormats.
    void (*fieldsBound)(TibcDataSet& dataSet) = nullptr;
    // On a cancelled edit or insert and at close: blob fields drop their
    // pending writes on the server, so the new blobs do not outlive the edit.
    void (*cancelBlobWrites)(TibcDataSet& dataSet) = nullptr;
};
void SetDataSetHooks(const TibcDataSetHooks& hooks);
const TibcDataSetHooks& DataSetHooks();

// The link from a detail data set to its master's data source.
class TibDataLink : public db::TDetailDataLink {
public:
    explicit TibDataLink(TibcDataSet& detail) : detail_(detail) {}
    db::TDataSet* GetDetailDataSet() const override;

protected:
    void ActiveChanged() override;
    void RecordChanged(db::TField* field) override;
    void CheckBrowseMode() override;

private:
    TibcDataSet& detail_;
};

class TibcDataSet : public db::TDataSet, public IbcTransactionClient {
public:
    using TTransactionEvent = std::function<void(TibcDataSet&, bool retaining)>;
    using TFetchEvent = std::function<void(TibcDataSet&, std::int32_t fetched)>;

    // Record-link and CurrentRecord values that are not records.
    static inline RecordPtr const kBeginCrack = reinterpret_cast<RecordPtr>(std::uintptr_t{1});
    static inline RecordPtr const kInsertedLink = reinterpret_cast<RecordPtr>(std::uintptr_t{2});
    static inline RecordPtr const kDeletedLink = reinterpret_cast<RecordPtr>(std::uintptr_t{3});
    static bool IsRecord(RecordPtr link) { return reinterpret_cast<std::uintptr_t>(link) > 3; }
    static constexpr int kLinkSize = 8;

    TibcDataSet();
    ~TibcDataSet() override;

    // ---- properties ----
    TibcDatabase* Database() const;
    void SetDatabase(TibcDatabase* database);
    TibcTransaction* Transaction() const;
    void SetTransaction(TibcTransaction* transaction);
    TibcTransaction* UpdateTransaction() const { return updateTransaction_; }
    void SetUpdateTransaction(TibcTransaction* transaction);
    TibcDatabase* UpdateDatabase() const { return updateDatabase_; }
    void SetUpdateDatabase(TibcDatabase* database);
    // True while active when no modification statement is available, the
    // stored value while inactive.
    bool GetReadOnly() const;
    void SetReadOnly(bool value);
    bool KeepPrepared() const { return keepPrepared_; }
    void SetKeepPrepared(bool value);
    TibDatasetOptions Options() const { return options_; }
    void SetOptions(TibDatasetOptions options);
    bool HasOption(TibDatasetOption o) const { return (options_ & o) != 0; }
    TModifyOperations AllowedModifyOperations() const { return allowedModifyOperations_; }
    void SetAllowedModifyOperations(TModifyOperations ops);
    TStatements& Statements() { return statements_; }
    void SetStatements(const TStatements& statements);
    const std::string& LocalFilter() const { return localFilter_; }
    void SetLocalFilter(const std::string& text);

    std::int32_t FetchPageSize = 32;
    std::int32_t FetchLimit = -1;
    bool AutoRefresh = false;
    // Kept for the window layer; this layer has no screen cursor to change.
    bool ShowWaitCursor = false;
    // Formats given at open to numeric and date-time fields that have none.
    TibcDisplayFormats DefaultFormats;
    bool AutoOpen = false;
    TTransactionEvent BeforeCommit, BeforeRollback, AfterCommit, AfterRollback;
    TFetchEvent OnFetchProgress, OnFetchError, OnFetchDone;
    TDataSetNotifyEvent AfterAutoRefresh, AfterPostOrCancel;

    // ---- parameters and master (ib_dataset_params.cpp) ----
    db::TParams& Params() { return params_; }
    void SetParams(const db::TParams& params);
    db::TParam& GetParamByName(const std::string& name);
    void SetParamValueByName(const std::string& name, const rtl::Variant& value);
    void CheckRefreshParams();
    virtual void RefreshParams();
    bool ParamsInitialized() const { return paramsInitialized_; }
    db::TDataSource* MasterSource() const;
    virtual void SetMasterSource(db::TDataSource* source);
    db::TDataSource* GetDataSource() const override { return MasterSource(); }
    bool MasterCompatible() const { return masterCompatible_; }
    bool MasterDataSetIsCompatible();
    void MasterDataSetActivityChanged();
    // Binds the select statement's parameters (master row, master fields,
    // Params); keepVerdict keeps the last compatibility decision.
    void SetSelectQueryParams(bool keepVerdict);
    // The names of ":name" markers of a text, in order (duplicates kept);
    // EDatabaseError on unfinished strings, comments and quoted names.
    static void ExtractParamNames(std::vector<std::string>& list, const std::string& sql);
    // Makes Params hold exactly the names of list, keeping surviving values.
    void RefreshParamNames(const std::vector<std::string>& list);

    // ---- fetching ----
    void FetchAll();
    bool FetchNextPage();
    bool AllFetched() const;
    std::int32_t MaxFetch() const;
    std::int32_t RowsFetched() const { return selectStatement_->RowsFetched(); }

    // ---- refresh ----
    // Reopens the select and fetches as far as before; the buffers are
    // cleared, so callers outside Resync resynchronise afterwards.
    void Requery(bool keepPosition, bool rebuild);
    void QueueRefresh();
    bool RefreshPending() const { return refreshPending_; }

    // ---- framework overrides ----
    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int value) override;
    bool IsSequenced() override { return Active() && AllFetched(); }
    bool BookmarkValid(const db::TBookmark& bookmark) override;
    int CompareBookmarks(const db::TBookmark& a, const db::TBookmark& b) override;
    bool GetCurrentRecord(db::TRecordBuffer buffer) override;
    bool GetFieldData(const db::TField& field, void* buffer) override;
    void SetFieldData(db::TField& field, const void* buffer) override;
    void Resync(db::TResyncMode mode) override;
    bool Locate(const std::string& keyFields, const rtl::Variant& keyValues, db::TLocateOptions options) override;
    rtl::Variant Lookup(const std::string& keyFields, const rtl::Variant& keyValues,
                        const std::string& resultFields) override;
    void SetFiltered(bool value) override;
    void SetOnFilterRecord(TFilterRecordEvent handler) override;
    std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField& field, db::TBlobStreamMode mode) override;

    // ---- transaction client ----
    void AboutToRollBack(bool retaining) override;
    void AboutToCommit(bool retaining) override;
    void TransactionRolledBack(bool retaining) override;
    void TransactionCommitted(TibcTransaction& transaction, bool retaining) override;
    bool IsOnline() const override;
    bool IsActive() const override { return Active(); }
    void CloseDataSet() override { Close(); }
    void TransactionDestroyed(TibcTransaction& transaction) override;
    std::string NamePath() const override { return Name; }

    // ---- state for the units built on the data set ----
    TibcCustomStatement& SelectStatement() { return *selectStatement_; }
    TRecordCache* Cache() const { return cache_.get(); }
    RecordPtr CurrentRecord() const { return currentRecord_; }
    RecordPtr PendingRecord() const { return pendingRecord_; }
    std::int32_t RowSize() const { return rowSize_; }
    std::int32_t RecordBufferSize() const { return recordBufferSize_; }
    static RecordPtr LinkOf(db::TRecordBuffer buffer);
    static void SetLinkOf(db::TRecordBuffer buffer, RecordPtr link);
    static std::uint8_t* RowOf(db::TRecordBuffer buffer) { return buffer + kLinkSize; }
    // The buffer field reads go to: the calculation buffer, else the
    // FilterBuffer, else the active buffer.
    db::TRecordBuffer CurrentFieldBuffer() const;
    db::TRecordBuffer FilterBuffer() const { return filterBuffer_; }
    void SetFilterBuffer(db::TRecordBuffer buffer) { filterBuffer_ = buffer; }
    TibcLocalFilterBase* FilterExpression() const { return filterExpression_.get(); }
    bool IsLocalFiltering() const { return Filtered() && filterExpression_ != nullptr; }
    bool IsProcFiltering() const { return Filtered() && static_cast<bool>(OnFilterRecord()); }
    bool IsReadOnly() const;
    bool HasBlobFields() const { return hasBlobFields_; }
    bool StatementAvailable(TStatementKind kind) const { return (availableStatements_ & (1u << static_cast<int>(kind))) != 0; }
    // Dynamic value of a data field's column in a row image.
    rtl::Variant ColumnValue(const db::TField& field, const std::uint8_t* row);

    // ---- hooks the query and the table override ----
    virtual std::shared_ptr<TFieldInfo> GetFieldInfo(const std::string& relation, const std::string& field);
    virtual void InitRecordCache();
    virtual bool GenerateSQL(TStatementKind kind, std::string& sql) { return false; }
    virtual bool CanGenerateSQL(TStatementKind kind) { return false; }
    virtual bool GetDBKey(std::uint8_t* row) { return false; }
    virtual void DatabaseChanged() { FieldDefs().SetUpdated(false); }
    virtual void TransactionChanged() { FieldDefs().SetUpdated(false); }
    virtual void InitAllowedAuxQueries();
    virtual void SelectQueryPrepared();
    virtual void ReopenSelectQuery(bool rebuild);
    virtual bool UseDBKey() { return false; }
    virtual void DoInitFieldDefs(TibcCustomStatement& statement);
    virtual std::string GetSelectSQL(bool forFieldDefs) = 0;
    virtual void InitParamNames(std::vector<std::string>& list);
    virtual bool IsSQLFiltering() { return false; }
    virtual void GetCandidateParamNames(std::vector<std::string>& list);
    virtual std::string QuotedFieldName(const std::string& name) { return name; }

protected:
    // ---- framework hooks ----
    db::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(db::TRecordBuffer& buffer) override;
    db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInitRecord(db::TRecordBuffer buffer) override;
    void InternalAddRecord(db::TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalGotoBookmark(const std::uint8_t* bookmark) override;
    void InternalSetToRecord(db::TRecordBuffer buffer) override;
    void GetBookmarkData(db::TRecordBuffer buffer, std::uint8_t* data) override;
    void SetBookmarkData(db::TRecordBuffer, const std::uint8_t*) override {}
    db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override;
    void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag flag) override;
    int BookmarkSize() const override { return 4; }
    void InternalRefresh() override { refreshPending_ = true; }
    void ClearCalcFields(db::TRecordBuffer buffer) override;
    void ClearBuffers() override;
    void CheckActive() const override;
    bool GetCanModify() override;
    std::unique_ptr<db::TField> CreateFieldObject(db::TFieldType type, int size) override;
    void InternalCancel() override;
    void DoAfterCancel() override;
    void DoAfterPost() override;
    void DoBeforeDelete() override;
    void DoBeforeEdit() override;
    void DoBeforeInsert() override;
    void DoBeforeOpen() override;

    // ---- modification ----
    TibcCustomStatement* GetAuxQuery(TStatementKind kind);
    std::unique_ptr<TibcCustomStatement> CreateAuxQuery(TStatementKind kind);
    // Drops the statement of a kind; its next use builds it from the texts
    // of that moment.
    void FreeAuxQuery(TStatementKind kind) { auxStatements_[static_cast<int>(kind)].reset(); }
    void InternalUpdateRecord();
    bool RefreshRecord(std::uint8_t* row);
    void DeleteCurRecFromCache();
    void SetUpDefaults();
    void FetchDefaults(db::TRecordBuffer buffer);
    void RelinkRecord();
    // Reads one row from the select statement into record (the seam the
    // tests count fetches through); false at the end of the result.
    virtual bool FetchRowInto(RecordPtr record);
    void SetupLocalFilter();
    // Checks transaction and database of the select statement.
    void CheckDatabaseAndTransaction();
    // Locate's search (ib_dataset_locate.cpp).
    bool LocateRecord(const std::string& keyFields, const rtl::Variant& keyValues, db::TLocateOptions options,
                      bool& bufferFilled);
    bool LocateInCache(const std::vector<db::TField*>& fields, const rtl::Variant& keyValues, bool& found);
    int DoCompare(const db::TField& field, const rtl::Variant& value, const rtl::Variant& key, bool caseInsensitive,
                  bool partial);

    std::unique_ptr<TibcCustomStatement> selectStatement_;
    std::unique_ptr<TRecordCache> cache_;
    bool paramsInitialized_ = false;

private:
    friend class TibDataLink;
    friend class TStatements;
    RecordPtr SeekToNextRecord();
    RecordPtr SeekToPriorRecord();
    // Filters of a record just read into buffer (calculated fields
    // computed on the way); false rejects it.
    bool RecordAccepted(db::TRecordBuffer buffer, RecordPtr record);
    bool RawRowAccepted(RecordPtr record);
    void AutoCommit(TibcCustomStatement& statement);
    void ExecModify(TibcCustomStatement& statement);
    TibcDatabase* EffectiveUpdateDatabase() const;
    void CheckInactiveProperty() const;
    bool RecordMatches(RecordPtr record, const std::vector<db::TField*>& fields, const rtl::Variant& keyValues,
                       db::TLocateOptions options);
    bool CandidateAccepted(RecordPtr record);
    void DoFetchDone();
    void OwnTransactionEnded();

    TibcTransaction* updateTransaction_ = nullptr;
    TibcDatabase* updateDatabase_ = nullptr;
    bool readOnly_ = false;
    bool keepPrepared_ = true;
    TibDatasetOptions options_ = 0;
    TModifyOperations allowedModifyOperations_ = kAllModifyOperations;
    TStatements statements_{this};
    std::string localFilter_;
    std::unique_ptr<TibcLocalFilterBase> filterExpression_;
    db::TParams params_;
    std::unique_ptr<TibDataLink> masterLink_;
    bool masterCompatible_ = false;

    RecordPtr currentRecord_ = nullptr;
    RecordPtr pendingRecord_ = nullptr;
    std::int32_t rowSize_ = 0;
    std::int32_t recordBufferSize_ = 0;
    std::int32_t effectiveFetchLimit_ = 2147483647;
    unsigned availableStatements_ = 0;
    std::unique_ptr<TibcCustomStatement> auxStatements_[4];
    std::unique_ptr<TibcCustomStatement> defaultsStatement_;
    std::vector<int> defaultFieldIndexes_;
    db::TRecordBuffer filterBuffer_ = nullptr;
    bool ownCommit_ = false;
    bool refreshPending_ = false;
    bool autoRefreshed_ = false;
    bool opening_ = false;
    bool hasBlobFields_ = false;
    TibcTransaction* registeredWith_ = nullptr;
};

}  // namespace data
