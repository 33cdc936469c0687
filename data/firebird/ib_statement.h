// TibcCustomStatement: one dynamic SQL statement on one database within one
// transaction; TibcStatement: its simple use (open with positional values,
// read the row, execute and get a value back).
//
// SQL text with named parameters (":name", ":"quoted name"", "?name") is
// turned into the positional form the server takes; a name used twice is
// one parameter with two positions sharing one value slot. Statements that
// are not SELECT/INSERT/UPDATE/DELETE/EXECUTE (not EXECUTE BLOCK) are sent
// unchanged, so colon variables of procedure bodies stay intact.
//
// Record buffer (parameters and columns alike): one slot per descriptor
// variable, a 2-byte null indicator (-1 null, 0 value) then the data.
//   output slot: 2 + length + 2 bytes (+2 more for VARCHAR's length prefix)
//   parameter slot: 2 + length (+2 for VARCHAR)
//   example: INTEGER, VARCHAR(10) -> offsets 0 and 8, record size 24
//
// A statement remembers the connection id it was prepared under; after the
// database reconnects it counts as unprepared and prepares again on next
// use without ever sending the old handle to the server.
//
// Text values are UTF-8 here and the connection's code page at the server;
// OCTETS columns and binary blobs carry their bytes unchanged; blobs are
// read whole, segment by segment, with the lengths the server returns.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/firebird/ib_component.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace db {
class TDataSet;
class TParams;
class TFieldDefs;
}  // namespace db

namespace data {

class TibcDatabase;
class TibcTransaction;

// Stored integer n with scale s < 0 reads as n / 10^-s; a value written is
// scaled and rounded half to even.
double ScaledToDouble(std::int64_t stored, int scale);
std::int64_t DoubleToScaled(double value, int scale);

// Milliseconds since 0001-01-01 (day 1), the time-stamp form of the
// desktop engine's date-time buffers.
double DateTimeToTimeStampMs(rtl::TDateTime value);
rtl::TDateTime TimeStampMsToDateTime(double ms);

// The one conversion between a TIMESTAMP, DATE or TIME column slot and a
// date-time; statements (GetField, PutField) and data sets share it, so a
// field buffer means the same day whichever of them filled it. Field
// buffers follow the data-set framework: a date-time is the TDateTime day
// count, a date its whole days (truncated, so a negative date-time keeps
// its day), a time the milliseconds of the day.
rtl::TDateTime SlotDateTime(const XSQLVAR& v, const std::uint8_t* data);
void PutSlotDateTime(const XSQLVAR& v, std::uint8_t* data, rtl::TDateTime value);
std::int32_t BufferDay(rtl::TDateTime value);

// A CHAR or VARCHAR column whose character set is OCTETS (1 in the low byte
// of the sub-type, the collation in the high byte): it holds bytes, not
// text, and every conversion leaves them as they are.
bool IsOctetsColumn(const XSQLVAR& v);

struct IbcParam {
    std::string name;
    bool isOld = false;
    std::vector<int> positions;
    short sqltype = 0;
    short sqllen = 0;
    short sqlscale = 0;
    short* indicator = nullptr;
    char* data = nullptr;
};

// One result of parsing SQL text.
struct ParsedSql {
    std::string text;                 // positional form
    std::vector<IbcParam> params;     // named, in order of first use
    int positions = 0;                // every "?" of the text
    bool hasPositional = false;
    bool hasOld = false;
};
// The parsing rule above; EDatabaseError on an unfinished string, comment
// or quoted name, and on ":" not followed by a name.
ParsedSql ParseSqlText(const std::string& sql);

class TibcCustomStatement : public TibcComponent {
public:
    TibcCustomStatement();
    ~TibcCustomStatement() override;

    TibcDatabase* Database() const { return database_; }
    void SetDatabase(TibcDatabase* database);
    TibcTransaction* Transaction() const { return transaction_; }
    void SetTransaction(TibcTransaction* transaction);
    const std::string& SQL() const { return sql_; }
    void SetSQL(const std::string& sql);
    const std::string& ProcessedSQL() const { return parsed_.text; }
    bool KeepPrepared() const { return keepPrepared_; }
    void SetKeepPrepared(bool value);

    void CheckTransaction();
    void Prepare();
    void UnPrepare(bool raise = true);
    bool GetPrepared() const;

    void InternalOpen(bool withInternalBuffer);
    void Reopen();
    void InternalExec(bool withoutBuffer);
    bool FetchNext();
    void Close(bool raise = true);
    void NonRetainingTransactionEnded() { cursorOpen_ = false; }
    bool IsOpen() const { return open_; }
    bool Eof() const { return eof_; }
    std::int32_t RowsFetched() const { return rowsFetched_; }

    bool GetProducesResultSet() const { return stmtType_ == isc_info_sql_stmt_select || stmtType_ == isc_info_sql_stmt_select_for_upd; }
    int GetSQLType() const { return GetPrepared() ? stmtType_ : 0; }
    int FieldCount() const { return out_ ? out_->sqld : 0; }
    XSQLVAR& GetSqlVar(int index);
    std::int32_t GetFieldDataOffset(int index) const { return offsets_.at(static_cast<size_t>(index)); }
    std::int32_t RecordSize() const { return recordSize_; }
    std::int32_t InternalGetRowsAffected();

    const std::vector<IbcParam>& Params() const { return parsed_.params; }
    int ParamPositionCount() const { return parsed_.positions; }
    void InternalClearParams();
    void SetParam(int index, const rtl::Variant& value);
    void SetParamByName(const std::string& name, const rtl::Variant& value);
    IbcParam& ParamByName(const std::string& name);
    bool HasParam(const std::string& name) const;

    // ---- binding for data sets ----
    // Each named parameter takes the value of the field of that name (when
    // fields is given and has one), else of the parameter of that name in
    // params, else null; all its positions share the value.
    void SetParamsFrom(const db::TDataSet* fields, const db::TParams* params);
    // Each named parameter that names an output column of other reads
    // straight from that column's slot: in oldRecord for an old-value
    // parameter, in newRecord otherwise (no copy; the input variable takes
    // the column's type). Others take a non-null value from params. The
    // parameter buffer counts as unbound afterwards.
    void BindParamsFrom(TibcCustomStatement& other, char* oldRecord, const db::TParams* params, char* newRecord);
    // Every named parameter matches a column of other with the same type,
    // length and scale, or is in params.
    bool CanBindParamsFrom(TibcCustomStatement& other, const db::TParams* params);
    // The master changed: a bound parameter buffer becomes all nulls.
    void MasterSourceChanged();
    // The last input position (the record key of a generated statement)
    // reads its indicator and value from slot.
    void BindDBKeyParam(char* slot);
    // The first output column (a generated select lists RDB$DB_KEY first)
    // is fetched into slot.
    void BindDBKeyField(char* slot);
    // This statement's output columns take type, scale, sub-type and length
    // of the mapped columns of main (columnMap[i] = main's column of our
    // column i), so the server delivers values in main's layout.
    void AdaptFetchTarget(TibcCustomStatement& main, const std::vector<int>& columnMap);
    // Binds our column i to the slot of main's column columnMap[i] in a
    // record of main's layout.
    void BindFetchTo(TibcCustomStatement& main, char* record, const std::vector<int>& columnMap);
    // The data set's field definitions from the output columns and the
    // database's metadata cache; with firstIsDbKey column 0 is RDB$DB_KEY
    // (hidden, read-only).
    void InitFieldDefs(db::TFieldDefs& defs, bool firstIsDbKey);
    // The origin relation and field of an output column (trimmed, as the
    // server describes them; empty for an expression).
    std::string ColumnRelation(int index);
    std::string ColumnOrigin(int index);
    // The output column's alias as text of this program.
    std::string ColumnAlias(int index);

    XSQLVAR* FindSqlVar(const std::string& name);
    static int IndexOfSqlVar(const XSQLDA* area, const std::string& name);
    int FieldIndex(const std::string& name) const;
    void BindFetchBuffer(char* record);
    void ClearFetchBuffer(char* record);
    static std::int32_t CalcRecordSize(const XSQLDA* area, std::vector<std::int32_t>& offsets);

    // Column values (1-based column in GetField/PutField, field-buffer forms).
    bool GetField(int column, const char* record, char format, void* fieldBuffer);
    void PutField(int column, char* record, char format, const void* fieldBuffer);
    void SetXsqlvarValue(XSQLVAR& var, const rtl::Variant& value);
    void SetXsqlvarValue(const XSQLVAR& var, char* data, short* indicator, const rtl::Variant& value);
    rtl::Variant GetXsqlvarValue(const XSQLVAR& var, const char* data, const short* indicator);
    rtl::Variant GetFieldValueFrom(int index, const char* record);
    void SetFieldValueAt(int index, char* record, const rtl::Variant& value);
    std::string ReadBlobAsString(ISC_QUAD blobId);
    void ReadBlobToStream(ISC_QUAD blobId, rtl::TStream& stream);

protected:
    void HandleConnectionLossage() override;
    TibcDatabase* EffectiveDatabase() const;
    void ParseSQL();
    void PrepareParams();
    void BindParamBuffer();
    void Execute2(XSQLDA* out);
    void FreeInternalBuffer() { internalBuffer_.clear(); }
    bool HasInternalRow() const { return !internalBuffer_.empty() && rowsFetched_ > 0; }
    char* InternalBuffer() { return internalBuffer_.empty() ? nullptr : internalBuffer_.data(); }
    void CloseCursor(bool raise);
    void InternalClose(bool raise);

    struct AreaDeleter {
        void operator()(XSQLDA* p) const { std::free(p); }
    };
    using Area = std::unique_ptr<XSQLDA, AreaDeleter>;
    static Area NewArea(int n);

    TibcDatabase* database_ = nullptr;
    TibcTransaction* transaction_ = nullptr;
    std::string sql_;
    ParsedSql parsed_;
    std::string serverSql_;
    isc_stmt_handle handle_ = 0;
    std::int32_t preparedConnectionId_ = 0;
    bool keepPrepared_ = true;
    Area in_, out_;
    std::vector<std::int32_t> offsets_;
    std::int32_t recordSize_ = 0;
    std::vector<char> paramBuffer_;
    bool paramBufferBound_ = false;
    std::vector<char> internalBuffer_;
    bool open_ = false, cursorOpen_ = false, eof_ = false;
    std::int32_t rowsFetched_ = 0;
    int stmtType_ = 0;
};

class TibcStatement : public TibcCustomStatement {
public:
    std::int32_t RowsAffected = -1;

    void Open();
    void Open(const std::vector<rtl::Variant>& values);
    void OpenSQL(const std::string& sql);
    void SetParamValues(const std::vector<rtl::Variant>& values);
    void CheckParamCount(int n);
    void ClearParams();

    rtl::Variant GetFieldValue(int index);
    bool FieldIsNull(int index);
    rtl::Variant GetFieldValues(bool asArray = false);
    std::string FieldName(int index);

    enum : int { efAlwaysArray = 1, efNoValue = 2, efNullWhenNoRow = 4 };
    rtl::Variant InternalExecute(int flags);
    rtl::Variant Execute() { return ExecuteWithFlags(0); }
    rtl::Variant ExecuteWithFlags(int flags);
    rtl::Variant ExecutePrepared(bool asArray);
    rtl::Variant ExecuteSQL(const std::string& sql) { return ExecuteSQLWith(sql, {}); }
    rtl::Variant ExecuteSQLWith(const std::string& sql, const std::vector<rtl::Variant>& values);

    ISC_QUAD GetFieldBlobID(const std::string& name);
    void ReadBlobToStream(const std::string& name, rtl::TStream& stream);
    using TibcCustomStatement::ReadBlobToStream;
};

}  // namespace data
