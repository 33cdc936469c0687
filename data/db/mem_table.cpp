// Storage and the data-set operations of the in-memory table; sorting,
// filters and searches are in mem_table_sort.cpp, sums, copies and the text
// form in mem_table_copy.cpp.
#include "data/db/mem_table.h"
#include "data/db/mem_table_p.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using db::DatabaseError;
using db::TFieldType;
using db::TDataSetState;
using rtl::Variant;

namespace {

// A table of blob fields only has no data block; memcpy must not see a
// size of nothing with an address that may be null.
void CopyRowData(std::uint8_t* to, const std::uint8_t* from, std::int32_t size)
{
    if (size > 0)
        std::memcpy(to, from, static_cast<size_t>(size));
}

const char* const kNotEditing = "Таблица не находится в режиме редактирования или вставки";

// Slot bytes of a type in the data block; -1: the type has no slot.
int SlotSize(TFieldType type, int size)
{
    switch (type) {
    case TFieldType::ftBCD: return 34;
    // A slot of zero bytes differs from -1: such a field still gets its one flag byte in the row,
    // while -1 makes the callers reject the type or treat it as a blob.
    case TFieldType::ftADT: return 0;
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
    case TFieldType::ftLargeint:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes: return db::NativeDataSize(type, size);
    default: return -1;
    }
}

// A text slot that starts with its terminator counts as empty, and the readers report such a field
// as null even when its flag byte is 1. An empty text and a null therefore read alike. Wide text
// needs two zero bytes, because one character takes two.
bool SlotIsEmptyText(TFieldType type, const std::uint8_t* slot)
{
    if (db::IsStringType(type))
        return slot[0] == 0;
    if (type == TFieldType::ftWideString)
        return slot[0] == 0 && slot[1] == 0;
    return false;
}

// The function-local static is built on first use, so a factory can be installed even while other
// static objects are still being initialised.
FilterExpressionFactory& Factory()
{
    static FilterExpressionFactory f;
    return f;
}

}  // namespace

void SetFilterExpressionFactory(FilterExpressionFactory factory) { Factory() = std::move(factory); }
bool HasFilterExpressionFactory() { return static_cast<bool>(Factory()); }

// Turns a filter text into an expression bound to this table. The test comes first so that the
// user sees the filter text in the message instead of the error an empty std::function raises when
// called.
std::unique_ptr<TmtFilterExpression> TCustomMemTable::CompileFilter(const std::string& text)
{
    if (!Factory())
        DatabaseError("Выражения фильтра недоступны: \"" + text + "\"", Name);
    return Factory()(*this, text);
}

// The row bytes share the pool slot with this header, so the slot must have room for both. Zeroing
// them clears every flag byte, which makes all fields of a new record null.
TMemoryRecord::TMemoryRecord(TCustomMemTable& owner, std::uint32_t dataSize, size_t blobCount)
    : owner_(&owner), size_(dataSize), blobs_(blobCount)
{
    std::memset(Data(), 0, dataSize);
}

// The pool is looked up before the destructor runs, because owner_ is part of the record. The slot
// goes to whatever pool the table has at that moment, so pool_ may only be replaced when no live
// record is left in the old one.
void TMemoryRecordRelease::operator()(TMemoryRecord* record) const noexcept
{
    TCustomMemTable::RecordPool& pool = *record->owner_->pool_;
    record->~TMemoryRecord();
    pool.Give(record);
}

// ---- record pool ----

TCustomMemTable::RecordPool::RecordPool(size_t slotSize, size_t firstChunkSlots)
    : slotSize_(std::max((slotSize + alignof(TMemoryRecord) - 1) / alignof(TMemoryRecord) * alignof(TMemoryRecord),
                         sizeof(FreeSlot)))
{
    // slotSize_ is already rounded up to the record's alignment, so neighbouring slots stay
    // aligned: with alignment 8, 77 bytes become (77 + 7) / 8 * 8 = 80. It is also at least as
    // large as a FreeSlot, which Give writes into a freed slot. A request for zero slots still
    // makes one.
    AddChunk(std::max<size_t>(firstChunkSlots, 1));
}

// The new chunk replaces the range next_..end_, so the old range must be used up first or its
// remaining slots would be forgotten. The bytes are not initialised; the record's constructor
// clears its own part.
void TCustomMemTable::RecordPool::AddChunk(size_t slots)
{
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(slots * slotSize_));
    next_ = chunks_.back().get();
    end_ = next_ + slots * slotSize_;
}

void* TCustomMemTable::RecordPool::Take()
{
    void* slot;
    // Returned slots are used before untouched ones, the last returned first.
    if (free_) {
        slot = free_;
        free_ = free_->next;
    } else {
        if (next_ == end_) {
            // A new chunk has as many slots as are in use, which doubles the pool, but at least 8
            // and about 1 MiB at most. With 100-byte slots, 3 in use give 8, 500 give 500 and
            // 50000 give 10485. Raising the upper bound to 8 keeps it from falling below the lower
            // one for very large slots, which std::clamp does not allow.
            const size_t most = std::max<size_t>(1, (size_t{1} << 20) / slotSize_);
            AddChunk(std::clamp<size_t>(inUse_, 8, std::max<size_t>(most, 8)));
        }
        slot = next_;
        next_ += slotSize_;
    }
    ++inUse_;
    return slot;
}

// The link of the free list is written into the slot itself, so the record there must already be
// destroyed. Nothing is returned to the heap until the whole pool goes.
void TCustomMemTable::RecordPool::Give(void* slot) noexcept
{
    free_ = new (slot) FreeSlot{free_};
    --inUse_;
}

TCustomMemTable::TCustomMemTable() = default;

TCustomMemTable::~TCustomMemTable()
{
    BeginDestroy();
    // An exception leaving a destructor would end the program, so a failure while closing is
    // dropped here.
    try {
        Close();
    } catch (...) {
    }
    // From here on Lock and Unlock do nothing, so letting go of the master link takes no lock.
    multithreaded_ = false;
    masterLink_.reset();
}

// Unlock tests multithreaded_ again, so the flag must not change while the lock is held; otherwise
// the mutex would stay locked, or be unlocked without being held.
void TCustomMemTable::Lock()
{
    if (multithreaded_)
        lock_.lock();
}

void TCustomMemTable::Unlock()
{
    if (multithreaded_)
        lock_.unlock();
}

void TCustomMemTable::CheckForeignRowAccess() const
{
    // Without the lock, rows may be read by number only from the thread
    // that uses the table; another thread would race with its edits.
    if (!multithreaded_ && Active()) {
        TDataSet::UseGuard probe(*this);
        (void)probe;
    }
}

// ---- structure ----

db::TField& TCustomMemTable::AddField(const std::string& name, TFieldType type, int size, int precision,
                                      bool required, bool readOnly)
{
    // Row offsets are computed once, on opening. A field added to an open table would have no
    // place in its rows.
    CheckInactive();
    db::TField& f = CreateField(name, type, size);
    // A zero precision keeps the field's default, and for types other than ftBCD and ftFloat the
    // argument is ignored.
    if (precision != 0 && (type == TFieldType::ftBCD || type == TFieldType::ftFloat))
        f.Precision = precision;
    f.Required = required;
    f.ReadOnly = readOnly;
    return f;
}

// When the table has fields, they are the source of the structure and the definitions are rebuilt
// from them. Without fields the existing definitions stay, and CreateFields makes the fields from
// them on opening.
void TCustomMemTable::InternalInitFieldDefs()
{
    if (FieldCount() == 0)
        return;
    for (int i = 0; i < FieldCount(); ++i) {
        db::TField& f = Fields(i);
        if (f.FieldKind == db::TFieldKind::fkData && SlotSize(f.DataType(), f.Size()) < 0 && !f.IsBlob())
            DatabaseError(rtl::Format("Field '%s' is of an unknown type", {f.DisplayName()}), Name);
    }
    InitFieldDefsFromFields();
}

// Lays out a row as one flag byte plus a slot per field, and a buffer as row, calculated fields,
// bookmark and blob strings. With an integer (4 bytes) and a ftBCD (34 bytes), the fields start at
// 0 and 5 and recordSize_ is 40. With 3 bytes of calculated fields the bookmark starts at (40 + 3
// + 7) & ~7 = 48 and the strings at 56. Stored records hold only the first 40 bytes and keep their
// blobs apart.
void TCustomMemTable::ComputeLayout()
{
    offsets_.assign(static_cast<size_t>(FieldDefs().Count()), -1);
    blobDefs_.clear();
    int off = 0;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const db::TFieldDef& d = FieldDefs()[i];
        if (db::IsBlobType(d.DataType)) {
            blobDefs_.push_back(i);
            continue;
        }
        int slot = SlotSize(d.DataType, d.Size);
        if (slot < 0)
            DatabaseError(rtl::Format("Field '%s' is of an unknown type", {d.Name}), Name);
        offsets_[static_cast<size_t>(i)] = off;
        off += 1 + slot;
    }
    recordSize_ = off;
    calcOffset_ = recordSize_;
    // Rounding up to a multiple of 8 also aligns the std::string objects that follow the 8
    // bookmark bytes. Of these, four hold the row id and the fifth the bookmark flag.
    bookmarkOffset_ = (calcOffset_ + CalcFieldsSize() + 7) & ~7;
    blobOffset_ = bookmarkOffset_ + 8;
    bufferSize_ = blobOffset_ + static_cast<int>(blobDefs_.size() * sizeof(std::string));
    // The table is closed here: no record is left in the old pool.
    pool_ = std::make_unique<RecordPool>(sizeof(TMemoryRecord) + static_cast<size_t>(recordSize_));
}

// FieldNo counts from 1, offsets_ from 0. The result is -1 for a blob field and for a field
// without a definition, such as a calculated one, and callers must test for it before adding it to
// a pointer.
int TCustomMemTable::FieldOffset(const db::TField& field) const
{
    int n = field.FieldNo();
    if (n <= 0 || n > static_cast<int>(offsets_.size()))
        return -1;
    return offsets_[static_cast<size_t>(n - 1)];
}

// Gives the place of a blob field among the blob fields only. If definitions 1 and 3 are blobs,
// the field with FieldNo 4 has index 1. The same index serves a record's blobs_ and the strings of
// a buffer.
int TCustomMemTable::BlobIndex(const db::TField& field) const
{
    for (size_t i = 0; i < blobDefs_.size(); ++i)
        if (blobDefs_[i] == field.FieldNo() - 1)
            return static_cast<int>(i);
    return -1;
}

std::string* TCustomMemTable::BufferBlobs(db::TRecordBuffer buffer) const
{
    return reinterpret_cast<std::string*>(buffer + blobOffset_);
}

// ---- buffers ----

db::TRecordBuffer TCustomMemTable::AllocRecordBuffer()
{
    // The buffer is raw memory, so its strings are constructed in place and FreeRecordBuffer has
    // to destroy them by hand, with the same alignment given to delete. Both count by blobDefs_,
    // which must not change while a buffer exists.
    auto* b = static_cast<std::uint8_t*>(::operator new(static_cast<size_t>(bufferSize_), std::align_val_t{16}));
    std::memset(b, 0, static_cast<size_t>(blobOffset_));
    std::string* blobs = BufferBlobs(b);
    for (size_t i = 0; i < blobDefs_.size(); ++i)
        new (&blobs[i]) std::string();
    return b;
}

void TCustomMemTable::FreeRecordBuffer(db::TRecordBuffer& buffer)
{
    std::string* blobs = BufferBlobs(buffer);
    for (size_t i = 0; i < blobDefs_.size(); ++i)
        blobs[i].~basic_string();
    ::operator delete(buffer, std::align_val_t{16});
    buffer = nullptr;
}

// Brings a stored row into a buffer with its row id as bookmark. The id, unlike the position,
// stays the same when rows are sorted or others are deleted. The calculated fields are not
// touched; GetRecord has them computed afterwards.
void TCustomMemTable::CopyRecordToBuffer(const TMemoryRecord& rec, db::TRecordBuffer buffer)
{
    CopyRowData(buffer, rec.Data(), recordSize_);
    std::memcpy(buffer + bookmarkOffset_, &rec.rowId_, 4);
    buffer[bookmarkOffset_ + 4] = static_cast<std::uint8_t>(db::TBookmarkFlag::bfCurrent);
    std::string* blobs = BufferBlobs(buffer);
    for (size_t i = 0; i < blobDefs_.size(); ++i)
        blobs[i] = rec.blobs_[i];
}

void TCustomMemTable::GetBookmarkData(db::TRecordBuffer buffer, std::uint8_t* data)
{
    std::memcpy(data, buffer + bookmarkOffset_, 4);
}

void TCustomMemTable::SetBookmarkData(db::TRecordBuffer buffer, const std::uint8_t* data)
{
    std::memcpy(buffer + bookmarkOffset_, data, 4);
}

db::TBookmarkFlag TCustomMemTable::GetBookmarkFlag(db::TRecordBuffer buffer)
{
    return static_cast<db::TBookmarkFlag>(buffer[bookmarkOffset_ + 4]);
}

void TCustomMemTable::SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag flag)
{
    buffer[bookmarkOffset_ + 4] = static_cast<std::uint8_t>(flag);
}

void TCustomMemTable::ClearCalcFields(db::TRecordBuffer buffer)
{
    std::memset(buffer + calcOffset_, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TCustomMemTable::InternalInitRecord(db::TRecordBuffer buffer)
{
    // Clearing stops at blobOffset_, because live std::string objects lie behind it and must be
    // emptied through their own methods.
    std::memset(buffer, 0, static_cast<size_t>(blobOffset_));
    std::string* blobs = BufferBlobs(buffer);
    for (size_t i = 0; i < blobDefs_.size(); ++i)
        blobs[i].clear();
    SetAutoIncFields(buffer);
}

// A record being inserted has no row id until InternalAddRecord gives it one. kNoRowId makes
// InternalSetToRecord leave the cursor where it is for such a buffer.
void TCustomMemTable::InitRecord(db::TRecordBuffer buffer)
{
    TDataSet::InitRecord(buffer);
    std::int32_t none = kNoRowId;
    std::memcpy(buffer + bookmarkOffset_, &none, 4);
    SetBookmarkFlag(buffer, db::TBookmarkFlag::bfInserted);
}

// All autoincrement fields of a record get the same number, and the counter moves once per record:
// two such fields both get 7, and the next record gets 8 in both. The number is taken when the
// record is initialised, not when it is posted.
void TCustomMemTable::SetAutoIncFields(db::TRecordBuffer buffer)
{
    bool any = false;
    for (int i = 0; i < FieldCount(); ++i) {
        db::TField& f = Fields(i);
        if (f.FieldKind != db::TFieldKind::fkData || f.DataType() != TFieldType::ftAutoInc)
            continue;
        int off = FieldOffset(f);
        if (off < 0)
            continue;
        buffer[off] = 1;
        std::memcpy(buffer + off + 1, &autoInc_, 4);
        any = true;
    }
    if (any)
        ++autoInc_;
}

// ---- opening and closing ----

void TCustomMemTable::InternalOpen()
{
    // The order matters: the fields are made from the definitions, and the layout needs the
    // definitions and the size of the calculated fields. Only after ComputeLayout can a record be
    // created.
    InternalInitFieldDefs();
    CreateFields();
    BindFields(true);
    ComputeLayout();
    rows_.reserve(static_cast<size_t>(std::max(Capacity, 0)));
    cursorOpen_ = true;
    try {
        if (storedRecords_) {
            // The stored bytes are moved out before they are read, so they fill the table for one
            // opening only. The next one calls InternalFillRecords unless ReadRecords has supplied
            // new bytes.
            auto copy = std::move(storedRecords_);
            copy->SetPosition(0);
            BinaryLoadRecords(*copy);
        } else {
            InternalFillRecords();
        }
        SetupMasterFilter();
        SetupFilter();
        index_ = -1;
        // The index list is built after the rows are in, so they are sorted in one go instead of
        // being placed one by one.
        if (!indexFieldNames_.empty()) {
            caseInsensitiveKeys_ = true;
            CreateIndexList();
            if (rows_.size() > 1)
                Resort();
        }
    } catch (...) {
        // Undoes the half-finished opening, including rows already loaded and bound fields, before
        // the error goes on to the caller.
        InternalClose();
        throw;
    }
}

// The rows must go before the pool is replaced, since each record hands its slot back to the
// table's current pool. The new pool keeps the slot size, so the layout remains valid for an open
// table. Row ids and the autoincrement counter start over.
void TCustomMemTable::ClearRecords()
{
    LockGuard g(*this);
    rows_.clear();
    rows_.shrink_to_fit();
    if (pool_)
        pool_ = std::make_unique<RecordPool>(pool_->SlotSize());
    rows_.reserve(static_cast<size_t>(std::max(Capacity, 0)));
    index_ = -1;
    lastId_ = kNoRowId;
    autoInc_ = 1;
}

void TCustomMemTable::InternalClose()
{
    ClearRecords();
    BindFields(false);
    DestroyDefaultFields();
    indexList_.clear();
    filterExpr_.reset();
    masterExpr_.reset();
    cursorOpen_ = false;
    // DestroyDefaultFields has already run, so fields still present belong to the table
    // permanently, and the next opening rebuilds the definitions from them. Without such fields
    // the definitions are the only record of the structure and are kept.
    if (FieldCount() > 0)
        FieldDefs().Clear();
}

void TCustomMemTable::EmptyTable()
{
    if (!Active())
        return;
    // A pending edit is dropped first, as the row it belongs to is about to disappear.
    Cancel();
    ClearRecords();
    ClearBuffers();
    DataEvent(db::TDataEvent::deDataSetChange);
}

void TCustomMemTable::OpenEmpty()
{
    if (Active())
        EmptyTable();
    else
        Open();
}

// ---- rows ----

TMemoryRecordPtr TCustomMemTable::NewRecord()
{
    if (!pool_)
        pool_ = std::make_unique<RecordPool>(sizeof(TMemoryRecord) + static_cast<size_t>(recordSize_));
    void* slot = pool_->Take();
    // Building the record can fail when room for its blob strings cannot be had. The slot then
    // goes back directly: no record exists in it, so no destructor may run.
    try {
        return TMemoryRecordPtr(new (slot) TMemoryRecord(*this, static_cast<std::uint32_t>(recordSize_), blobDefs_.size()));
    } catch (...) {
        pool_->Give(slot);
        throw;
    }
}

// Moves all records into a new pool in the order of rows_, so that walking the rows reads memory
// from front to back. Row numbers and the order of rows_ do not change, but every record gets a
// new address, so pointers to records held elsewhere become invalid.
void TCustomMemTable::CompactRows()
{
    if (rows_.size() < 2)
        return;
    // All the room first: after it nothing below can fail half-way.
    auto fresh = std::make_unique<RecordPool>(pool_->SlotSize(), rows_.size());
    const size_t n = rows_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n)
            __builtin_prefetch(rows_[i + 8].get());
        // release() takes the record away from its deleter. The old record is destroyed by hand
        // and its slot is not given back, as the whole old pool is dropped below. Because rows_[i]
        // is empty by then, reset() deletes nothing.
        TMemoryRecord* old = rows_[i].release();
        auto* moved = new (fresh->Take()) TMemoryRecord(std::move(*old));
        CopyRowData(moved->Data(), old->Data(), recordSize_);
        old->~TMemoryRecord();
        // A fill row being written is known by its address, so that pointer has to follow the
        // move.
        if (attached_ == old)
            attached_ = moved;
        rows_[i].reset(moved);
    }
    // Every slot of the old pool is free or moved out now.
    pool_ = std::move(fresh);
}

// Appends an empty row with the next id and pays no attention to the sort order; callers that need
// it sort afterwards. The pointer stays valid when rows_ grows, because the record itself lies in
// the pool.
TMemoryRecord* TCustomMemTable::AddRecord()
{
    TMemoryRecordPtr rec = NewRecord();
    rec->rowId_ = ++lastId_;
    rows_.push_back(std::move(rec));
    return rows_.back().get();
}

// Row ids are not in row order once the table is sorted, so every row may have to be looked at.
// For an unknown id the result is null and *index is set to -1.
TMemoryRecord* TCustomMemTable::FindRecordByRowID(std::int32_t id, int* index)
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->rowId_ == id) {
            if (index)
                *index = static_cast<int>(i);
            return rows_[i].get();
        }
    if (index)
        *index = -1;
    return nullptr;
}

bool TCustomMemTable::InternalLocateRowByID(std::int32_t id)
{
    int i;
    if (!FindRecordByRowID(id, &i))
        return false;
    // The cursor is moved first because the filter is evaluated for the row at index_. If the row
    // is filtered out, the old position comes back and the call has no effect.
    int previous = index_;
    index_ = i;
    if (RowsFiltered() && !RecordFilter()) {
        index_ = previous;
        return false;
    }
    return true;
}

void TCustomMemTable::InternalGotoBookmark(const std::uint8_t* bookmark)
{
    std::int32_t id;
    std::memcpy(&id, bookmark, 4);
    // The result is not used: for a bookmark whose row is gone or filtered out, the cursor simply
    // stays where it was.
    InternalLocateRowByID(id);
}

void TCustomMemTable::InternalSetToRecord(db::TRecordBuffer buffer)
{
    std::int32_t id;
    std::memcpy(&id, buffer + bookmarkOffset_, 4);
    if (id != kNoRowId)
        InternalLocateRowByID(id);
}

// Tests the form of the bookmark and whether its id lies in the range handed out so far; the rows
// are not searched.
bool TCustomMemTable::BookmarkValid(const db::TBookmark& bookmark)
{
    if (!cursorOpen_ || bookmark.size() != 4)
        return false;
    std::int32_t id;
    std::memcpy(&id, bookmark.data(), 4);
    return id != kNoRowId && id <= lastId_;
}

// Compares row ids, so the result reflects the order in which rows were added and not their places
// in a sorted table. An empty bookmark comes before any other.
int TCustomMemTable::CompareBookmarks(const db::TBookmark& a, const db::TBookmark& b)
{
    if (a.empty() && b.empty())
        return 0;
    if (a.empty())
        return -1;
    if (b.empty())
        return 1;
    std::int32_t x, y;
    std::memcpy(&x, a.data(), 4);
    std::memcpy(&y, b.data(), 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// A walk forward asks the memory for the record eight rows on: a record
// is one slot (header and data together), so no step waits for a load to
// learn where to prefetch. After a sort the slots lie in walk order anyway
// and this only helps a walk over rows inserted or edited since.
void TCustomMemTable::PrefetchAhead(int index) const
{
    const size_t far = static_cast<size_t>(index) + 8;
    if (far < rows_.size()) {
        const char* slot = reinterpret_cast<const char*>(rows_[far].get());
        __builtin_prefetch(slot);
        // Touches the last byte of the slot, which may lie in another cache line than its start.
        // With no row bytes at all this is still inside the header.
        __builtin_prefetch(slot + sizeof(TMemoryRecord) + recordSize_ - 1);
    }
}

// Moves index_ to the next row that passes the filter and copies it to the buffer. index_ is -1
// before the first row; running off the end leaves it on the last row, running off the beginning
// sets it to -1. In an empty table gmNext therefore gives grEOF at once, since -1 >= 0 - 1.
db::TGetResult TCustomMemTable::GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck)
{
    LockGuard g(*this);
    const int n = static_cast<int>(rows_.size());
    db::TGetResult result = db::TGetResult::grOK;
    const bool filtered = RowsFiltered();
    switch (mode) {
    case db::TGetMode::gmCurrent:
        if (index_ < 0 || index_ >= n || (filtered && !RecordFilter()))
            result = db::TGetResult::grError;
        break;
    case db::TGetMode::gmNext:
        if (index_ >= n - 1) {
            result = db::TGetResult::grEOF;
        } else {
            bool accepted = false;
            while (index_ < n - 1) {
                ++index_;
                PrefetchAhead(index_);
                if (!filtered || RecordFilter()) {
                    accepted = true;
                    break;
                }
            }
            if (!accepted) {
                index_ = n - 1;
                result = db::TGetResult::grEOF;
            }
        }
        break;
    case db::TGetMode::gmPrior:
        if (index_ <= 0) {
            index_ = -1;
            result = db::TGetResult::grBOF;
        } else {
            bool accepted = false;
            while (index_ > 0) {
                --index_;
                if (!filtered || RecordFilter()) {
                    accepted = true;
                    break;
                }
            }
            if (!accepted) {
                index_ = -1;
                result = db::TGetResult::grBOF;
            }
        }
        break;
    }
    if (result == db::TGetResult::grOK) {
        CopyRecordToBuffer(*rows_[static_cast<size_t>(index_)], buffer);
        // Calculated fields are computed from the record's other fields, so the copy has to come
        // first.
        GetCalcFields(buffer);
    } else if (result == db::TGetResult::grError && doCheck) {
        DatabaseError("No data found", Name);
    }
    return result;
}

// Copies only the field slots of the stored row, without bookmark, calculated fields or blobs.
// Changes not yet posted are not included, and a row still being inserted gives false because its
// flag is not bfCurrent.
bool TCustomMemTable::GetCurrentRecord(db::TRecordBuffer buffer)
{
    if (rows_.empty() || !ActiveBuffer() || GetBookmarkFlag(ActiveBuffer()) != db::TBookmarkFlag::bfCurrent)
        return false;
    UpdateCursorPos();
    if (index_ < 0 || index_ >= static_cast<int>(rows_.size()))
        return false;
    CopyRowData(buffer, rows_[static_cast<size_t>(index_)]->Data(), recordSize_);
    return true;
}

// With a filter the number of visible rows is not known without testing each of them, so the
// answer is -1.
int TCustomMemTable::RecordCount()
{
    return RowsFiltered() ? -1 : static_cast<int>(rows_.size());
}

int TCustomMemTable::RecNo()
{
    // During a fill the thread that appended the row gets that row's number, without moving the
    // cursor.
    if (attachedNo_ != 0 && RowAttachedHere())
        return attachedNo_;
    UpdateCursorPos();
    // Before the first row of a filled table the number is 1, while an empty table gives 0.
    if (index_ == -1 && !rows_.empty())
        return 1;
    return index_ + 1;
}

// The number counts all rows, including those the filter hides. A number out of range is ignored.
void TCustomMemTable::SetRecNo(int value)
{
    if (value < 1 || value > static_cast<int>(rows_.size()))
        return;
    // A pending edit is posted first; moving under it would drop it.
    CheckBrowseMode();
    index_ = value - 1;
    Resync(db::TResyncMode::Normal);
}

// ---- editing ----

void TCustomMemTable::DoBeforeInsert()
{
    // Throwing before the inherited method runs ends the operation early. Editing and deleting are
    // refused in the same way below.
    if (!AllowInsert)
        throw rtl::EAbort();
    TDataSet::DoBeforeInsert();
}

void TCustomMemTable::DoBeforeEdit()
{
    if (!AllowEdit)
        throw rtl::EAbort();
    TDataSet::DoBeforeEdit();
}

void TCustomMemTable::DoBeforeDelete()
{
    if (!AllowDelete)
        throw rtl::EAbort();
    TDataSet::DoBeforeDelete();
}

// Copies the buffer into a new stored row and puts the cursor on it. In a sorted table the keys
// decide the place and append has no effect; otherwise the row goes to the end or before the
// cursor row. The clamp turns a cursor of -1 into place 0.
void TCustomMemTable::InternalAddRecord(db::TRecordBuffer buffer, bool append)
{
    LockGuard g(*this);
    TMemoryRecordPtr rec = NewRecord();
    CopyRowData(rec->Data(), buffer, recordSize_);
    std::string* blobs = BufferBlobs(buffer);
    for (size_t i = 0; i < blobDefs_.size(); ++i)
        rec->blobs_[i] = blobs[i];
    rec->rowId_ = ++lastId_;
    const int n = static_cast<int>(rows_.size());
    int pos;
    if (IsSorted())
        pos = FindInsertPos(*rec);
    else if (append)
        pos = n;
    else
        pos = std::clamp(index_, 0, n);
    rows_.insert(rows_.begin() + pos, std::move(rec));
    index_ = pos;
    CursorPosChanged();
}

void TCustomMemTable::InternalPost()
{
    if (State() == TDataSetState::dsInsert) {
        InternalAddRecord(ActiveBuffer(), false);
        return;
    }
    LockGuard g(*this);
    std::int32_t id;
    std::memcpy(&id, ActiveBuffer() + bookmarkOffset_, 4);
    // The cursor normally still stands on the edited row; the search by id is needed only when it
    // has moved since the edit began.
    int i = index_;
    if (i < 0 || i >= static_cast<int>(rows_.size()) || rows_[static_cast<size_t>(i)]->rowId_ != id)
        FindRecordByRowID(id, &i);
    if (i < 0)
        DatabaseError("Record not found", Name);
    TMemoryRecord& rec = *rows_[static_cast<size_t>(i)];
    CopyRowData(rec.Data(), ActiveBuffer(), recordSize_);
    std::string* blobs = BufferBlobs(ActiveBuffer());
    for (size_t b = 0; b < blobDefs_.size(); ++b)
        rec.blobs_[b] = blobs[b];
    index_ = i;
    if (IsSorted()) {
        const int n = static_cast<int>(rows_.size());
        // The other rows are already in order, so comparing with the two neighbours is enough.
        // With keys 10, 20, 30, changing 20 to 25 leaves the row in place, while 35 makes it move
        // to the end.
        bool outOfOrder = (i > 0 && CompareRecords(*rows_[static_cast<size_t>(i - 1)], rec) > 0) ||
                          (i < n - 1 && CompareRecords(rec, *rows_[static_cast<size_t>(i + 1)]) > 0);
        if (outOfOrder) {
            // The row is taken out before the search, because FindInsertPos needs a list that is
            // in order. The place found thus fits the shortened list and can be used unchanged.
            auto moved = std::move(rows_[static_cast<size_t>(i)]);
            rows_.erase(rows_.begin() + i);
            int pos = FindInsertPos(*moved);
            rows_.insert(rows_.begin() + pos, std::move(moved));
            index_ = pos;
        }
    }
}

// After the removal index_ stands on the following row, or on the new last row if the last one was
// deleted. With a filter it then goes back to the nearest accepted row, or to -1. Once no row is
// left, row ids start over.
void TCustomMemTable::InternalDelete()
{
    LockGuard g(*this);
    if (index_ < 0 || index_ >= static_cast<int>(rows_.size()))
        return;
    rows_.erase(rows_.begin() + index_);
    if (index_ >= static_cast<int>(rows_.size()))
        --index_;
    if (RowsFiltered())
        while (index_ >= 0 && !RecordFilter())
            --index_;
    if (rows_.empty())
        lastId_ = kNoRowId;
}

// ---- field values ----

bool TCustomMemTable::RowAttachedHere() const
{
    // The fill row is visible only to the thread that appended it; other threads keep reading
    // through the usual buffers.
    return attached_ && attachedThread_ == std::this_thread::get_id();
}

// Decides which memory field access means at the moment: the fill row first, then a buffer chosen
// by the data set's state. isBuffer tells that calculated fields lie behind the data, which stored
// rows do not have. When data stays null, reading gives null and writing raises an error.
TCustomMemTable::ActiveRec TCustomMemTable::GetActiveRec()
{
    ActiveRec r;
    if (RowAttachedHere()) {
        r.data = attached_->Data();
        r.blobs = attached_->blobs_.data();
        return r;
    }
    db::TRecordBuffer b = nullptr;
    switch (State()) {
    case TDataSetState::dsBrowse:
        b = IsEmpty() ? nullptr : ActiveBuffer();
        break;
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue:
        b = ActiveBuffer();
        break;
    case TDataSetState::dsSetKey:
    case TDataSetState::dsFilter:
        b = TempBuffer();
        break;
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc:
        b = CalcBuffer();
        break;
    case TDataSetState::dsOldValue:
        // Edits change only the buffer until they are posted, so the stored row still holds the
        // old values.
        if (index_ >= 0 && index_ < static_cast<int>(rows_.size())) {
            r.data = rows_[static_cast<size_t>(index_)]->Data();
            r.blobs = rows_[static_cast<size_t>(index_)]->blobs_.data();
        }
        return r;
    default:
        break;
    }
    if (b) {
        r.data = b;
        r.blobs = BufferBlobs(b);
        r.isBuffer = true;
    }
    return r;
}

// Returns whether the field has a value, and copies it only if a buffer is given; a null buffer
// just asks the question. Fields with FieldNo <= 0 are read from the calculated area, all others
// from the row.
bool TCustomMemTable::GetFieldData(const db::TField& field, void* buffer)
{
    ActiveRec rec = GetActiveRec();
    if (!rec.data)
        return false;
    if (field.FieldNo() <= 0) {
        TDataSetState s = State();
        if (!rec.isBuffer || !(s == TDataSetState::dsBrowse || s == TDataSetState::dsEdit ||
                               s == TDataSetState::dsInsert || s == TDataSetState::dsCalcFields))
            return false;
        const std::uint8_t* p = rec.data + calcOffset_ + field.Offset();
        if (!p[0])
            return false;
        if (buffer)
            std::memcpy(buffer, p + 1, static_cast<size_t>(field.DataSize()));
        return true;
    }
    int off = FieldOffset(field);
    if (off < 0)
        return false;
    const std::uint8_t* p = rec.data + off;
    if (!p[0] || SlotIsEmptyText(field.DataType(), p + 1))
        return false;
    if (buffer)
        std::memcpy(buffer, p + 1, static_cast<size_t>(field.DataSize()));
    return true;
}

void TCustomMemTable::SetFieldData(db::TField& field, const void* buffer)
{
    const bool attached = RowAttachedHere();
    const TDataSetState s = State();
    // A fill row may be written in any state; otherwise the state has to be one that owns a
    // writable buffer.
    if (!attached && !(s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey ||
                       s == TDataSetState::dsCalcFields || s == TDataSetState::dsFilter ||
                       s == TDataSetState::dsNewValue || s == TDataSetState::dsInternalCalc))
        DatabaseError(kNotEditing, Name);
    ActiveRec rec = GetActiveRec();
    if (!rec.data)
        DatabaseError(kNotEditing, Name);
    const int size = field.DataSize();
    if (field.FieldNo() <= 0) {
        if (!rec.isBuffer)
            return;
        std::uint8_t* p = rec.data + calcOffset_ + field.Offset();
        p[0] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(p + 1, buffer, static_cast<size_t>(size));
        else
            std::memset(p + 1, 0, static_cast<size_t>(size));
    } else {
        // While fields are being calculated or a filter is evaluated, only fields of the
        // calculated area may be written.
        if (!attached && (s == TDataSetState::dsCalcFields || s == TDataSetState::dsFilter))
            DatabaseError(kNotEditing, Name);
        // Read-only protects a field against editing, but it must still be possible to load it
        // during a fill and to set it as a search key.
        if (field.ReadOnly && s != TDataSetState::dsSetKey && s != TDataSetState::dsFilter && !fill_)
            DatabaseError(rtl::Format("Поле '%s' не может быть изменено", {field.DisplayName()}), Name);
        int off = FieldOffset(field);
        if (off < 0)
            return;
        std::uint8_t* p = rec.data + off;
        if (field.FieldKind != db::TFieldKind::fkInternalCalc) {
            p[0] = buffer ? 1 : 0;
            if (buffer)
                std::memcpy(p + 1, buffer, static_cast<size_t>(size));
            else
                std::memset(p + 1, 0, static_cast<size_t>(size));
        }
    }
    // Listeners hear only of changes made by editing. A fill would otherwise raise an event for
    // every value of every row.
    if (!(fill_ || attached || s == TDataSetState::dsCalcFields || s == TDataSetState::dsFilter ||
          s == TDataSetState::dsNewValue))
        DataEvent(db::TDataEvent::deFieldChange, &field);
}

Variant TCustomMemTable::GetStateFieldValue(TDataSetState state, const db::TField& field)
{
    if (state == TDataSetState::dsOldValue) {
        if (State() != TDataSetState::dsEdit)
            return Variant();
        if (field.IsBlob())
            throw rtl::Exception("can not get old value of blob field");
        // GetActiveRec takes the old value from the row at index_, so the cursor must be on the
        // edited row first.
        UpdateCursorPos();
    }
    return TDataSet::GetStateFieldValue(state, field);
}

int TCustomMemTable::FieldOffsetByName(const std::string& name, db::TField** field)
{
    db::TField& f = FieldByName(name);
    if (field)
        *field = &f;
    return FieldOffset(f);
}

// Reads a stored row by its number, counted from 1 over all rows whether filtered or not. The
// cursor does not move, and a pending edit of that row is not seen. Empty blobs and empty texts
// come back as null.
Variant TCustomMemTable::GetRowField(int row, const std::string& fieldName)
{
    CheckForeignRowAccess();
    LockGuard g(*this);
    db::TField& f = FieldByName(fieldName);
    if (f.FieldKind == db::TFieldKind::fkCalculated || f.FieldKind == db::TFieldKind::fkLookup)
        throw rtl::Exception("Невозможно получить значение калькулируемого или lookup-поля");
    if (row < 1 || row > static_cast<int>(rows_.size()))
        throw rtl::ERangeError(rtl::Format("Row %d out of range", {row}));
    TMemoryRecord& rec = *rows_[static_cast<size_t>(row - 1)];
    if (f.IsBlob()) {
        int b = BlobIndex(f);
        return b < 0 || rec.blobs_[static_cast<size_t>(b)].empty() ? Variant::Null()
                                                                    : Variant(rec.blobs_[static_cast<size_t>(b)]);
    }
    int off = FieldOffset(f);
    if (off < 0)
        return Variant::Null();
    const std::uint8_t* p = rec.Data() + off;
    if (!p[0] || SlotIsEmptyText(f.DataType(), p + 1))
        return Variant::Null();
    return db::TField::NativeToVariant(f.DataType(), f.Size(), p + 1);
}

// Writes straight into the stored row: the table need not be in edit mode, no change event is
// raised and the row keeps its place in the sort order.
void TCustomMemTable::SetRowField(int row, const std::string& fieldName, const Variant& value)
{
    CheckForeignRowAccess();
    LockGuard g(*this);
    db::TField& f = FieldByName(fieldName);
    if (f.FieldKind == db::TFieldKind::fkCalculated || f.FieldKind == db::TFieldKind::fkLookup)
        throw rtl::Exception("Невозможно установить значение калькулируемого или lookup-поля");
    if (row < 1 || row > static_cast<int>(rows_.size()))
        throw rtl::ERangeError(rtl::Format("Row %d out of range", {row}));
    TMemoryRecord& rec = *rows_[static_cast<size_t>(row - 1)];
    if (f.IsBlob()) {
        int b = BlobIndex(f);
        if (b >= 0)
            rec.blobs_[static_cast<size_t>(b)] = value.IsNull() || value.IsEmpty() ? std::string() : rtl::VarToStr(value);
        return;
    }
    int off = FieldOffset(f);
    if (off < 0)
        return;
    std::uint8_t* p = rec.Data() + off;
    if (value.IsNull() || value.IsEmpty()) {
        std::memset(p, 0, static_cast<size_t>(1 + f.DataSize()));
        return;
    }
    // The value is converted into a temporary first, so a value that does not fit the type leaves
    // the old one in place.
    std::vector<std::uint8_t> tmp(static_cast<size_t>(f.DataSize()));
    db::TField::VariantToNative(f.DataType(), f.Size(), value, tmp.data(), f.DisplayName());
    p[0] = 1;
    std::memcpy(p + 1, tmp.data(), tmp.size());
}

// ---- fill batches ----

void TCustomMemTable::BeginFill()
{
    // Until EndFill, read-only fields accept values, change events are held back and sorting is
    // suspended, so each call must be paired with EndFill.
    fill_ = true;
    SuspendSorting(true);
}

// Adds a row and attaches it to the calling thread. The field values set next go directly into
// this row through GetActiveRec, without any edit buffer, until the next row is appended or the
// fill ends.
void TCustomMemTable::AppendFillRow()
{
    LockGuard g(*this);
    TMemoryRecord* rec = AddRecord();
    // Autoincrement values go straight into the new row.
    for (int i = 0; i < FieldCount(); ++i) {
        db::TField& f = Fields(i);
        int off = FieldOffset(f);
        if (f.FieldKind == db::TFieldKind::fkData && f.DataType() == TFieldType::ftAutoInc && off >= 0) {
            rec->Data()[off] = 1;
            std::memcpy(rec->Data() + off + 1, &autoInc_, 4);
        }
    }
    // The counter advances once per row, however many autoincrement fields it has, hence the
    // break.
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i).FieldKind == db::TFieldKind::fkData && Fields(i).DataType() == TFieldType::ftAutoInc) {
            ++autoInc_;
            break;
        }
    attached_ = rec;
    attachedNo_ = static_cast<int>(rows_.size());
    attachedThread_ = std::this_thread::get_id();
}

void TCustomMemTable::EndFill()
{
    fill_ = false;
    // The row is detached before the data set reads its records again, so that field access goes
    // back to the buffers.
    attached_ = nullptr;
    attachedNo_ = 0;
    SuspendSorting(false);
    if (IsOpen())
        Resync(db::TResyncMode::Normal);
}

// ---- "Records" ----

void TCustomMemTable::WriteRecords(rtl::TStream& stream)
{
    // BinaryLoadRecords reads the same order: counter, row count, rows. A closed or empty table
    // writes just these two numbers, 8 bytes, which is the least the loader accepts.
    stream.WriteI32(autoInc_);
    std::int32_t n = Active() ? static_cast<std::int32_t>(rows_.size()) : 0;
    stream.WriteI32(n);
    if (n == 0)
        return;
    LockGuard g(*this);
    for (const auto& r : rows_)
        r->SaveToStream(stream);
}

// Only keeps the bytes. They cannot be interpreted before the layout is known, so InternalOpen
// loads them.
void TCustomMemTable::ReadRecords(rtl::TStream& stream)
{
    storedRecords_ = std::make_unique<rtl::TMemoryStream>();
    std::int64_t rest = stream.Size() - stream.Position();
    if (rest > 0)
        storedRecords_->CopyFrom(stream, rest);
}

void TCustomMemTable::BinaryLoadRecords(rtl::TStream& stream)
{
    if (stream.Size() - stream.Position() < 8)
        throw rtl::EReadError("Записи таблицы повреждены: нет заголовка");
    std::int32_t counter = stream.ReadI32();
    std::int32_t n = stream.ReadI32();
    std::int64_t rest = stream.Size() - stream.Position();
    // The count is checked against the bytes left before any row is created: with 40-byte rows, a
    // count of 3 needs at least 120 bytes. The product is taken in 64 bits so that it cannot
    // overflow. Rows of size 0 are refused, as the size test would let any count pass for them.
    if (n < 0 || (recordSize_ == 0 && n > 0) || static_cast<std::int64_t>(n) * recordSize_ > rest)
        throw rtl::EReadError(rtl::Format("Записи таблицы повреждены: %d строк не помещаются в данные", {n}));
    autoInc_ = counter;
    LockGuard g(*this);
    for (std::int32_t i = 0; i < n; ++i) {
        TMemoryRecord* rec = AddRecord();
        rec->LoadFromStream(stream);
        // Stored text slots must end inside their slot, whatever the bytes.
        for (int d = 0; d < FieldDefs().Count(); ++d) {
            int off = offsets_[static_cast<size_t>(d)];
            if (off < 0)
                continue;
            const db::TFieldDef& def = FieldDefs()[d];
            std::uint8_t* slot = rec->Data() + off + 1;
            int sz = SlotSize(def.DataType, def.Size);
            if (db::IsStringType(def.DataType))
                slot[sz - 1] = 0;
            else if (def.DataType == TFieldType::ftWideString)
                slot[sz - 1] = slot[sz - 2] = 0;
        }
    }
    if (IsSorted())
        Resort();
}

// ---- blobs ----

std::unique_ptr<rtl::TStream> TCustomMemTable::CreateBlobStream(db::TField& field, db::TBlobStreamMode mode)
{
    return std::make_unique<TMemBlobStream>(*this, field, mode);
}

// Binds the stream to the blob string of the record that is active now. The pointer is not looked
// up again, so the stream must not outlive that record or buffer. If there is no such string, Read
// and Write return 0.
TMemBlobStream::TMemBlobStream(TCustomMemTable& table, db::TField& field, db::TBlobStreamMode mode)
    : table_(table), field_(field)
{
    const bool attached = table.RowAttachedHere();
    if (mode != db::TBlobStreamMode::bmRead && !table.fill_ && !attached) {
        if (field.ReadOnly)
            DatabaseError(rtl::Format("Поле '%s' не может быть изменено", {field.DisplayName()}), table.Name);
        if (table.State() != TDataSetState::dsEdit && table.State() != TDataSetState::dsInsert)
            DatabaseError(kNotEditing, table.Name);
    }
    int b = table.BlobIndex(field);
    TCustomMemTable::ActiveRec rec = table.GetActiveRec();
    if (b >= 0 && rec.blobs)
        value_ = &rec.blobs[b];
    // Opening for writing replaces the old content: the blob is emptied and counts as changed even
    // if nothing is written.
    if (mode == db::TBlobStreamMode::bmWrite && value_) {
        value_->clear();
        modified_ = true;
    }
}

// The change is announced once, when the stream is released, and not for each Write. Exceptions
// from listeners are handled here because they must not leave a destructor.
TMemBlobStream::~TMemBlobStream()
{
    if (!modified_ || !value_)
        return;
    try {
        if (!table_.fill_ && !table_.RowAttachedHere())
            table_.DataEvent(db::TDataEvent::deFieldChange, &field_);
    } catch (...) {
        table_.InternalHandleException();
    }
}

std::int64_t TMemBlobStream::Read(void* buffer, std::int64_t count)
{
    if (!value_ || count <= 0 || pos_ >= static_cast<std::int64_t>(value_->size()))
        return 0;
    // Only what is left is returned: at position 8 of a 10-byte blob, a request for 5 bytes gives
    // 2.
    std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(value_->size()) - pos_);
    std::memcpy(buffer, value_->data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TMemBlobStream::Write(const void* buffer, std::int64_t count)
{
    if (!value_ || count <= 0)
        return 0;
    // Writing behind the end enlarges the string, and resize fills a gap with zero bytes. For a
    // blob of 3 bytes, writing 2 bytes at position 5 gives 7 bytes, with zeros at 3 and 4.
    if (pos_ + count > static_cast<std::int64_t>(value_->size()))
        value_->resize(static_cast<size_t>(pos_ + count));
    std::memcpy(value_->data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    modified_ = true;
    return count;
}

std::int64_t TMemBlobStream::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    std::int64_t base = origin == rtl::SeekOrigin::Begin ? 0 : origin == rtl::SeekOrigin::Current ? pos_ : Size();
    // A position before the start becomes 0. One behind the end is allowed: Read then returns 0
    // and Write grows the blob.
    pos_ = std::max<std::int64_t>(0, base + offset);
    return pos_;
}

}  // namespace data
