// The data set's buffers, opening and closing, fetching, navigation,
// bookmarks, field values and transaction callbacks. Editing is in
// ib_dataset_modify.cpp, parameters and the master link in
// ib_dataset_params.cpp, searches in ib_dataset_locate.cpp.
#include "data/firebird/ib_dataset.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/base/unaligned.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_metadata.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace data {

using core::unaligned::Load;
using core::unaligned::Store;

using db::TFieldType;

namespace {

// A function-local static is built on first use, so another module can register its hooks during
// start-up without depending on the order in which globals are constructed.
TibcDataSetHooks& Hooks()
{
    static TibcDataSetHooks hooks;
    return hooks;
}

// Such a connection needs no conversion, because its bytes are already in the form the fields use.
// OEMConvert rules it out even with WIN1251 set, since the server side is then code page 866.
bool Is1251Connection(const TibcDatabase* db)
{
    return db && !db->OEMConvert() && rtl::text::SameText(db->ConnectParams().CharacterSet(), "WIN1251");
}

// Server text of a column to the fields' 1251 form and back.
std::string ServerTo1251(const TibcDatabase* db, std::string bytes)
{
    if (Is1251Connection(db) || !db)
        return bytes;
    // Two steps through UTF-8: server bytes to UTF-8, then UTF-8 to 1251. The length can change: a
    // Cyrillic letter is two bytes on a UTF8 connection and one in the field.
    return rtl::codec::FromUtf8(db->FromServerText(bytes));
}

// The reverse of ServerTo1251. The result can be longer than the input, so NativeToSlot cuts to
// the column width after this call, not before it.
std::string From1251ToServer(const TibcDatabase* db, std::string bytes)
{
    if (Is1251Connection(db) || !db)
        return bytes;
    return db->ToServerText(rtl::codec::ToUtf8(bytes));
}

// Gives the stored integer without applying sqlscale. The low bit of sqltype marks a nullable
// column and is masked off before comparing. The default branch reads eight bytes, so callers must
// pass an integer column.
std::int64_t IntegerOf(const XSQLVAR& v, const std::uint8_t* data)
{
    switch (v.sqltype & ~1) {
    case SQL_SHORT: return Load<std::int16_t>(data);
    case SQL_LONG: return Load<std::int32_t>(data);
    default: return Load<std::int64_t>(data);
    }
}

// Floating columns come back as they are; integer columns are scaled, so a stored 12345 with
// sqlscale -2 becomes 123.45. Text, blob and date columns end in the exception.
double NumberOf(const XSQLVAR& v, const std::uint8_t* data)
{
    switch (v.sqltype & ~1) {
    case SQL_FLOAT: return Load<float>(data);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Load<double>(data);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return ScaledToDouble(IntegerOf(v, data), v.sqlscale);
    default: throw db::EDatabaseError("Недопустимое преобразование числового столбца");
    }
}

// The column's value (not null) in the field's native form.
void SlotToNative(const XSQLVAR& v, const std::uint8_t* data, const db::TField& field, void* out, const TibcDatabase* db)
{
    auto* o = static_cast<std::uint8_t*>(out);
    const int type = v.sqltype & ~1;
    // The field's type decides what is written to out, while the column's type decides how the
    // slot is read. The caller has already tested for null and passes data just past the null
    // indicator.
    switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        std::string bytes;
        if (type == SQL_VARYING) {
            // A VARYING value is a two-byte length followed by the text. The length is capped at
            // sqllen so that the copy stays inside the column.
            bytes.assign(reinterpret_cast<const char*>(data + 2), std::min<size_t>(Load<std::uint16_t>(data), static_cast<size_t>(v.sqllen)));
        } else if (type == SQL_TEXT) {
            bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(v.sqllen));
            // CHAR values arrive padded with blanks. 'AB' in a CHAR(5) has its last non-blank at
            // index 1, so erasing starts at 2. For an all-blank value npos + 1 wraps to 0 and the
            // string becomes empty.
            bytes.erase(bytes.find_last_not_of(' ') + 1);
        }
        bytes = ServerTo1251(db, std::move(bytes));
        // The cut comes after the conversion, because Size() counts 1251 bytes. With the
        // terminator, out must have room for Size() + 1 bytes.
        const size_t n = std::min(bytes.size(), static_cast<size_t>(field.Size()));
        std::memcpy(o, bytes.data(), n);
        o[n] = 0;
        return;
    }
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes: {
        // OCTETS columns: the bytes as stored, zero bytes and blanks
        // included, never through the text conversion.
        const std::uint8_t* bytes = data;
        size_t n = static_cast<size_t>(v.sqllen);
        if (type == SQL_VARYING) {
            bytes = data + 2;
            n = std::min<size_t>(Load<std::uint16_t>(data), n);
        }
        n = std::min(n, static_cast<size_t>(field.Size()));
        if (field.DataType() == TFieldType::ftBytes) {
            // A fixed binary field is copied whole by its readers, so the tail after a shorter
            // value is zeroed rather than left with old bytes.
            std::memset(o, 0, static_cast<size_t>(field.Size()));
            std::memcpy(o, bytes, n);
        } else {
            // The variable form starts with a two-byte count, so out must hold Size() + 2 bytes.
            // NativeToSlot expects the same layout.
            Store<std::uint16_t>(o, static_cast<std::uint16_t>(n));
            std::memcpy(o + 2, bytes, n);
        }
        return;
    }
    case TFieldType::ftGuid:
        // If the column is narrower than 16 bytes, the rest of the identifier stays zero.
        std::memset(o, 0, 16);
        std::memcpy(o, data + (type == SQL_VARYING ? 2 : 0), std::min<size_t>(16, static_cast<size_t>(v.sqllen)));
        return;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: Store<std::int16_t>(o, static_cast<std::int16_t>(IntegerOf(v, data))); return;
    // A non-zero stored integer becomes exactly 1, so code that compares the native value with 1
    // works for columns holding other numbers.
    case TFieldType::ftBoolean: Store<std::int16_t>(o, IntegerOf(v, data) != 0 ? 1 : 0); return;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: Store<std::int32_t>(o, static_cast<std::int32_t>(IntegerOf(v, data))); return;
    case TFieldType::ftLargeint: Store<std::int64_t>(o, IntegerOf(v, data)); return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: Store<double>(o, NumberOf(v, data)); return;
    // This field type travels as the raw 64-bit integer of rtl::Currency, not as packed decimal
    // digits; NativeToSlot unpacks it with FromRaw.
    case TFieldType::ftBCD: Store<std::int64_t>(o, rtl::Currency::FromDouble(NumberOf(v, data)).Raw()); return;
    case TFieldType::ftDateTime: Store<double>(o, SlotDateTime(v, data).Value()); return;
    case TFieldType::ftDate: Store<std::int32_t>(o, BufferDay(SlotDateTime(v, data))); return;
    case TFieldType::ftTime:
        // ISC_TIME counts ten-thousandths of a second and the field wants milliseconds, so the
        // divisor is 10: noon is 432,000,000 in the slot and 43,200,000 in the field.
        Store<std::int32_t>(o, static_cast<std::int32_t>(Load<ISC_TIME>(data) / (ISC_TIME_SECONDS_PRECISION / 1000)));
        return;
    default:
        // Blobs: the 8-byte id, for the blob streams.
        std::memcpy(o, data, 8);
        return;
    }
}

// The reverse of SlotToNative. It writes the value bytes and leaves the null indicator to the
// caller, which sets it after this returns, so a failed conversion does not mark a null column as
// filled.
void NativeToSlot(const XSQLVAR& v, std::uint8_t* data, const db::TField& field, const void* in, const TibcDatabase* db)
{
    const auto* i = static_cast<const std::uint8_t*>(in);
    const int type = v.sqltype & ~1;
    // Integer columns take the number scaled by the column's sqlscale: 12.5 goes into a column of
    // scale -2 as 1250.
    auto putNumber = [&](double d) {
        switch (type) {
        case SQL_FLOAT: Store<float>(data, static_cast<float>(d)); break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: Store<double>(data, d); break;
        case SQL_SHORT: Store<std::int16_t>(data, static_cast<std::int16_t>(DoubleToScaled(d, v.sqlscale))); break;
        case SQL_LONG: Store<std::int32_t>(data, static_cast<std::int32_t>(DoubleToScaled(d, v.sqlscale))); break;
        case SQL_INT64: Store<std::int64_t>(data, DoubleToScaled(d, v.sqlscale)); break;
        default: throw db::EDatabaseError("Недопустимое преобразование числового столбца");
        }
    };
    auto putInteger = [&](std::int64_t n) {
        // A whole number cannot be stored directly in a scaled or floating column: 7 in a
        // NUMERIC(9,2) must become 700, so it takes the scaling path. Unscaled integer columns
        // skip the trip through double and keep all 64 bits.
        if (v.sqlscale != 0 || type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT) {
            putNumber(static_cast<double>(n));
            return;
        }
        switch (type) {
        case SQL_SHORT: Store<std::int16_t>(data, static_cast<std::int16_t>(n)); break;
        case SQL_LONG: Store<std::int32_t>(data, static_cast<std::int32_t>(n)); break;
        case SQL_INT64: Store<std::int64_t>(data, n); break;
        default: throw db::EDatabaseError("Недопустимое преобразование числового столбца");
        }
    };
    auto putDateTime = [&](rtl::TDateTime t) { PutSlotDateTime(v, data, t); };
    switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        // The native text ends at its zero byte or at Size(), whichever comes first, so a value
        // that fills the field without a terminator is not read past its end.
        std::string bytes(reinterpret_cast<const char*>(i), strnlen(reinterpret_cast<const char*>(i), static_cast<size_t>(field.Size())));
        bytes = From1251ToServer(db, std::move(bytes));
        // The conversion may have lengthened the text, and the slot has room for sqllen bytes;
        // without the cut the copies below would run into the next column.
        if (bytes.size() > static_cast<size_t>(v.sqllen))
            bytes.resize(static_cast<size_t>(v.sqllen));
        if (type == SQL_VARYING) {
            Store<std::uint16_t>(data, static_cast<std::uint16_t>(bytes.size()));
            std::memcpy(data + 2, bytes.data(), bytes.size());
        } else {
            // A CHAR slot has no length of its own, so blanks fill it to the full width and also
            // cover what an earlier, longer value left there.
            bytes.resize(static_cast<size_t>(v.sqllen), ' ');
            std::memcpy(data, bytes.data(), bytes.size());
        }
        return;
    }
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes: {
        const bool fixed = field.DataType() == TFieldType::ftBytes;
        // The variable form carries its count in the first two bytes, so the data starts after it.
        // The fixed form has no count and its length is Size().
        const std::uint8_t* bytes = fixed ? i : i + 2;
        size_t n = fixed ? static_cast<size_t>(field.Size())
                         : std::min<size_t>(Load<std::uint16_t>(i), static_cast<size_t>(field.Size()));
        // The value is limited by the field above and by the column here; the smaller one wins, so
        // neither buffer is overrun.
        n = std::min(n, static_cast<size_t>(v.sqllen));
        if (type == SQL_VARYING) {
            Store<std::uint16_t>(data, static_cast<std::uint16_t>(n));
            std::memcpy(data + 2, bytes, n);
        } else {
            // The server pads a CHAR of OCTETS with zero bytes, not blanks.
            std::memcpy(data, bytes, n);
            std::memset(data + n, 0, static_cast<size_t>(v.sqllen) - n);
        }
        return;
    }
    case TFieldType::ftGuid:
        if (type == SQL_VARYING) {
            Store<std::uint16_t>(data, 16);
            std::memcpy(data + 2, i, std::min<size_t>(16, static_cast<size_t>(v.sqllen)));
        } else {
            std::memcpy(data, i, std::min<size_t>(16, static_cast<size_t>(v.sqllen)));
        }
        return;
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean: putInteger(Load<std::int16_t>(i)); return;
    // Read as unsigned, so 40000 reaches an INTEGER column as 40000; read as signed it would
    // arrive as -25536.
    case TFieldType::ftWord: putInteger(Load<std::uint16_t>(i)); return;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: putInteger(Load<std::int32_t>(i)); return;
    case TFieldType::ftLargeint: putInteger(Load<std::int64_t>(i)); return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: putNumber(Load<double>(i)); return;
    case TFieldType::ftBCD: putNumber(rtl::Currency::FromRaw(Load<std::int64_t>(i)).ToDouble()); return;
    case TFieldType::ftDateTime: putDateTime(rtl::TDateTime(Load<double>(i))); return;
    // The field holds a whole day number, which serves directly as the day part of a TDateTime
    // with midnight as its time.
    case TFieldType::ftDate: putDateTime(rtl::TDateTime(static_cast<double>(Load<std::int32_t>(i)))); return;
    case TFieldType::ftTime:
        // A TIME column takes milliseconds times 10 in integer arithmetic, with no rounding. Other
        // columns get a fraction of a day: 43,200,000 ms divided by 86,400,000 is 0.5, noon.
        if (type == SQL_TYPE_TIME)
            Store<ISC_TIME>(data, static_cast<ISC_TIME>(Load<std::int32_t>(i)) * (ISC_TIME_SECONDS_PRECISION / 1000));
        else
            putDateTime(rtl::TDateTime(Load<std::int32_t>(i) / rtl::kMsecsPerDay));
        return;
    // Blob fields hold the eight-byte blob id here, not the contents, so it is copied unchanged.
    default: std::memcpy(data, i, 8); return;
    }
}

}  // namespace

// Replaces the whole set of hooks for all data sets in the process, including those already
// created, since they look the hooks up at each use. An empty createField or createBlobStream
// falls back to the base class; an empty compileLocalFilter makes setting a local filter on an
// open set an error.
void SetDataSetHooks(const TibcDataSetHooks& hooks) { Hooks() = hooks; }
const TibcDataSetHooks& DataSetHooks() { return Hooks(); }

const char* StatementKindName(TStatementKind kind)
{
    // The names are indexed by the numeric value of the kind, so their order must follow the
    // TStatementKind enumeration.
    static const char* const names[] = {"INSERT", "DELETE", "UPDATE", "REFRESH"};
    return names[static_cast<int>(kind)];
}

void TStatements::Set(TStatementKind kind, const std::string& text)
{
    // Texts that belong to a data set may change only while it is closed, because the open set
    // works with statements made from them. A free-standing TStatements has no owner and no such
    // limit.
    if (owner_)
        owner_->CheckInactiveProperty();
    texts_[static_cast<int>(kind)] = rtl::text::Trim(text);
}

void TStatements::Assign(const TStatements& other)
{
    // Copying through Set keeps the owner check and the trimming, and leaves this object's owner
    // as it is.
    for (int k = 0; k < 4; ++k)
        Set(static_cast<TStatementKind>(k), other.texts_[k]);
}

// ---- creation and properties ------------------------------------------------

TibcDataSet::TibcDataSet() : selectStatement_(std::make_unique<TibcCustomStatement>()) {}

TibcDataSet::~TibcDataSet()
{
    // Comes before Close, because InternalClose and ClearBuffers look at Destroying() to decide
    // how much they still do.
    BeginDestroy();
    try {
        if (Active())
            Close();
    } catch (...) {
        // A failed close has nobody to report to while the set goes away.
    }
    // A normal close has already cleared registeredWith_. This covers a close that failed earlier,
    // so the transaction does not keep a pointer to a destroyed set.
    if (registeredWith_)
        registeredWith_->DeleteDataSet(this);
    masterLink_.reset();
}

void TibcDataSet::TransactionDestroyed(TibcTransaction& transaction)
{
    // The transaction is going away first. Forgetting it here keeps InternalClose and the
    // destructor from calling DeleteDataSet on a dead object.
    if (registeredWith_ == &transaction)
        registeredWith_ = nullptr;
}

void TibcDataSet::CheckInactiveProperty() const { CheckInactive(); }

// The select statement holds the database and transaction pointers, so the data set has no copy of
// its own that could get out of step.
TibcDatabase* TibcDataSet::Database() const { return selectStatement_->Database(); }

void TibcDataSet::SetDatabase(TibcDatabase* database)
{
    // Assigning the same database returns before the inactive check, so it is harmless on an open
    // set; a real change requires a closed one.
    if (database == Database())
        return;
    CheckInactive();
    selectStatement_->SetDatabase(database);
    DatabaseChanged();
}

TibcTransaction* TibcDataSet::Transaction() const { return selectStatement_->Transaction(); }

void TibcDataSet::SetTransaction(TibcTransaction* transaction)
{
    if (transaction == Transaction())
        return;
    CheckInactive();
    selectStatement_->SetTransaction(transaction);
    TransactionChanged();
}

void TibcDataSet::SetUpdateTransaction(TibcTransaction* transaction)
{
    CheckInactive();
    updateTransaction_ = transaction;
}

void TibcDataSet::SetUpdateDatabase(TibcDatabase* database)
{
    CheckInactive();
    updateDatabase_ = database;
}

bool TibcDataSet::GetReadOnly() const
{
    // While open, the answer comes from the statements found usable at open: the mask covers the
    // first three kinds, insert, delete and update. A set that has just a refresh statement
    // therefore counts as read-only.
    if (Active())
        return (availableStatements_ & 0x7u) == 0;
    return readOnly_;
}

void TibcDataSet::SetReadOnly(bool value)
{
    CheckInactive();
    readOnly_ = value;
}

void TibcDataSet::SetKeepPrepared(bool value)
{
    keepPrepared_ = value;
    selectStatement_->SetKeepPrepared(value);
}

void TibcDataSet::SetOptions(TibDatasetOptions options)
{
    CheckInactive();
    options_ = options;
}

void TibcDataSet::SetAllowedModifyOperations(TModifyOperations ops)
{
    CheckInactive();
    allowedModifyOperations_ = ops;
}

void TibcDataSet::SetStatements(const TStatements& statements) { statements_.Assign(statements); }

bool TibcDataSet::IsReadOnly() const
{
    if (readOnly_ || (allowedModifyOperations_ & kAllModifyOperations) == 0)
        return true;
    // Changes go through the update transaction when there is one, so its read-only state decides;
    // a read-only select transaction then does not prevent editing.
    const TibcTransaction* tr = updateTransaction_ ? updateTransaction_ : Transaction();
    return tr && tr->ReadOnly();
}

TibcDatabase* TibcDataSet::EffectiveUpdateDatabase() const
{
    // The explicit update database wins, then the database of the update transaction, then the one
    // the rows are read from.
    if (updateDatabase_)
        return updateDatabase_;
    if (updateTransaction_ && updateTransaction_->Database())
        return updateTransaction_->Database();
    return Database();
}

std::shared_ptr<TFieldInfo> TibcDataSet::GetFieldInfo(const std::string& relation, const std::string& field)
{
    TibcDatabase* db = Database();
    return db ? db->GetFieldInfo(relation, field) : nullptr;
}

void TibcDataSet::CheckDatabaseAndTransaction()
{
    if (!Transaction())
        db::DatabaseError("Transaction is not assigned");
    // The database may be left out when the transaction can name a single one; with several, the
    // choice would be unclear.
    if (!Database() && !Transaction()->SingleDatabase())
        db::DatabaseError("Database is not assinged");
}

void TibcDataSet::DoInitFieldDefs(TibcCustomStatement& statement)
{
    FieldDefs().Clear();
    statement.InitFieldDefs(FieldDefs(), UseDBKey());
}

void TibcDataSet::GetCandidateParamNames(std::vector<std::string>& list)
{
    // Names are appended and the list is not cleared, so a caller can gather candidates from
    // several sources.
    for (int i = 0; i < FieldCount(); ++i)
        list.push_back(Fields(i).FieldName);
}

void TibcDataSet::SelectQueryPrepared() { CheckRefreshParams(); }

void TibcDataSet::InitRecordCache()
{
    // An unsorted cache is emptied and reused with the new row size, since a changed query can
    // change it. A sorted cache is replaced by a fresh unsorted one.
    if (cache_ && !cache_->IsSorted())
        cache_->Clear(rowSize_);
    else
        cache_ = TRecordCache::NewCache(false, rowSize_);
}

std::unique_ptr<db::TField> TibcDataSet::CreateFieldObject(TFieldType type, int size)
{
    if (Hooks().createField)
        return Hooks().createField(*this, type, size);
    return db::TDataSet::CreateFieldObject(type, size);
}

std::unique_ptr<rtl::TStream> TibcDataSet::CreateBlobStream(db::TField& field, db::TBlobStreamMode mode)
{
    if (Hooks().createBlobStream)
        return Hooks().createBlobStream(*this, field, mode);
    return db::TDataSet::CreateBlobStream(field, mode);
}

// ---- record buffers -----------------------------------------------------------

RecordPtr TibcDataSet::LinkOf(db::TRecordBuffer buffer)
{
    // A record buffer is laid out as link, row, calculated fields. The link is the cached record
    // the row was copied from, or a marker: null after the last row, kBeginCrack before the first,
    // kInsertedLink or kDeletedLink for rows without a cache record.
    RecordPtr link = nullptr;
    std::memcpy(&link, buffer, sizeof link);
    return link;
}

void TibcDataSet::SetLinkOf(db::TRecordBuffer buffer, RecordPtr link) { std::memcpy(buffer, &link, sizeof link); }

db::TRecordBuffer TibcDataSet::AllocRecordBuffer()
{
    // The trailing parentheses zero the buffer, so the link starts as null and calculated fields
    // start as null values. The statement then prepares the row part, whose columns have their own
    // null indicators.
    auto* b = new std::uint8_t[static_cast<size_t>(recordBufferSize_)]();
    selectStatement_->ClearFetchBuffer(reinterpret_cast<char*>(RowOf(b)));
    return b;
}

void TibcDataSet::FreeRecordBuffer(db::TRecordBuffer& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

void TibcDataSet::ClearCalcFields(db::TRecordBuffer buffer)
{
    // Each calculated field begins with a flag byte, and zero means null, so clearing the block
    // makes them all null before they are computed again.
    if (buffer && CalcFieldsSize() > 0)
        std::memset(buffer + kLinkSize + rowSize_, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TibcDataSet::ClearBuffers()
{
    db::TDataSet::ClearBuffers();
    if (Destroying() || !ActiveBuffer())
        return;
    selectStatement_->ClearFetchBuffer(reinterpret_cast<char*>(RowOf(ActiveBuffer())));
    ClearCalcFields(ActiveBuffer());
}

db::TRecordBuffer TibcDataSet::CurrentFieldBuffer() const
{
    // The order matters: while calculated fields are being worked out, reads and writes go to the
    // record being calculated; during a filter test, to the candidate row; otherwise to the active
    // record.
    if (State() == db::TDataSetState::dsCalcFields)
        return CalcBuffer();
    if (filterBuffer_)
        return filterBuffer_;
    return ActiveBuffer();
}

// ---- opening and closing ------------------------------------------------------

void TibcDataSet::CheckActive() const
{
    // With AutoOpen, the first access that needs an open set opens it. The cast is needed because
    // the check is const; the base check still runs afterwards and reports a set that did not
    // open.
    if (!Active() && AutoOpen)
        const_cast<TibcDataSet*>(this)->Open();
    db::TDataSet::CheckActive();
}

bool TibcDataSet::IsCursorOpen() const { return selectStatement_->IsOpen(); }

void TibcDataSet::DoBeforeOpen()
{
    CheckDatabaseAndTransaction();
    if (masterLink_ && masterLink_->DataSource()) {
        db::TDataSet* master = masterLink_->DataSet();
        // A closed master has no current row to take parameter values from, so the open stops
        // here, before a statement is prepared.
        if (master && !master->Active())
            db::DatabaseError("Master source is not active");
    }
    db::TDataSet::DoBeforeOpen();
}

void TibcDataSet::InternalOpen()
{
    // Makes IsOnline answer true during the open, before the set counts as active.
    opening_ = true;
    try {
        // The order is fixed: the SQL must be prepared before its parameters exist, the parameters
        // filled before the cursor opens, and the record size read from the statement before the
        // cache and buffers are sized.
        selectStatement_->SetSQL(GetSelectSQL(false));
        selectStatement_->Prepare();
        SelectQueryPrepared();
        SetSelectQueryParams(false);
        selectStatement_->InternalOpen(false);
        // Rounds the row up to a multiple of four, so a 13-byte record takes 16 bytes and a
        // 16-byte one stays at 16.
        rowSize_ = (selectStatement_->RecordSize() + 3) & ~3;
        InitAllowedAuxQueries();
        if (!FieldDefs().Updated())
            DoInitFieldDefs(*selectStatement_);
        CreateFields();
        BindFields(true);
        if (DefaultFields() && UseDBKey() && FieldCount() > 0) {
            // The record key column is there for the statements, not for
            // the user.
            Fields(0).Visible = false;
            Fields(0).ReadOnly = true;
        }
        if (Hooks().fieldsBound)
            Hooks().fieldsBound(*this);
        hasBlobFields_ = false;
        for (int i = 0; i < FieldCount(); ++i)
            if (Fields(i).IsDataField() && Fields(i).IsBlob())
                hasBlobFields_ = true;
        InitRecordCache();
        SetUpDefaults();
        // Computed after the fields exist, because the calculated fields among them determine the
        // last part of the buffer.
        recordBufferSize_ = kLinkSize + rowSize_ + CalcFieldsSize();
        currentRecord_ = kBeginCrack;
        SetupLocalFilter();
        // From here on the transaction calls back before and after commits and rollbacks.
        // registeredWith_ remembers which transaction it was, so that the close unregisters from
        // that one.
        Transaction()->AddDataSet(this);
        registeredWith_ = Transaction();
        // A limit of -1 means no limit; INT_MAX lets AllFetched use one comparison for both cases.
        effectiveFetchLimit_ = FetchLimit == -1 ? INT_MAX : FetchLimit;
        if (!FetchNextPage() && OnFetchDone)
            OnFetchDone(*this, RowsFetched());
    } catch (...) {
        opening_ = false;
        try {
            // A failed open is undone in full, whatever step it reached. An error from the
            // clean-up is swallowed so that the caller sees the one that caused the failure.
            InternalClose();
        } catch (...) {
        }
        throw;
    }
    opening_ = false;
}

void TibcDataSet::InternalClose()
{
    // A close ends an unposted edit, and its new blobs with it. A blob the
    // server no longer knows (its transaction ended) must not stop the close.
    if (hasBlobFields_ && Hooks().cancelBlobWrites) {
        try {
            Hooks().cancelBlobWrites(*this);
        } catch (const rtl::Exception&) {
        }
    }
    if (registeredWith_) {
        TibcTransaction* tr = registeredWith_;
        // Cleared before the call, so the set already counts as unregistered if the transaction
        // calls back or the destructor runs later.
        registeredWith_ = nullptr;
        tr->DeleteDataSet(this);
    }
    for (auto& s : auxStatements_)
        s.reset();
    defaultsStatement_.reset();
    defaultFieldIndexes_.clear();
    // Record pointers refer to memory owned by the cache, so this one is dropped before the cache
    // is freed.
    pendingRecord_ = nullptr;
    cache_.reset();
    currentRecord_ = nullptr;
    filterBuffer_ = nullptr;
    // Fields are unbound before the default ones are destroyed, and both happen while the
    // statement they describe still exists.
    BindFields(false);
    DestroyDefaultFields();
    filterExpression_.reset();
    selectStatement_->Close(!Destroying());
    // With KeepPrepared the statement stays prepared after the close, for use by the next open.
    if (!keepPrepared_)
        selectStatement_->UnPrepare(!Destroying());
}

bool TibcDataSet::IsOnline() const
{
    // An offline set needs its transaction while the cursor still has rows or the open is under
    // way; other sets need it for as long as they are active.
    return (selectStatement_->IsOpen() && !selectStatement_->Eof()) || opening_ ||
           (Active() && !HasOption(dsoOffline));
}

// ---- fetching -------------------------------------------------------------------

std::int32_t TibcDataSet::MaxFetch() const
{
    if (HasOption(dsoFetchAll))
        return INT_MAX;
    // The floor of one keeps a zero or negative page size from adding no rows, which navigation
    // would take for the end of the data.
    return FetchPageSize > 0 ? FetchPageSize : 1;
}

bool TibcDataSet::AllFetched() const
{
    // Reaching the fetch limit counts as finished even if the server has more rows. So does a
    // closed cursor, which is how an offline set keeps working after its transaction ends.
    return !selectStatement_->IsOpen() || selectStatement_->Eof() ||
           selectStatement_->RowsFetched() >= effectiveFetchLimit_;
}

bool TibcDataSet::FetchRowInto(RecordPtr record)
{
    // The row is fetched straight into the cache record, so the cache and the statement share one
    // row layout and no copy is made.
    selectStatement_->BindFetchBuffer(reinterpret_cast<char*>(record));
    return selectStatement_->FetchNext();
}

void TibcDataSet::DoFetchDone()
{
    // An offline set no longer needs the cursor once its rows are local, so its transaction gets
    // the chance to end now.
    if (HasOption(dsoOffline) && Transaction())
        Transaction()->CheckAutoFinish();
    if (OnFetchDone)
        OnFetchDone(*this, RowsFetched());
}

bool TibcDataSet::FetchNextPage()
{
    if (!cache_ || AllFetched())
        return false;
    const std::int32_t max = MaxFetch();
    std::int32_t added = 0;
    try {
        while (!AllFetched() && added < max) {
            RecordPtr r = cache_->NewRecord(nullptr, nullptr);
            bool got = false;
            try {
                got = FetchRowInto(r);
            } catch (...) {
                // The record is not part of the cache until Add, so nothing else would free it if
                // the fetch fails.
                cache_->FreeRecord(r);
                throw;
            }
            if (!got) {
                cache_->FreeRecord(r);
                if (HasOption(dsoOffline) && Transaction())
                    Transaction()->CheckAutoFinish();
                break;
            }
            // Added after a successful fetch, so the cache holds complete rows even when a later
            // fetch in the same page fails.
            cache_->Add(r, 2);
            ++added;
        }
    } catch (...) {
        if (OnFetchError)
            OnFetchError(*this, RowsFetched());
        throw;
    }
    if (added > 0 && OnFetchProgress)
        OnFetchProgress(*this, RowsFetched());
    if (AllFetched())
        DoFetchDone();
    return added > 0;
}

void TibcDataSet::FetchAll()
{
    // With a page size of 50 and 120 rows, the calls add 50, 50 and 20 rows; the next one returns
    // false and ends the loop.
    while (FetchNextPage()) {
    }
}

// ---- navigation --------------------------------------------------------------------

RecordPtr TibcDataSet::SeekToNextRecord()
{
    RecordPtr r = nullptr;
    // currentRecord_ has three states: kBeginCrack before the first row, null after the last, or a
    // cached record. Moving on from null gives null again.
    if (currentRecord_ == kBeginCrack) {
        if (cache_->RecordCount() == 0 && !AllFetched())
            FetchNextPage();
        r = cache_->First();
    } else if (IsRecord(currentRecord_)) {
        r = cache_->Next(currentRecord_);
    } else {
        return nullptr;
    }
    if (!r && !AllFetched()) {
        // The last cached record is noted before fetching, because new rows are appended behind it
        // and its successor is then the first of them. If the cache was empty, the first row of
        // the new page is the answer.
        RecordPtr last = cache_->Last();
        FetchNextPage();
        r = last ? cache_->Next(last) : cache_->First();
    }
    return r;
}

RecordPtr TibcDataSet::SeekToPriorRecord()
{
    // From after the end, the step back lands on the last cached row. That is the last row of the
    // result only once everything is fetched, which InternalLast ensures.
    if (currentRecord_ == nullptr)
        return cache_->Last();
    if (IsRecord(currentRecord_))
        return cache_->Prev(currentRecord_);
    return nullptr;
}

bool TibcDataSet::RawRowAccepted(RecordPtr record)
{
    // A raw filter tests the cached row directly, so it can reject a row before calculated fields
    // and field conversions cost anything.
    if (IsLocalFiltering() && filterExpression_->IsRaw())
        return filterExpression_->AcceptsRow(record);
    return true;
}

bool TibcDataSet::RecordAccepted(db::TRecordBuffer buffer, RecordPtr record)
{
    if (!RawRowAccepted(record))
        return false;
    // Calculated fields are filled in before the remaining filters run, because those filters may
    // read them.
    if (CalcFieldsSize() > 0)
        GetCalcFields(buffer);
    // Points field reads at the candidate row for the length of one test. The old buffer is put
    // back even when the test throws; otherwise later reads would keep returning the rejected row.
    auto withFilterBuffer = [&](auto&& test) {
        db::TRecordBuffer saved = filterBuffer_;
        filterBuffer_ = buffer;
        bool ok = false;
        try {
            ok = test();
        } catch (...) {
            filterBuffer_ = saved;
            throw;
        }
        filterBuffer_ = saved;
        return ok;
    };
    if (IsLocalFiltering() && !filterExpression_->IsRaw() &&
        !withFilterBuffer([&] { return filterExpression_->AcceptsFields(); }))
        return false;
    if (IsProcFiltering() && !withFilterBuffer([&] { return FilterAccepts(); }))
        return false;
    return true;
}

db::TGetResult TibcDataSet::GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck)
{
    db::TGetResult result = db::TGetResult::grOK;
    if (!cache_)
        result = db::TGetResult::grError;
    // Each pass moves to a row and tests it, and the loop ends with an accepted row, an end of the
    // data or an error. Without a cache it does not run and the error stands.
    while (cache_) {
        RecordPtr r = nullptr;
        if (mode == db::TGetMode::gmNext) {
            r = SeekToNextRecord();
            if (!r) {
                // The position is left after the last row, so a following gmPrior starts from the
                // last row instead of repeating the one before it.
                currentRecord_ = nullptr;
                result = db::TGetResult::grEOF;
                break;
            }
        } else if (mode == db::TGetMode::gmPrior) {
            if (currentRecord_ == kBeginCrack) {
                result = db::TGetResult::grBOF;
                break;
            }
            r = SeekToPriorRecord();
            if (!r) {
                currentRecord_ = kBeginCrack;
                result = db::TGetResult::grBOF;
                break;
            }
        } else {
            if (!IsRecord(currentRecord_)) {
                result = db::TGetResult::grError;
                break;
            }
            r = currentRecord_;
        }
        currentRecord_ = r;
        // The buffer is filled before the test because the field-based filters read from it, so
        // after a rejection it holds a row that did not pass.
        SetLinkOf(buffer, r);
        std::memcpy(RowOf(buffer), r, static_cast<size_t>(rowSize_));
        if (RecordAccepted(buffer, r)) {
            result = db::TGetResult::grOK;
            break;
        }
        if (mode == db::TGetMode::gmCurrent) {
            if (doCheck) {
                result = db::TGetResult::grError;
                break;
            }
            // A current row that no longer passes the filter is replaced by the next one that
            // does. With rows 3 and 4 rejected and row 3 current, the search ends at row 5.
            mode = db::TGetMode::gmNext;
        }
    }
    if (result == db::TGetResult::grError && doCheck)
        db::DatabaseError("No current record");
    return result;
}

// Moves no data: the cursor stands before the first row, and the next gmNext reads it.
void TibcDataSet::InternalFirst() { currentRecord_ = kBeginCrack; }

void TibcDataSet::InternalLast()
{
    // The last row is known only when all rows are here, so going to the end fetches the whole
    // result, up to the fetch limit.
    FetchAll();
    currentRecord_ = nullptr;
}

int TibcDataSet::RecordCount()
{
    // The number of cached rows is the answer only when all are fetched and no local or handler
    // filter hides some of them; otherwise the count is unknown and -1 is returned.
    if (Active() && cache_ && AllFetched() && !IsLocalFiltering() && !IsProcFiltering())
        return cache_->RecordCount();
    return -1;
}

int TibcDataSet::RecNo()
{
    if (!Active() || IsEmpty())
        return 0;
    // Under a client-side filter, positions in the cache do not match the visible rows, so no
    // number is given.
    if (IsLocalFiltering() || IsProcFiltering())
        return -1;
    const RecordPtr link = LinkOf(ActiveBuffer());
    if (link == nullptr)
        return cache_->RecordCount();
    if (link == kBeginCrack)
        return 1;
    if (link == kInsertedLink)
        return -1;
    if (link == kDeletedLink)
        return -1;
    return cache_->RecordNo(link);
}

void TibcDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    // Fetches pages until the wanted row is cached. A value past the end finds no record below,
    // and the cursor stays where it was.
    while (cache_->RecordCount() < value && !AllFetched())
        FetchNextPage();
    RecordPtr r = cache_->RecordByNo(value);
    // Both tests are needed to know that nothing has to move: the cursor can stand on a record
    // other than the one in the active buffer.
    if (!r || (r == currentRecord_ && LinkOf(ActiveBuffer()) == r))
        return;
    DoBeforeScroll();
    currentRecord_ = r;
    Resync(db::TResyncMode::Center);
    DoAfterScroll();
}

// ---- bookmarks ------------------------------------------------------------------------

void TibcDataSet::InternalGotoBookmark(const std::uint8_t* bookmark)
{
    std::int32_t n = 0;
    // A bookmark is a four-byte record number starting at 1. It names a position in the cache
    // rather than a particular row, and is copied bytewise because its address may be unaligned.
    std::memcpy(&n, bookmark, 4);
    currentRecord_ = cache_->RecordByNo(n);
}

void TibcDataSet::InternalSetToRecord(db::TRecordBuffer buffer)
{
    const RecordPtr link = LinkOf(buffer);
    // Inserted and deleted links are markers without a cache record, so the cursor keeps its place
    // instead of pointing at one of them.
    if (link != kInsertedLink && link != kDeletedLink)
        currentRecord_ = link;
}

void TibcDataSet::GetBookmarkData(db::TRecordBuffer buffer, std::uint8_t* data)
{
    const RecordPtr link = LinkOf(buffer);
    // A buffer that stands on no cached record gets 0, a number that BookmarkValid rejects because
    // positions start at 1.
    const std::int32_t n = IsRecord(link) && cache_ ? cache_->RecordNo(link) : 0;
    std::memcpy(data, &n, 4);
}

db::TBookmarkFlag TibcDataSet::GetBookmarkFlag(db::TRecordBuffer buffer)
{
    const RecordPtr link = LinkOf(buffer);
    if (link == nullptr)
        return db::TBookmarkFlag::bfEOF;
    if (link == kBeginCrack)
        return db::TBookmarkFlag::bfBOF;
    if (link == kInsertedLink || link == kDeletedLink)
        return db::TBookmarkFlag::bfInserted;
    return db::TBookmarkFlag::bfCurrent;
}

void TibcDataSet::SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag flag)
{
    // Only the two ends are written into the link. The other flags are ignored, because
    // GetBookmarkFlag derives them from the link itself.
    if (flag == db::TBookmarkFlag::bfBOF)
        SetLinkOf(buffer, kBeginCrack);
    else if (flag == db::TBookmarkFlag::bfEOF)
        SetLinkOf(buffer, nullptr);
}

bool TibcDataSet::BookmarkValid(const db::TBookmark& bookmark)
{
    if (!cache_ || bookmark.size() != 4)
        return false;
    std::int32_t n = 0;
    std::memcpy(&n, bookmark.data(), 4);
    return n >= 1 && n <= cache_->RecordCount();
}

int TibcDataSet::CompareBookmarks(const db::TBookmark& a, const db::TBookmark& b)
{
    // Two empty bookmarks are equal, and an empty one sorts after a filled one. Otherwise the sign
    // of the difference gives the order: 7 against 3 gives 4, so the first lies later.
    if (a.empty() && b.empty())
        return 0;
    if (b.empty())
        return -1;
    if (a.empty())
        return 1;
    std::int32_t x = 0, y = 0;
    std::memcpy(&x, a.data(), 4);
    std::memcpy(&y, b.data(), 4);
    return x - y;
}

bool TibcDataSet::GetCurrentRecord(db::TRecordBuffer buffer)
{
    // Works from the cursor, not from the active buffer. At either end there is no row to copy,
    // and the buffer is left untouched.
    if (!buffer || !IsRecord(currentRecord_))
        return false;
    SetLinkOf(buffer, currentRecord_);
    std::memcpy(RowOf(buffer), currentRecord_, static_cast<size_t>(rowSize_));
    GetCalcFields(buffer);
    return true;
}

// ---- field values ----------------------------------------------------------------------

bool TibcDataSet::GetFieldData(const db::TField& field, void* buffer)
{
    if (!Active())
        return false;
    db::TRecordBuffer source = CurrentFieldBuffer();
    if (!source)
        return false;
    if (!field.IsDataField()) {
        // Calculated values lie behind the row: a flag byte at the field's offset, zero for null,
        // then the value in native form.
        const std::uint8_t* p = source + kLinkSize + rowSize_ + field.Offset();
        if (p[0] == 0)
            return false;
        if (buffer)
            std::memcpy(buffer, p + 1, static_cast<size_t>(field.DataSize()));
        return true;
    }
    const std::uint8_t* row = RowOf(source);
    // While a row is edited, its changes are in the buffer and the cached record still has the
    // values from before. A newly inserted row has no cached record, so the buffer is read for it
    // too.
    if (State() == db::TDataSetState::dsOldValue) {
        const RecordPtr link = LinkOf(source);
        if (IsRecord(link))
            row = link;
    }
    // FieldNo counts from 1, statement columns from 0. A field without a matching column reads as
    // null.
    const int column = field.FieldNo() - 1;
    if (column < 0 || column >= selectStatement_->FieldCount())
        return false;
    // A column slot starts with a two-byte null indicator, -1 for null, and the value follows at
    // offset 2. A null buffer argument asks just whether there is a value.
    const std::uint8_t* slot = row + selectStatement_->GetFieldDataOffset(column);
    if (Load<std::int16_t>(slot) == -1)
        return false;
    if (buffer)
        SlotToNative(selectStatement_->GetSqlVar(column), slot + 2, field, buffer, Database());
    return true;
}

void TibcDataSet::SetFieldData(db::TField& field, const void* buffer)
{
    using S = db::TDataSetState;
    const S state = State();
    const bool calcState = state == S::dsCalcFields;
    // While fields are being calculated, only fields that are not columns of the query may be
    // written, so a calculation cannot alter the row itself.
    if (!(state == S::dsEdit || state == S::dsInsert || (calcState && !field.IsDataField())))
        db::DatabaseError("Таблица не находится в режиме редактирования или вставки");
    db::TRecordBuffer target = CurrentFieldBuffer();
    if (!field.IsDataField()) {
        std::uint8_t* p = target + kLinkSize + rowSize_ + field.Offset();
        p[0] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(p + 1, buffer, static_cast<size_t>(field.DataSize()));
    } else {
        if (field.ReadOnly && state != S::dsSetKey && state != S::dsFilter)
            db::DatabaseError(rtl::Format("Поле '%s' не может быть изменено", {field.DisplayName()}));
        const int column = field.FieldNo() - 1;
        std::uint8_t* slot = RowOf(target) + selectStatement_->GetFieldDataOffset(column);
        if (!buffer) {
            // Null is set by the indicator alone; the old value bytes stay in the slot and are
            // ignored on reading.
            Store<std::int16_t>(slot, -1);
        } else {
            NativeToSlot(selectStatement_->GetSqlVar(column), slot + 2, field, buffer, Database());
            // Stored after the conversion, so if that throws, a column that was null stays null.
            Store<std::int16_t>(slot, 0);
        }
    }
    // Calculated fields are filled in as rows are read; reporting those writes as changes would
    // notify listeners during plain navigation.
    if (!calcState)
        DataEvent(db::TDataEvent::deFieldChange, &field);
}

// Reads a column from the row passed in, not from the current buffer, so cached rows can be
// examined without moving the cursor.
rtl::Variant TibcDataSet::ColumnValue(const db::TField& field, const std::uint8_t* row)
{
    const int column = field.FieldNo() - 1;
    const std::uint8_t* slot = row + selectStatement_->GetFieldDataOffset(column);
    if (Load<std::int16_t>(slot) == -1)
        return rtl::Variant::Null();
    // At least eight bytes are reserved, because blob ids and 64-bit values need that much
    // whatever DataSize says, plus one for the terminator of a string.
    std::vector<std::uint8_t> native(static_cast<size_t>(std::max(field.DataSize(), 8)) + 1);
    SlotToNative(selectStatement_->GetSqlVar(column), slot + 2, field, native.data(), Database());
    return db::TField::NativeToVariant(field.DataType(), field.Size(), native.data());
}

// ---- events ------------------------------------------------------------------------------

bool TibcDataSet::GetCanModify() { return (availableStatements_ & 0x7u) != 0; }

void TibcDataSet::DoAfterCancel()
{
    db::TDataSet::DoAfterCancel();
    if (AfterPostOrCancel)
        AfterPostOrCancel(*this);
}

void TibcDataSet::DoAfterPost()
{
    db::TDataSet::DoAfterPost();
    if (AfterPostOrCancel)
        AfterPostOrCancel(*this);
}

void TibcDataSet::DoBeforeDelete()
{
    db::TDataSet::DoBeforeDelete();
    // The base event runs first. Without a usable DELETE statement the deletion then ends with
    // EAbort, before the row is touched; editing and inserting do the same with their own
    // statements.
    if (!StatementAvailable(TStatementKind::skDelete))
        throw rtl::EAbort();
}

void TibcDataSet::DoBeforeEdit()
{
    db::TDataSet::DoBeforeEdit();
    if (!StatementAvailable(TStatementKind::skUpdate))
        throw rtl::EAbort();
}

void TibcDataSet::DoBeforeInsert()
{
    db::TDataSet::DoBeforeInsert();
    if (!StatementAvailable(TStatementKind::skInsert))
        throw rtl::EAbort();
}

// ---- filters ---------------------------------------------------------------------------

void TibcDataSet::SetupLocalFilter()
{
    filterExpression_.reset();
    if (localFilter_.empty())
        return;
    try {
        if (!Hooks().compileLocalFilter)
            db::DatabaseError("Локальный фильтр не поддерживается: модуль фильтров не подключён");
        filterExpression_ = Hooks().compileLocalFilter(*this, localFilter_);
    } catch (...) {
        // A filter that fails to compile is forgotten, so that the text and the compiled
        // expression agree and the next open does not fail on it again.
        localFilter_.clear();
        filterExpression_.reset();
        throw;
    }
}

void TibcDataSet::SetLocalFilter(const std::string& text)
{
    const std::string trimmed = rtl::text::Trim(text);
    if (trimmed == localFilter_)
        return;
    if (Active())
        CheckBrowseMode();
    const bool wasFiltering = IsLocalFiltering();
    localFilter_ = trimmed;
    // On a closed set the text is just stored; InternalOpen compiles it once the fields exist.
    if (!Active())
        return;
    SetupLocalFilter();
    // Rows are read again if a filter is now in force or one has just been removed. A filter text
    // stored while filtering is off leaves the view as it is.
    if (IsLocalFiltering() || wasFiltering != IsLocalFiltering()) {
        UpdateCursorPos();
        Resync(db::TResyncMode::Normal);
    }
}

void TibcDataSet::SetFiltered(bool value)
{
    if (value == Filtered())
        return;
    if (!Active()) {
        db::TDataSet::SetFiltered(value);
        return;
    }
    // Both answers are taken before the base call, because changing the flag changes what these
    // methods return.
    const bool sqlBefore = IsSQLFiltering();
    const bool anyBefore = sqlBefore || IsLocalFiltering() || IsProcFiltering();
    db::TDataSet::SetFiltered(value);
    // An SQL filter is part of the query, so switching it means running the query again. Local and
    // handler filters choose among cached rows, for which a resync is enough.
    if (sqlBefore != IsSQLFiltering()) {
        Requery(true, true);
        db::TDataSet::Resync(db::TResyncMode::Normal);
    } else if (anyBefore != (IsSQLFiltering() || IsLocalFiltering() || IsProcFiltering())) {
        UpdateCursorPos();
        Resync(db::TResyncMode::Normal);
    }
}

void TibcDataSet::SetOnFilterRecord(TFilterRecordEvent handler)
{
    db::TDataSet::SetOnFilterRecord(std::move(handler));
    if (Active() && Filtered()) {
        UpdateCursorPos();
        Resync(db::TResyncMode::Center);
    }
}

// ---- transaction callbacks ---------------------------------------------------------------

void TibcDataSet::AboutToCommit(bool retaining)
{
    if (ownCommit_)
        return;
    // A final commit closes a set that is not offline, and an unposted edit would be lost with it,
    // so it is posted while the transaction still lives. A retaining commit leaves the set open
    // and the edit in progress.
    if (!retaining && !HasOption(dsoOffline) && Active() &&
        (State() == db::TDataSetState::dsEdit || State() == db::TDataSetState::dsInsert))
        Post();
    if (BeforeCommit)
        BeforeCommit(*this, retaining);
}

void TibcDataSet::AboutToRollBack(bool retaining)
{
    // An edit begun in the transaction has no place after a final rollback, so it is cancelled
    // rather than posted.
    if (!retaining && Active() && (State() == db::TDataSetState::dsEdit || State() == db::TDataSetState::dsInsert))
        Cancel();
    if (BeforeRollback)
        BeforeRollback(*this, retaining);
}

void TibcDataSet::TransactionCommitted(TibcTransaction& transaction, bool retaining)
{
    if (&transaction != Transaction()) {
        TibcTransaction* own = Transaction();
        // Another transaction's commit becomes visible to this set's own one only at the
        // read-committed levels. A snapshot would go on returning the old rows, so a refresh would
        // bring nothing new.
        const bool readCommitted =
            own && (own->IsolationLevel() == TTransactionIsolationLevel::ReadCommitted ||
                    own->IsolationLevel() == TTransactionIsolationLevel::ReadCommittedNoRecVersion);
        if (AutoRefresh && Active() && !transaction.ReadOnly() && readCommitted) {
            autoRefreshed_ = !ownCommit_;
            QueueRefresh();
        }
        return;
    }
    // The rows and cursor are dealt with before AfterCommit, so its handler sees the set in its
    // final state: closed, or offline with its rows.
    if (!retaining)
        OwnTransactionEnded();
    if (AfterCommit)
        AfterCommit(*this, retaining);
}

void TibcDataSet::OwnTransactionEnded()
{
    // The statement is told first that its transaction is over, so the closing below works with
    // that knowledge.
    selectStatement_->NonRetainingTransactionEnded();
    if (!HasOption(dsoOffline)) {
        Close();
        return;
    }
    // The server closed the cursor with the transaction: an offline set
    // keeps the rows it has and counts as fully fetched, rather than
    // fetching from a cursor that is gone.
    if (Active())
        selectStatement_->Close(false);
}

void TibcDataSet::TransactionRolledBack(bool retaining)
{
    if (retaining) {
        // A retaining rollback leaves the set open, but cached rows may show changes the server
        // has just undone. The set is marked for a refresh; nothing is fetched here.
        refreshPending_ = true;
    } else {
        OwnTransactionEnded();
    }
    if (AfterRollback)
        AfterRollback(*this, retaining);
}

}  // namespace data
