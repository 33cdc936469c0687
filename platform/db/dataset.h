// TDataSet: the state machine, record buffers, fields, bookmarks, events and
// data-link notifications every data set shares; a store (the in-memory
// table, the Firebird data set, the desktop table) derives from it and
// implements the protected hooks over its own rows.
//
// Buffers. The data set keeps one active buffer (the current record or the
// record being edited) and one spare into which the next or prior record is
// fetched, so a failed move leaves the active record intact; the temporary
// buffer serves filters, lookups and searches, the calculation buffer the
// calculated fields. Grids do not use a buffer window: they read rows
// through the Qt model (platform/ui/dataset_model.h).
//
// States and transitions (operation -> hooks and events, in this order):
//   Open:   BeforeOpen, InternalOpen, first record read, state Browse,
//           AfterOpen, AfterScroll (when not empty)
//   Close:  post-free close: BeforeClose, InternalClose, state Inactive,
//           AfterClose
//   First/Last/Next/Prior/MoveBy/GotoBookmark/SetRecNo:
//           CheckBrowseMode (posts an edit), BeforeScroll, move, AfterScroll
//   Edit:   CheckBrowseMode, BeforeEdit, InternalEdit, calc fields, state
//           Edit, AfterEdit (Edit on an empty set is Insert)
//   Insert/Append: CheckBrowseMode, BeforeInsert, BeforeScroll, InitRecord,
//           state Insert, OnNewRecord, AfterInsert, AfterScroll
//   Post:   UpdateRecord (controls write), BeforePost, InternalPost
//           (OnPostError decides fail/abort/retry), state Browse, Resync,
//           AfterPost
//   Cancel: BeforeCancel, InternalCancel, state Browse, Resync, AfterCancel
//   Delete: (insert state: Cancel) BeforeDelete, BeforeScroll,
//           InternalDelete (OnDeleteError), state Browse, Resync,
//           AfterDelete, AfterScroll
// An EAbort raised by a Before event stops the operation silently.
//
// Threads. A data set is used by one thread at a time. Every operation that
// touches the cursor, the buffers or field values enters a guard that
// records the using thread; a second thread that enters while the first is
// inside fails with EDatabaseError "Набор данных \"%s\" уже используется
// другим потоком" instead of corrupting the buffers. Stores that serve rows
// to other threads (the in-memory table's row access by number) do so under
// their own lock, outside this guard.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/db/db_types.h"
#include "platform/db/field.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace db {

class TDataSource;
class TDataLink;

enum class TResyncMode { Normal, Exact, Center, ExactCenter };

class TDataSet {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
    using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    std::string Name;

    // ---- events ----
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
    bool AutoCalcFields = true;
    bool ObjectView = false;

    // ---- fields ----
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const { return *fields_.at(static_cast<size_t>(index)); }
    // Case-insensitive; nullptr when absent.
    TField* FindField(const std::string& name) const;
    // EDatabaseError "Field '%s' not found" when absent.
    TField& FieldByName(const std::string& name) const;
    // Fields named in a ";"-separated list, in list order.
    std::vector<TField*> GetFieldList(const std::string& names) const;
    // One value, or an array of values for several names.
    rtl::Variant FieldValues(const std::string& names) const;
    // Creates a field of the type (through CreateFieldObject) owned by this
    // data set; closed data sets only. Kind fkData fields need a definition
    // of that name when the set opens.
    TField& CreateField(const std::string& name, TFieldType type, int size = 0,
                        TFieldKind kind = TFieldKind::fkData);
    // Frees every field (closed data sets only).
    void DestroyFields();
    bool DefaultFields() const { return defaultFields_; }
    // Field names of a ";"-separated list, trimmed (the framework's
    // extraction).
    static std::vector<std::string> ExtractFieldNames(const std::string& names);

    // ---- opening ----
    void Open();
    void Close();
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    virtual void SetActive(bool value);
    TDataSetState State() const { return state_; }

    // ---- navigation ----
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return Active() && recordCount_ == 0; }
    virtual int RecordCount();
    virtual int RecNo();
    virtual void SetRecNo(int value);
    virtual bool IsSequenced() { return true; }

    // ---- editing ----
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    void UpdateRecord();
    void Refresh();
    bool Modified() const { return modified_; }
    bool CanModify();
    virtual void Resync(TResyncMode mode);
    void UpdateCursorPos();
    void CursorPosChanged() { cursorPosChanged_ = true; }

    // ---- bookmarks ----
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark);
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // ---- searches ----
    virtual bool Locate(const std::string& keyFields, const rtl::Variant& keyValues, TLocateOptions options);
    virtual rtl::Variant Lookup(const std::string& keyFields, const rtl::Variant& keyValues,
                                const std::string& resultFields);

    // ---- filters ----
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool value);
    const std::string& Filter() const { return filterText_; }
    virtual void SetFilterText(const std::string& value);
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent handler);

    // ---- controls ----
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // ---- blobs ----
    // A stream over a blob field of the active record; the in-memory table
    // and the Firebird set each give their own. The base raises.
    virtual std::unique_ptr<rtl::TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

    // ---- for fields and data links ----
    virtual bool GetFieldData(const TField& field, void* buffer) = 0;
    virtual void SetFieldData(TField& field, const void* buffer) = 0;
    virtual rtl::Variant GetStateFieldValue(TDataSetState state, const TField& field);
    // Copies the current record into buffer; false at a crack (the base has
    // no current record to give).
    virtual bool GetCurrentRecord(TRecordBuffer buffer) { return false; }
    TRecordBuffer ActiveBuffer() const { return active_; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    TRecordBuffer TempBuffer() const { return temp_; }
    int CalcFieldsSize() const { return calcFieldsSize_; }
    void DataEvent(TDataEvent event, const void* info = nullptr);
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    bool IsLinkedTo(const TDataSource* source) const;
    // The master source a detail data set follows (nullptr when none).
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // Raises when another thread is inside an operation of this data set.
    class UseGuard;
    virtual bool GetIsIndexField(const TField& field) const { return false; }

protected:
    // ---- hooks a store implements ----
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalPost() = 0;
    virtual void InternalGotoBookmark(const std::uint8_t* bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual int BookmarkSize() const = 0;
    // Hooks with a default.
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    virtual void InternalInsert() {}
    virtual void InternalRefresh() {}
    virtual void InternalHandleException();
    virtual void ClearCalcFields(TRecordBuffer buffer) {}
    virtual bool GetCanModify() { return true; }
    // The field object for a type; stores override to give their own classes.
    virtual std::unique_ptr<TField> CreateFieldObject(TFieldType type, int size);
    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }
    virtual void DoOnCalcFields() { Fire(OnCalcFields); }
    // Data-set notifications to the data sources linked to this set.
    virtual void DataEventHook(TDataEvent event, const void* info) {}

    // ---- helpers for stores ----
    // Builds default fields from the definitions, binds fields to their
    // definitions (EDatabaseError for a data field without one) and lays out
    // the calculated area.
    void CreateFields();
    void BindFields(bool binding);
    void DestroyDefaultFields();
    void InitFieldDefsFromFields();
    // Computes calculated and lookup fields of buffer (state CalcFields).
    void GetCalcFields(TRecordBuffer buffer);
    // Clears and refills the active buffer from the cursor after a change
    // under it (row reordered, filter changed).
    virtual void ClearBuffers();
    virtual void CheckActive() const;
    void CheckInactive() const;
    void SetState(TDataSetState value);
    // The filter-record handler (nullptr-safe); stores call it while reading.
    bool FilterAccepts();
    bool Destroying() const { return destroying_; }
    void BeginDestroy();
    std::string DisplayName() const { return Name.empty() ? std::string("DataSet") : Name; }

    TDataSetState state_ = TDataSetState::dsInactive;

private:
    friend class TDataSource;
    friend class TField;
    void Fire(const TDataSetNotifyEvent& e) { if (e) e(*this); }
    void AllocateBuffers();
    void FreeBuffers();
    bool FetchInto(TRecordBuffer& target, TGetMode mode);
    void BeginInsertAppend();
    void EndInsertAppend();
    void CheckOperation(void (TDataSet::*op)(), const TDataSetErrorEvent& handler);
    void DoInternalPost() { InternalPost(); }
    void DoInternalDelete() { InternalDelete(); }
    void DoInternalEdit() { InternalEdit(); }
    void ReadFirst(bool bofSide);
    void RegisterSource(TDataSource* source);
    void UnregisterSource(TDataSource* source);

    TFieldDefs fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    bool defaultFields_ = false;
    int calcFieldsSize_ = 0;
    TRecordBuffer active_ = nullptr;
    TRecordBuffer spare_ = nullptr;
    TRecordBuffer saved_ = nullptr;  // the record shown before an insert
    TRecordBuffer temp_ = nullptr;
    TRecordBuffer calcBuffer_ = nullptr;
    int recordCount_ = 0;  // 0 or 1: whether the active buffer holds a record
    bool bof_ = true, eof_ = true;
    bool modified_ = false;
    bool cursorPosChanged_ = false;
    bool filtered_ = false;
    std::string filterText_;
    TFilterRecordEvent onFilterRecord_;
    int disableCount_ = 0;
    TDataEvent enableEvent_ = TDataEvent::deDataSetChange;
    TDataSetState disableState_ = TDataSetState::dsInactive;
    bool hadRecordBeforeInsert_ = false;
    bool destroying_ = false;
    std::vector<TDataSource*> sources_;
    std::atomic<std::thread::id> user_{};
    int useDepth_ = 0;
};

// Whether every field of fields matches its key value (one value, or the
// element of the array at the field's position) under the locate rules.
bool DataSetRecordMatches(const std::vector<TField*>& fields, const rtl::Variant& keyValues,
                          TLocateOptions options);

// Enter/leave of the one-thread-at-a-time rule (see the unit comment).
class TDataSet::UseGuard {
public:
    explicit UseGuard(const TDataSet& ds);
    ~UseGuard();
    UseGuard(const UseGuard&) = delete;
    UseGuard& operator=(const UseGuard&) = delete;

private:
    TDataSet& ds_;
};

}  // namespace db
