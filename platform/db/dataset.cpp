/*
 * Implements a data set that shows one current record over a cursor supplied by the Internal...
 * hooks and GetRecord. Fetches go into a spare buffer that is swapped with the active one on
 * success, and cursorPosChanged_ marks that the cursor may have left the record shown. Operations
 * that move or edit first call CheckBrowseMode, which posts or cancels a pending edit, then fire
 * their Before hook, act, notify the sources through DataEvent and fire the After hook. UseGuard
 * admits one thread at a time and lets that thread nest calls.
 */
#include "platform/db/dataset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/db/data_source.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace db {

using rtl::Variant;

namespace {

// dsSetKey is left out here, although TDataLink counts it as editing; callers that accept it test
// for it separately.
bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

}  // namespace

TDataSet::UseGuard::UseGuard(const TDataSet& ds) : ds_(const_cast<TDataSet&>(ds))
{
    const std::thread::id me = std::this_thread::get_id();
    // Only this thread puts its own id there and only it takes it away, so
    // seeing it means a nested use: no locked exchange (which waits for the
    // store buffer to drain) on every field read inside a cursor step.
    if (ds_.user_.load(std::memory_order_relaxed) == me) {
        ++ds_.useDepth_;
        return;
    }
    std::thread::id expected{};
    // A failed exchange leaves the present owner's id in expected, so a second thread gets an
    // exception at once instead of waiting. A throwing constructor runs no destructor, hence the
    // depth is raised only after this check.
    if (!ds_.user_.compare_exchange_strong(expected, me, std::memory_order_acquire) && expected != me)
        throw EDatabaseError(rtl::Format("Набор данных \"%s\" уже используется другим потоком", {ds_.DisplayName()}));
    ++ds_.useDepth_;
}

TDataSet::UseGuard::~UseGuard()
{
    // Only the outermost guard gives the data set up. The release store pairs with the acquire
    // above, so the next thread sees all that this one wrote.
    if (--ds_.useDepth_ == 0)
        ds_.user_.store(std::thread::id{}, std::memory_order_release);
}

TDataSet::TDataSet() = default;

// SetDataSet(nullptr) calls UnregisterSource, which edits sources_; that is why a copy is walked.
TDataSet::~TDataSet()
{
    // A derived store closes itself in its own destructor (the hooks are
    // gone by now); here only the links are let go.
    for (TDataSource* s : std::vector<TDataSource*>(sources_))
        s->SetDataSet(nullptr);
}

// Makes a later close skip the BeforeClose and AfterClose hooks, so no handler runs on an object
// that is being destroyed.
void TDataSet::BeginDestroy() { destroying_ = true; }

// ---- fields ----

TField* TDataSet::FindField(const std::string& name) const
{
    for (const auto& f : fields_)
        if (rtl::text::SameText(f->FieldName, name))
            return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const
{
    TField* f = FindField(name);
    if (!f)
        DatabaseError("Field '" + name + "' not found", Name);
    return *f;
}

// Blank parts are dropped: "ID; ;NAME" gives the two names ID and NAME.
std::vector<std::string> TDataSet::ExtractFieldNames(const std::string& names)
{
    std::vector<std::string> out;
    for (const auto& part : rtl::text::Split(names, ';')) {
        std::string n = rtl::text::Trim(part);
        if (!n.empty())
            out.push_back(n);
    }
    return out;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const
{
    std::vector<TField*> list;
    for (const auto& n : ExtractFieldNames(names))
        list.push_back(&FieldByName(n));
    return list;
}

// One name gives the bare value, several give a variant array in the order of the names, with
// bounds 0..1 for "A;B". DataSetRecordMatches expects its key values in the same form.
Variant TDataSet::FieldValues(const std::string& names) const
{
    auto list = GetFieldList(names);
    if (list.size() == 1)
        return list[0]->AsVariant();
    Variant arr = rtl::VarArrayCreate(0, static_cast<int>(list.size()) - 1, rtl::varVariant);
    for (size_t i = 0; i < list.size(); ++i)
        rtl::VarArrayPut(arr, list[i]->AsVariant(), static_cast<int>(i));
    return arr;
}

std::unique_ptr<TField> TDataSet::CreateFieldObject(TFieldType type, int size)
{
    return std::make_unique<TField>(type, size);
}

// fields_ owns the new field. The returned reference stays valid while more fields are added,
// because the vector holds pointers, and ends with DestroyFields.
TField& TDataSet::CreateField(const std::string& name, TFieldType type, int size, TFieldKind kind)
{
    CheckInactive();
    if (FindField(name))
        DatabaseError("Duplicate field name '" + name + "'", Name);
    auto f = CreateFieldObject(type, size);
    f->FieldName = name;
    f->FieldKind = kind;
    f->dataSet_ = this;
    fields_.push_back(std::move(f));
    return *fields_.back();
}

void TDataSet::DestroyFields()
{
    CheckInactive();
    fields_.clear();
    defaultFields_ = false;
}

void TDataSet::CreateFields()
{
    // Fields that were created beforehand win: none are added from the definitions, and
    // defaultFields_ stays unset so that DestroyDefaultFields spares them.
    if (!fields_.empty())
        return;
    for (const auto& def : fieldDefs_.Items()) {
        auto f = CreateFieldObject(def.DataType, def.Size);
        f->FieldName = def.Name;
        f->Required = def.Required;
        f->ReadOnly = def.ReadOnly;
        f->Precision = def.Precision;
        f->dataSet_ = this;
        fields_.push_back(std::move(f));
    }
    defaultFields_ = true;
}

// Ties data fields to their definitions and lays the other kinds out one after another in the
// calculated part of the record. Sizes 4 and 8 get offsets 0 and 5 and a total of 14, since each
// takes one byte more than its data. Unbinding leaves the total at 0, which makes GetCalcFields
// return at once.
void TDataSet::BindFields(bool binding)
{
    calcFieldsSize_ = 0;
    for (auto& f : fields_) {
        if (!binding) {
            f->fieldNo_ = 0;
            continue;
        }
        if (f->FieldKind == TFieldKind::fkData) {
            const TFieldDef* def = fieldDefs_.Find(f->FieldName);
            if (!def)
                DatabaseError("Field '" + f->FieldName + "' not found", Name);
            // String types may stand in for one another; for the rest the types must be equal.
            if (def->DataType != f->DataType() &&
                !(IsStringType(def->DataType) && IsStringType(f->DataType())))
                DatabaseError(rtl::Format("Type mismatch for field '%s', expecting: %s actual: %s",
                                          {f->FieldName, FieldTypeName(f->DataType()), FieldTypeName(def->DataType)}),
                              Name);
            f->fieldNo_ = def->FieldNo;
        } else {
            f->fieldNo_ = -1;
            f->offset_ = calcFieldsSize_;
            calcFieldsSize_ += f->DataSize() + 1;
        }
    }
}

void TDataSet::DestroyDefaultFields()
{
    if (defaultFields_) {
        fields_.clear();
        defaultFields_ = false;
    }
}

void TDataSet::InitFieldDefsFromFields()
{
    fieldDefs_.Clear();
    for (const auto& f : fields_) {
        // Calculated and lookup fields get no definition; BindFields looks one up for fkData
        // fields only.
        if (f->FieldKind != TFieldKind::fkData)
            continue;
        TFieldDef& d = fieldDefs_.Add(f->FieldName, f->DataType(), f->Size(), f->Required);
        d.ReadOnly = f->ReadOnly;
        d.Precision = f->Precision;
    }
    fieldDefs_.SetUpdated(true);
}

// ---- opening ----

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset", Name);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError("Cannot perform this operation on an open dataset", Name);
}

void TDataSet::AllocateBuffers()
{
    // active_ holds the record shown, spare_ receives fetches, and saved_ keeps the former record
    // during an insert so that it can be put back.
    active_ = AllocRecordBuffer();
    spare_ = AllocRecordBuffer();
    saved_ = AllocRecordBuffer();
    temp_ = AllocRecordBuffer();
}

void TDataSet::FreeBuffers()
{
    // The null test lets this run after an open that failed before or during allocation.
    for (TRecordBuffer* b : {&active_, &spare_, &saved_, &temp_})
        if (*b) {
            FreeRecordBuffer(*b);
            *b = nullptr;
        }
    calcBuffer_ = nullptr;
    recordCount_ = 0;
    bof_ = eof_ = true;
}

void TDataSet::Open() { SetActive(true); }

void TDataSet::Close() { SetActive(false); }

// Opening leaves the data set on its first record; closing tells the links first and frees the
// buffers last. Asking for the state it already has does nothing and fires no hooks.
void TDataSet::SetActive(bool value)
{
    UseGuard guard(*this);
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        try {
            state_ = TDataSetState::dsOpening;
            InternalOpen();
            AllocateBuffers();
            InternalFirst();
            // Read straight into spare_ rather than through FetchInto, so an empty result just
            // leaves eof_ set and the record count at 0.
            bool ok = GetRecord(spare_, TGetMode::gmNext, false) == TGetResult::grOK;
            if (ok)
                std::swap(active_, spare_);
            recordCount_ = ok ? 1 : 0;
            bof_ = true;
            eof_ = !ok;
            cursorPosChanged_ = false;
        } catch (...) {
            state_ = TDataSetState::dsInactive;
            // An error from closing is swallowed so that the throw below passes on the one that
            // made the open fail.
            try {
                if (IsCursorOpen())
                    InternalClose();
            } catch (...) {
            }
            FreeBuffers();
            throw;
        }
        state_ = TDataSetState::dsInactive;
        SetState(TDataSetState::dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        if (!destroying_)
            DoBeforeClose();
        // Links turn inactive before the cursor goes, so their ActiveChanged runs while the
        // buffers still exist.
        SetState(TDataSetState::dsInactive);
        try {
            InternalClose();
        } catch (...) {
            // The state is already inactive at this point, so the buffers must go even when
            // closing fails.
            FreeBuffers();
            throw;
        }
        FreeBuffers();
        modified_ = false;
        if (!destroying_)
            DoAfterClose();
    }
}

void TDataSet::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    state_ = value;
    // Each real change of state starts with a clean modified flag; Edit and the insert paths rely
    // on this.
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
}

// Changes how fields are read without telling anybody. Each call needs a matching RestoreState, on
// the exception path too, or the data set stays in the borrowed state.
TDataSetState TDataSet::SetTempState(TDataSetState state)
{
    TDataSetState old = state_;
    state_ = state;
    return old;
}

void TDataSet::RestoreState(TDataSetState state) { state_ = state; }

// ---- navigation ----

void TDataSet::ClearBuffers()
{
    recordCount_ = 0;
    // Both flags set together mean an empty data set; Locate tests for exactly that.
    bof_ = eof_ = true;
}

// Brings the cursor back to the record shown before a step or change that works relative to it.
// With no record there is nothing to go back to and the flag is left alone.
void TDataSet::UpdateCursorPos()
{
    if (cursorPosChanged_ && recordCount_ > 0) {
        InternalSetToRecord(active_);
        cursorPosChanged_ = false;
    }
}

bool TDataSet::FetchInto(TRecordBuffer& target, TGetMode mode)
{
    // Reading into spare_ keeps the target intact when the fetch fails, so running past the end
    // still shows the last record.
    if (GetRecord(spare_, mode, true) != TGetResult::grOK) {
        cursorPosChanged_ = true;
        return false;
    }
    std::swap(target, spare_);
    return true;
}

void TDataSet::ReadFirst(bool fromStart)
{
    ClearBuffers();
    if (fromStart)
        InternalFirst();
    else
        InternalLast();
    bool ok = FetchInto(active_, fromStart ? TGetMode::gmNext : TGetMode::gmPrior);
    recordCount_ = ok ? 1 : 0;
    // FetchInto sets this flag when it fails, but then the data set is empty and there is no
    // record to return to.
    cursorPosChanged_ = false;
    if (fromStart) {
        // With a single record First gives bof_ true and eof_ false; eof_ follows only from an
        // empty result or a failed step forward.
        bof_ = true;
        eof_ = !ok;
    } else {
        eof_ = true;
        bof_ = !ok;
    }
}

void TDataSet::First()
{
    UseGuard guard(*this);
    CheckBrowseMode();
    DoBeforeScroll();
    ReadFirst(true);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    UseGuard guard(*this);
    CheckBrowseMode();
    DoBeforeScroll();
    ReadFirst(false);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

// Returns the steps really taken, negative when going back. From record 3 of 5, MoveBy(4) reaches
// 4 and 5, fails on the third fetch, sets eof_ and returns 2 with record 5 still shown. The scroll
// hooks fire even if no step was possible.
int TDataSet::MoveBy(int distance)
{
    UseGuard guard(*this);
    CheckBrowseMode();
    int moved = 0;
    DoBeforeScroll();
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = eof_ = false;
        // Steps count from the record shown, so a cursor left elsewhere by an earlier failed step
        // has to return first.
        UpdateCursorPos();
        while (distance > 0) {
            if (!FetchInto(active_, TGetMode::gmNext)) {
                eof_ = true;
                break;
            }
            cursorPosChanged_ = false;
            ++moved;
            --distance;
        }
        while (distance < 0) {
            if (!FetchInto(active_, TGetMode::gmPrior)) {
                bof_ = true;
                break;
            }
            cursorPosChanged_ = false;
            --moved;
            ++distance;
        }
        if (recordCount_ == 0 && moved != 0)
            recordCount_ = 1;
        // A failed step leaves the cursor off the record shown.
        if (eof_ || bof_)
            cursorPosChanged_ = true;
        // Links get the distance through this address, which is valid only during the call.
        int d = moved;
        DataEvent(TDataEvent::deDataSetScroll, &d);
    }
    DoAfterScroll();
    return moved;
}

// Defaults without a count or a position: both queries give -1 and setting the number has no
// effect.
int TDataSet::RecordCount() { return -1; }
int TDataSet::RecNo() { return -1; }
void TDataSet::SetRecNo(int) {}

// Reads the record at the cursor again after the data has changed. The exact modes raise an error
// if it is gone; the normal mode tries the current, then the next, then the prior record. After
// deleting the last of three, the first two tries find nothing and the second record is shown.
void TDataSet::Resync(TResyncMode mode)
{
    if (mode == TResyncMode::Exact || mode == TResyncMode::ExactCenter) {
        cursorPosChanged_ = true;
        if (GetRecord(spare_, TGetMode::gmCurrent, true) != TGetResult::grOK)
            DatabaseError("Record not found", Name);
    } else if (GetRecord(spare_, TGetMode::gmCurrent, false) != TGetResult::grOK &&
               GetRecord(spare_, TGetMode::gmNext, false) != TGetResult::grOK &&
               GetRecord(spare_, TGetMode::gmPrior, false) != TGetResult::grOK) {
        // None of the three reads gave a record, so the data set now counts as empty.
        ClearBuffers();
        cursorPosChanged_ = false;
        DataEvent(TDataEvent::deDataSetChange);
        return;
    }
    std::swap(active_, spare_);
    recordCount_ = 1;
    bof_ = eof_ = false;
    cursorPosChanged_ = false;
    DataEvent(TDataEvent::deDataSetChange);
}

// ---- editing ----

bool TDataSet::CanModify() { return Active() && GetCanModify(); }

// Runs the operation until it succeeds or the handler gives up. The action starts as daFail, so a
// handler that leaves it alone lets the original error through; daAbort replaces it with EAbort,
// and any other action tries again. Errors of other types skip the handler.
void TDataSet::CheckOperation(void (TDataSet::*op)(), const TDataSetErrorEvent& handler)
{
    for (;;) {
        try {
            (this->*op)();
            return;
        } catch (EDatabaseError& e) {
            if (!handler)
                throw;
            TDataAction action = TDataAction::daFail;
            handler(*this, e, action);
            if (action == TDataAction::daFail)
                throw;
            if (action == TDataAction::daAbort)
                throw rtl::EAbort();
        }
    }
}

void TDataSet::Edit()
{
    UseGuard guard(*this);
    if (IsEditing(state_))
        return;
    // There is no record to change in an empty data set, so editing turns into an insert.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset", Name);
    DoBeforeEdit();
    UpdateCursorPos();
    // The state changes only after this succeeds; a refused edit leaves the data set browsing.
    CheckOperation(&TDataSet::DoInternalEdit, OnEditError);
    GetCalcFields(active_);
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend()
{
    // Everything that can refuse comes before the buffers are touched, so an exception here needs
    // no undoing.
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset", Name);
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    SetState(TDataSetState::dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // A failing new-record handler takes the insert back: the former record returns from
        // saved_, and the cursor is moved to it before the data set browses again.
        std::swap(active_, saved_);
        recordCount_ = hadRecordBeforeInsert_ ? 1 : 0;
        cursorPosChanged_ = true;
        UpdateCursorPos();
        SetState(TDataSetState::dsBrowse);
        Resync(TResyncMode::Normal);
        throw;
    }
    // Default values written by the new-record handler have set this flag. Clearing it makes
    // CheckBrowseMode cancel an insert the user never touched instead of posting it.
    modified_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert()
{
    UseGuard guard(*this);
    BeginInsertAppend();
    UpdateCursorPos();
    hadRecordBeforeInsert_ = recordCount_ > 0;
    std::vector<std::uint8_t> old;
    if (recordCount_ > 0) {
        // The bookmark is copied out before the swap, because active_ is a different buffer
        // afterwards. The new record carries it to mark the place where it was inserted.
        old.resize(static_cast<size_t>(BookmarkSize()));
        GetBookmarkData(active_, old.data());
    }
    std::swap(saved_, active_);
    InitRecord(active_);
    // recordCount_ still describes the data before the insert here, so it must not be set to 1 any
    // earlier.
    if (recordCount_ == 0)
        SetBookmarkFlag(active_, TBookmarkFlag::bfBOF);
    else
        SetBookmarkData(active_, old.data());
    recordCount_ = 1;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append()
{
    UseGuard guard(*this);
    BeginInsertAppend();
    UpdateCursorPos();
    hadRecordBeforeInsert_ = recordCount_ > 0;
    std::swap(saved_, active_);
    InitRecord(active_);
    SetBookmarkFlag(active_, TBookmarkFlag::bfEOF);
    recordCount_ = 1;
    bof_ = false;
    eof_ = true;
    // The cursor goes to the end before InternalInsert, which is what sets this apart from Insert.
    InternalLast();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // Insert into an empty data set and Append replace this flag with bfBOF and bfEOF.
    SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::UpdateRecord()
{
    if (!IsEditing(state_) && state_ != TDataSetState::dsSetKey)
        DatabaseError("Dataset not in edit or insert mode", Name);
    // Links answer with UpdateData and write what their controls hold into the fields.
    DataEvent(TDataEvent::deUpdateRecord);
}

// Control contents come in first, then the BeforePost hook runs, and only then are required fields
// checked, so the hook can still fill them. An error at any of these steps leaves the data set in
// edit or insert mode.
void TDataSet::Post()
{
    UseGuard guard(*this);
    CheckActive();
    if (!IsEditing(state_))
        return;
    UpdateRecord();
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforePost();
    // Read-only and blob fields are exempt from the check even when marked as required.
    for (const auto& f : fields_)
        if (f->Required && !f->ReadOnly && f->FieldKind == TFieldKind::fkData && !f->IsBlob() && f->IsNull())
            DatabaseError("Поле '" + f->DisplayName() + "' должно иметь значение", Name);
    CheckOperation(&TDataSet::DoInternalPost, OnPostError);
    SetState(TDataSetState::dsBrowse);
    // The posted row is read again from the cursor rather than kept as typed.
    Resync(TResyncMode::Normal);
    DoAfterPost();
}

void TDataSet::Cancel()
{
    UseGuard guard(*this);
    if (!IsEditing(state_) && state_ != TDataSetState::dsSetKey)
        return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeCancel();
    bool wasInsert = state_ == TDataSetState::dsInsert;
    // An insert is cancelled in the engine too: it may hold work for the new
    // row (blobs written ahead of the post) that must go with it.
    if (state_ == TDataSetState::dsEdit)
        UpdateCursorPos();
    // Key entry holds no change in the engine, so there is nothing to cancel there.
    if (state_ != TDataSetState::dsSetKey)
        InternalCancel();
    // The buffer of an abandoned insert is dropped and the record shown before it returns; if
    // there was none, the count goes back to 0.
    if (wasInsert) {
        std::swap(active_, saved_);
        recordCount_ = hadRecordBeforeInsert_ ? 1 : 0;
        cursorPosChanged_ = true;
        UpdateCursorPos();
    }
    SetState(TDataSetState::dsBrowse);
    Resync(TResyncMode::Normal);
    DoAfterCancel();
}

void TDataSet::Delete()
{
    UseGuard guard(*this);
    CheckActive();
    // A record not yet posted does not exist in the engine, so deleting it only means leaving the
    // insert.
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError("Cannot perform this operation on an empty dataset", Name);
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    CheckOperation(&TDataSet::DoInternalDelete, OnDeleteError);
    SetState(TDataSetState::dsBrowse);
    // Picks the neighbour to show in place of the deleted record.
    Resync(TResyncMode::Normal);
    DoAfterDelete();
    DoAfterScroll();
}

// Leaves edit and insert mode before a move: a changed record is posted, an unchanged one
// cancelled. If the post fails, its exception stops the caller, so the user stays on the record.
void TDataSet::CheckBrowseMode()
{
    UseGuard guard(*this);
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
        // Must come before modified_ is read: text still held by a control sets the flag only once
        // it is written to its field.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case TDataSetState::dsSetKey: Post(); break;
    default: break;
    }
}

void TDataSet::Refresh()
{
    UseGuard guard(*this);
    Fire(BeforeRefresh);
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        // Even a failed refresh may have moved the cursor, so the record is fetched again before
        // the error goes on.
        Resync(TResyncMode::Normal);
        throw;
    }
    Resync(TResyncMode::Normal);
    Fire(AfterRefresh);
}

// ---- bookmarks ----

TBookmark TDataSet::GetBookmark()
{
    UseGuard guard(*this);
    // An empty bookmark means there is no place to return to; GotoBookmark ignores it.
    if (!Active() || recordCount_ == 0 || state_ == TDataSetState::dsInsert ||
        GetBookmarkFlag(active_) != TBookmarkFlag::bfCurrent)
        return {};
    TBookmark b(static_cast<size_t>(BookmarkSize()));
    GetBookmarkData(active_, b.data());
    return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    UseGuard guard(*this);
    if (bookmark.empty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    // Raises an error when the record is gone, which is why Locate and Lookup ask BookmarkValid
    // first.
    Resync(TResyncMode::ExactCenter);
    DoAfterScroll();
}

// As long as this answers false, Locate and Lookup do not return to their starting record.
bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

// Empty bookmarks are equal to each other and sort before the rest. Others compare by bytes over
// the shorter length, so the order need not be that of the records.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    if (a.empty() && b.empty())
        return 0;
    if (a.empty())
        return -1;
    if (b.empty())
        return 1;
    return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
}

// ---- searches ----

namespace {

// Only variable-length text takes the locale's comparison and the search
// options; fixed-length and wide text, like every other type, compare as
// values.
bool FieldMatches(const TField& f, const Variant& value, TLocateOptions options)
{
    if (f.DataType() == TFieldType::ftString) {
        bool fieldNull = f.IsNull();
        // Null and the empty string count as the same key: an empty key finds null fields, never a
        // field with text.
        bool valueEmpty = value.IsNull() || value.IsEmpty() || rtl::VarToStr(value).empty();
        if (fieldNull || valueEmpty)
            return fieldNull && valueEmpty;
        std::string text = f.AsString();
        std::string key = rtl::VarToStr(value);
        // Cuts the field to the length of the key, so "Smi" finds "Smirnov" by comparing "Smi"
        // with "Smi".
        if (options.partialKey)
            text = rtl::text::Left(text, rtl::text::Length(key));
        return options.caseInsensitive ? rtl::text::CollateRuNoCase(text, key) == 0
                                       : rtl::text::CollateRu(text, key) == 0;
    }
    Variant v = f.AsVariant();
    try {
        return rtl::VarCompareValue(v, value) == rtl::TVariantRelationship::vrEqual;
    } catch (const rtl::EVariantError&) {
        // Values that cannot be compared count as no match, so one odd key does not end the search
        // with an error.
        return false;
    }
}

}  // namespace

// Every field must match its key. A single field takes keyValues as it is; with several, element i
// belongs to field i, so the array must follow the order of the names.
bool DataSetRecordMatches(const std::vector<TField*>& fields, const Variant& keyValues, TLocateOptions options)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        Variant key = fields.size() == 1 ? keyValues : rtl::VarArrayGet(keyValues, static_cast<int>(i));
        if (!FieldMatches(*fields[i], key, options))
            return false;
    }
    return true;
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options)
{
    UseGuard guard(*this);
    CheckBrowseMode();
    if (bof_ && eof_)
        return false;
    auto fields = GetFieldList(keyFields);
    // A matching current record is kept without any move, even if an earlier one would match too.
    if (DataSetRecordMatches(fields, keyValues, options))
        return true;
    bool found = false;
    DisableControls();
    try {
        TBookmark mark = GetBookmark();
        // The scan starts at the first record, not at the current one, and hides its steps from
        // the sources until controls are enabled again.
        First();
        while (!Eof()) {
            if (DataSetRecordMatches(fields, keyValues, options)) {
                found = true;
                break;
            }
            Next();
        }
        if (!found && !mark.empty() && BookmarkValid(mark))
            GotoBookmark(mark);
    } catch (...) {
        // The disable count has to be balanced on this path too, or the controls would stay silent
        // for good.
        EnableControls();
        throw;
    }
    EnableControls();
    return found;
}

Variant TDataSet::Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields)
{
    UseGuard guard(*this);
    // Stays Null when no record matches.
    Variant result = Variant::Null();
    DisableControls();
    try {
        TBookmark mark = GetBookmark();
        if (Locate(keyFields, keyValues, {})) {
            result = FieldValues(resultFields);
            // Going back is needed only after a hit; on a miss Locate has already seen to it. The
            // result is read before the move because it comes from the found record.
            if (!mark.empty() && BookmarkValid(mark))
                GotoBookmark(mark);
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return result;
}

// ---- filters ----

void TDataSet::SetFiltered(bool value) { filtered_ = value; }
// Only stores the text; no record is read again and no event is sent.
void TDataSet::SetFilterText(const std::string& value) { filterText_ = value; }
void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) { onFilterRecord_ = std::move(handler); }

bool TDataSet::FilterAccepts()
{
    // Without a handler every record passes, and a handler that leaves accept alone passes the
    // record as well.
    if (!onFilterRecord_)
        return true;
    bool accept = true;
    onFilterRecord_(*this, accept);
    return accept;
}

// ---- controls and notifications ----

void TDataSet::DisableControls()
{
    // Calls nest, and only the outermost one notes the state that EnableControls compares with.
    if (disableCount_++ == 0) {
        disableState_ = state_;
        enableEvent_ = TDataEvent::deDataSetChange;
    }
}

void TDataSet::EnableControls()
{
    // A surplus call is ignored, and inner calls only count down.
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    if (disableState_ != state_)
        DataEvent(TDataEvent::deUpdateState);
    // Sent only if the data set was open at both ends; one opened or closed meanwhile is covered
    // by the state event above.
    if (disableState_ != TDataSetState::dsInactive && state_ != TDataSetState::dsInactive)
        DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, const void* info)
{
    // This part runs even while controls are disabled, so the modified flag, calculated fields and
    // OnChange do not depend on what is displayed.
    if (event == TDataEvent::deFieldChange && info) {
        auto* field = static_cast<TField*>(const_cast<void*>(info));
        // Filling calculated or lookup fields does not count as a change of the record.
        if (field->FieldKind == TFieldKind::fkData || field->FieldKind == TFieldKind::fkInternalCalc)
            modified_ = true;
        if (state_ != TDataSetState::dsSetKey && AutoCalcFields && calcFieldsSize_ > 0 && active_)
            GetCalcFields(active_);
        if (field->OnChange)
            field->OnChange(*field);
    }
    if (disableCount_ == 0) {
        DataEventHook(event, info);
        for (TDataSource* s : std::vector<TDataSource*>(sources_))
            s->DataEvent(event, info);
    } else if ((event == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive) ||
               event == TDataEvent::deLayoutChange) {
        // A data set closed and reopened while disabled ends in the state it began with, so no
        // state event follows; the layout event tells the links that its fields may differ.
        enableEvent_ = TDataEvent::deLayoutChange;
    }
}

void TDataSet::RegisterSource(TDataSource* source) { sources_.push_back(source); }

void TDataSet::UnregisterSource(TDataSource* source)
{
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const { return LeadsTo(source, this); }

// ---- calculated fields ----

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (calcFieldsSize_ == 0)
        return;
    // The temporary state and calcBuffer_ point field access at the given buffer while values are
    // computed. Both are put back on each way out, and the former buffer is remembered because
    // calculations may nest.
    TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
    TRecordBuffer savedCalc = calcBuffer_;
    calcBuffer_ = buffer;
    try {
        ClearCalcFields(buffer);
        for (auto& f : fields_) {
            // Lookup fields are filled before DoOnCalcFields, so its handler can use them. Without
            // an open lookup data set or a match they stay cleared.
            if (f->FieldKind != TFieldKind::fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active())
                continue;
            Variant keys = FieldValues(f->KeyFields);
            Variant v = f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField);
            if (!v.IsNull() && !v.IsEmpty())
                f->SetAsVariant(v);
        }
        DoOnCalcFields();
    } catch (...) {
        calcBuffer_ = savedCalc;
        RestoreState(saved);
        throw;
    }
    calcBuffer_ = savedCalc;
    RestoreState(saved);
}

// Reads a field as it appears in another state, without events; the true state returns even if the
// read throws.
Variant TDataSet::GetStateFieldValue(TDataSetState state, const TField& field)
{
    TDataSetState saved = SetTempState(state);
    Variant v;
    try {
        v = field.AsVariant();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return v;
}

std::unique_ptr<rtl::TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode)
{
    DatabaseError("Blob streams are not supported for field '" + field.FieldName + "'", Name);
}

// To be called from inside a catch block: it reports the exception being handled, and the bare
// throw below would end the program if there were none.
void TDataSet::InternalHandleException()
{
    if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull()) {
        d->ReportException(std::current_exception());
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", DisplayName().c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unknown error\n", DisplayName().c_str());
    }
}

}  // namespace db
