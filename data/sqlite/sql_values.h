// SQL values of the SQLite layer: the value type tags and the declared-type
// table, the text forms of dates and times, and the tagged byte encoding of
// one value that packed result sets and the remote protocol are made of.
//
// The tagged encoding is a wire format shared with remote peers; never change
// what a head writes. A value begins with a head, an unsigned varint of at
// most 32 bits: form = head & 7, payload = head >> 3.
//
//   form  meaning                   payload      bytes that follow
//   0     packed result set         0            varint length, the set
//   1     64-bit integer            0            zigzag varint
//   2     float                     0            8 bytes, little-endian
//   3     text                      byte length  UTF-8 bytes
//   4     blob                      byte length  bytes
//   5     null                      0            nothing
//   6     integer 0..0x1FFFFFFF     the value    nothing
//   7     integer -0x1FFFFFFF..-1   -value       nothing
//
// Worked example: 300 is 0xE6 0x12 (300*8+6 = 2406 as a varint), -1 is 0x0F,
// "ab" is 0x13 'a' 'b', NULL is 0x05, 536870912 is 0x01 0x80 0x80 0x80 0x80 0x04.
//
// Every reader takes outside bytes: lengths are checked against what is left
// before anything is read, so a damaged value stops with an error and never
// reads past its data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/open_array.h"
#include "core/values/byte_encoding.h"
#include "core/values/prop_list.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace data {

using rtl::IntfPtr;
using rtl::Variant;
using VariantArray = std::vector<Variant>;
using ArgList = std::span<const core::TVarRec>;
using NamedParams = IntfPtr<core::IPropList>;

// An SQLite failure: ResultCode is SQLite's primary code and ExtendedCode its
// extended code, both 0 for errors of our own.
class ESqliteError : public rtl::Exception {
public:
    explicit ESqliteError(std::string message, std::int32_t resultCode = 0, std::int32_t extendedCode = 0)
        : Exception(std::move(message)), resultCode_(resultCode), extendedCode_(extendedCode) {}
    // From a failed call: the handle's error when it has one, else the
    // library's text for the code; "message: text" or "SQLite: text".
    ESqliteError(std::string_view message, sqlite3* db, int resultCode);

    std::int32_t ResultCode() const noexcept { return resultCode_; }
    std::int32_t ExtendedCode() const noexcept { return extendedCode_; }

private:
    std::int32_t resultCode_;
    std::int32_t extendedCode_;
};

// The server could not start for a reason its user can mend: its port is
// held by another program (or another copy of this one), or the station
// has no key to check its clients by.
class ESqliteServerNotStarted : public ESqliteError {
public:
    enum class TReason { PortTaken, NoStationKey };
    ESqliteServerNotStarted(std::string message, TReason reason, std::uint16_t port)
        : ESqliteError(std::move(message)), reason_(reason), port_(port) {}
    TReason Reason() const noexcept { return reason_; }
    std::uint16_t Port() const noexcept { return port_; }

private:
    TReason reason_;
    std::uint16_t port_;
};

// Value type tags; low three bits are a storage class, 0 an extended type.
enum : std::int32_t {
    kTagResultSet = 0,
    kTagInteger = 1,
    kTagFloat = 2,
    kTagText = 3,
    kTagBlob = 4,
    kTagAny = 8,
    kTagDateTime = 16,
    kTagDate = 24,
    kTagTime = 32,
    kTagBoolean = 40,
    kTagJulianDay = 48,
    kTagUnixTime = 56,
};
// Storage classes of one value (SQLite's fundamental types).
enum : std::uint32_t { kSqlInteger = 1, kSqlFloat = 2, kSqlText = 3, kSqlBlob = 4, kSqlNull = 5 };
// Declared-type subtypes.
enum : std::uint8_t { kSubNone = 0, kSubSmallInt = 1, kSubInt = 2, kSubMoney = 3, kSubFixedChar = 4 };

std::string SqlValueTypeName(std::int32_t tag);

struct TDeclType {
    std::int32_t tag = kTagAny;
    std::uint8_t subType = 0;
    std::int32_t size = 0;
};
TDeclType ParseDeclType(std::string_view decl);

// One column of a typed row buffer; Offset is its place in the row.
struct TsqColumnDef {
    std::int32_t ValueType = kTagAny;
    std::uint8_t SubType = 0;
    std::int32_t Offset = 0;
    std::int32_t Size = 0;
};
using TsqColumnDefs = std::vector<TsqColumnDef>;
// Wire form: varint count, then per column the tag and the size as varints.
void WriteColumnDefs(core::TByteSlice& w, const TsqColumnDefs& defs);
TsqColumnDefs ReadColumnDefs(core::TByteSlice& r);

// Number texts of SQL values always use "." as the decimal separator.
const rtl::FormatSettings& PointFormatSettings();

// Date and time text forms: "yyyy-mm-dd", "hh:nn[:ss[.zzz]]".
std::string DateToSqliteStr(rtl::TDateTime t);
std::string TimeToSqliteStr(rtl::TDateTime t);
std::string DateTimeToSqliteStr(rtl::TDateTime t);
rtl::TDateTime SqliteStrToDate(std::string_view text);
rtl::TDateTime SqliteStrToTime(std::string_view text);
// Date, optional "T" or blanks, time, optional zone (Z, +hh[:mm], -hh[:mm]);
// with a zone the result is universal time. The empty text gives 0.
rtl::TDateTime SqliteStrToDateTime(std::string_view text);
bool IsAllDigits(std::string_view text);
// NULL/empty 0; integers Unix seconds; floats Julian day numbers; digit
// texts Unix seconds; other texts the date-time text form.
rtl::TDateTime VariantToDateTime(const Variant& v);
rtl::TDateTime UnixSecondsToDateTime(double seconds);
double DateTimeToUnixSeconds(rtl::TDateTime t);
// "%f Julian cannot be represented as a DateTime" outside the date range.
rtl::TDateTime JulianToDateTime(double julian);
double DateTimeToJulian(rtl::TDateTime t);

// One value read in place: Ptr points into the reader's bytes (text, blob).
struct TSqlValue {
    std::uint32_t StorageClass = kSqlNull;
    std::int32_t Length = 0;
    const std::uint8_t* Ptr = nullptr;
    std::int64_t Int = 0;
    double Float = 0;
    std::string_view Text() const { return {reinterpret_cast<const char*>(Ptr), static_cast<size_t>(Length)}; }
};

// A bounded reader over bytes held elsewhere, for values read in place.
// Errors are those of the byte reader.
struct TValueCursor {
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;

    std::int64_t Remaining() const { return end - p; }
    const std::uint8_t* Take(std::int64_t n);
    std::uint32_t ReadVarUInt();
    std::int64_t ReadVarInt64();
    double ReadDouble();
};

// Writers append to the slice.
void WriteIntValue(core::TByteSlice& w, std::int64_t v);
void WriteFloatValue(core::TByteSlice& w, double v);
// Texts are UTF-8 inside the system, so the wide, 8-bit and UTF-8 writers
// write the same bytes; they stay apart for the callers that name them.
void WriteWideTextValue(core::TByteSlice& w, std::string_view text);
void WriteAnsiTextValue(core::TByteSlice& w, const char* p, std::int64_t n);
void WriteUtf8TextValue(core::TByteSlice& w, std::string_view text);
void WriteBlobValue(core::TByteSlice& w, const void* p, std::int64_t n);
void WriteNullValue(core::TByteSlice& w);
void WriteVariantValue(core::TByteSlice& w, const Variant& v);
void WriteArgValue(core::TByteSlice& w, const core::TVarRec& arg);
// Varint count, then name (varint length, UTF-8) and tagged value per entry.
void WriteSqlPropList(core::TByteSlice& w, const NamedParams& list);
void WriteStatementRow(core::TByteSlice& w, sqlite3_stmt* stmt, int columnCount);

// Readers from a head.
TSqlValue ReadValue(TValueCursor& r);
void SkipValue(TValueCursor& r);
Variant ReadVariantValue(TValueCursor& r);
TSqlValue ReadValue(core::TByteSlice& r);
void SkipValue(core::TByteSlice& r);
Variant ReadVariantValue(core::TByteSlice& r);
NamedParams ReadSqlPropList(core::TByteSlice& r, bool nilWhenEmpty);

// Server-side binding of a parameter block; sharedPos starts at -1 and keeps
// the position after the last positional value bound, so that the
// statements of one text take their positional values in turn.
void BindValueFromReader(sqlite3_stmt* stmt, int index, core::TByteSlice& r);
void BindParamsFromReader(sqlite3_stmt* stmt, core::TByteSlice& r, std::int32_t& sharedPos);
inline constexpr int kMaxNamedParams = 128;

}  // namespace data
