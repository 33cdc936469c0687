// Column values: conversions between the server's representation in a
// statement's slots, the data sets' field buffers and dynamic values.
//
// Field-buffer forms: string = characters + zero byte (UTF-8 here); GUID =
// the 16 raw bytes of a CHAR(16) column ("#"); integers in their width
// (boolean: its column's integer); float, currency and scaled integers = 8-
// byte double; date-time = double milliseconds of the time stamp (day 1 =
// 0001-01-01); date = int32 day number; time = int32 milliseconds of the
// day; blob = the 8-byte id. Server times have 1/10,000 s; we keep ms.
//
// OCTETS columns hold bytes, in which a zero byte is data, so their forms
// never end at a terminator and never pass the text conversion, whatever
// the format character: a CHAR gives its column-length raw bytes (the
// server pads it with zero bytes), a VARCHAR a 16-bit length and then its
// bytes -- the framework's fixed and variable byte forms (db_types.h).
// As dynamic values they are strings of the raw bytes; a byte array is
// taken as its bytes.
#include <cmath>
#include <cstring>

#include "core/base/unaligned.h"
#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using core::unaligned::Load;
using core::unaligned::Store;
namespace {

constexpr std::int64_t kPowers[19] = {1LL,
                                      10LL,
                                      100LL,
                                      1000LL,
                                      10000LL,
                                      100000LL,
                                      1000000LL,
                                      10000000LL,
                                      100000000LL,
                                      1000000000LL,
                                      10000000000LL,
                                      100000000000LL,
                                      1000000000000LL,
                                      10000000000000LL,
                                      100000000000000LL,
                                      1000000000000000LL,
                                      10000000000000000LL,
                                      100000000000000000LL,
                                      1000000000000000000LL};

// The sign is ignored here; the callers choose between dividing and multiplying. 10^18 is the
// largest power of ten that fits in 64 signed bits, hence the limit of 18.
std::int64_t Power(int scale)
{
    const int k = scale < 0 ? -scale : scale;
    if (k > 18)
        throw EDatabaseError("Недопустимый масштаб числа: " + std::to_string(scale));
    return kPowers[k];
}

constexpr double kMsPerDay = 86400000.0;

}  // namespace

bool IsOctetsColumn(const XSQLVAR& v)
{
    // The low bit of sqltype only says that the column is nullable, so it is cleared before the
    // type is compared, here and in the switches below. The low byte of sqlsubtype is the
    // character set; the collation above it must not affect the test.
    const int type = v.sqltype & ~1;
    return (type == SQL_TEXT || type == SQL_VARYING) && (v.sqlsubtype & 0xFF) == 1;
}

double ScaledToDouble(std::int64_t stored, int scale)
{
    if (scale == 0)
        return static_cast<double>(stored);
    // A negative scale counts decimal places: 12345 with scale -2 gives 123.45. The division runs
    // in long double, so where that type is wider than double the value is rounded only once, at
    // the end.
    const auto p = static_cast<long double>(Power(scale));
    return static_cast<double>(scale < 0 ? stored / p : stored * p);
}

std::int64_t DoubleToScaled(double value, int scale)
{
    // Inverse of ScaledToDouble: 123.45 with scale -2 gives 12345. Ties go to the even neighbour,
    // so 0.125 with scale -2 becomes 12.5 and is stored as 12.
    const auto p = static_cast<long double>(Power(scale));
    const long double x = scale < 0 ? value * p : value / p;
    return rtl::RoundToInt64(x, rtl::Rounding::HalfEven);
}

double DateTimeToTimeStampMs(rtl::TDateTime value)
{
    // Day 2 at 00:00:01 gives 2 * 86,400,000 + 1,000 = 172,801,000.
    const rtl::TimeStamp ts = rtl::DateTimeToTimeStamp(value);
    return static_cast<double>(ts.date) * kMsPerDay + ts.time;
}

rtl::TDateTime TimeStampMsToDateTime(double ms)
{
    // Splits the count back into day and time: 172,801,000 gives day 2 and 1,000 ms. Floor rather
    // than truncation keeps the rest from going negative when ms is below zero: -1 gives day -1
    // and 86,399,999 ms.
    const double days = std::floor(ms / kMsPerDay);
    const double rest = ms - days * kMsPerDay;
    return rtl::TimeStampToDateTime(
        rtl::TimeStamp{static_cast<std::int32_t>(rtl::RoundToInt32(rest, rtl::Rounding::HalfEven)),
                       static_cast<std::int32_t>(days)});
}

// Reads a date, time or time stamp slot as a TDateTime. The caller has already ruled out NULL,
// since the indicator is not looked at here. Load is used because a slot inside a record need not
// be aligned.
rtl::TDateTime SlotDateTime(const XSQLVAR& v, const std::uint8_t* data)
{
    switch (v.sqltype & ~1) {
    case SQL_TIMESTAMP: return rtl::FromFirebirdTimestamp({Load<ISC_DATE>(data), Load<ISC_TIME>(data + 4)});
    case SQL_TYPE_DATE: return rtl::FromFirebirdTimestamp({Load<ISC_DATE>(data), 0});
    case SQL_TYPE_TIME: {
        // Server ticks become a fraction of a day: noon is 432,000,000 ticks of 864,000,000, which
        // gives 0.5. The day part stays zero.
        const double t = static_cast<double>(Load<ISC_TIME>(data)) / (ISC_TIME_SECONDS_PRECISION * 86400.0);
        return rtl::TDateTime(t);
    }
    default: throw EDatabaseError("Недопустимое преобразование столбца даты");
    }
}

void PutSlotDateTime(const XSQLVAR& v, std::uint8_t* data, rtl::TDateTime value)
{
    // The whole value is converted and then only the parts the column has are stored, so a date
    // column drops the time and a time column drops the day. The caller sets the indicator.
    const auto fb = rtl::ToFirebirdTimestamp(value);
    switch (v.sqltype & ~1) {
    case SQL_TIMESTAMP:
        Store<ISC_DATE>(data, fb.date);
        Store<ISC_TIME>(data + 4, fb.time);
        break;
    case SQL_TYPE_DATE: Store<ISC_DATE>(data, fb.date); break;
    case SQL_TYPE_TIME: Store<ISC_TIME>(data, fb.time); break;
    default: throw EDatabaseError("Недопустимое преобразование столбца даты");
    }
}

// The day number counts from the TDateTime base date, and PutField turns it back into a TDateTime
// without any offset.
std::int32_t BufferDay(rtl::TDateTime value) { return static_cast<std::int32_t>(std::trunc(value.Value())); }

// --- field buffers ------------------------------------------------------------

bool TibcCustomStatement::GetField(int column, const char* record, char format, void* fieldBuffer)
{
    // Returns true when the column holds a value. False means NULL, a column outside
    // 1..FieldCount() or no record, so callers cannot tell these apart. A null fieldBuffer asks
    // only whether there is a value and copies nothing.
    if (column < 1 || column > FieldCount() || !record)
        return false;
    const XSQLVAR& v = out_->sqlvar[column - 1];
    // A slot is a 2-byte NULL indicator followed at once by the data. Columns count from 1 here,
    // while sqlvar and offsets_ count from 0.
    const char* slot = record + offsets_[static_cast<size_t>(column - 1)];
    if (Load<short>(slot) == -1)
        return false;
    const char* data = slot + 2;
    auto* out = static_cast<char*>(fieldBuffer);
    TibcDatabase* db = EffectiveDatabase();
    // The size is taken after the conversion, which can change the number of bytes, and one more
    // byte is copied for the terminator. The caller's buffer must have room for the converted
    // text, as its size is not known here.
    auto putText = [&](std::string text) {
        if (out) {
            text = db->FromServerText(text);
            std::memcpy(out, text.c_str(), text.size() + 1);
        }
    };
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        // The stored length is capped at the column length, so a wrong length in the record cannot
        // make the copy run past the slot.
        const auto len = std::min<int>(Load<unsigned short>(data), v.sqllen);
        if (IsOctetsColumn(v)) {
            if (out) {
                Store<unsigned short>(out, static_cast<unsigned short>(len));
                std::memcpy(out + 2, data + 2, static_cast<size_t>(len));
            }
            return true;
        }
        putText(std::string(data + 2, static_cast<size_t>(len)));
        return true;
    }
    case SQL_TEXT:
        // Exactly sqllen bytes are copied, with no terminator and no trimming.
        if (format == '#' || IsOctetsColumn(v)) {
            if (out)
                std::memcpy(out, data, static_cast<size_t>(v.sqllen));
        } else {
            std::string text(data, static_cast<size_t>(v.sqllen));
            // The blanks that pad a CHAR are removed before conversion. For an all-blank value the
            // search gives npos, and npos + 1 wraps to 0, so the whole text is erased and the
            // field is an empty string.
            text.erase(text.find_last_not_of(' ') + 1);
            putText(text);
        }
        return true;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_BLOB:
        // Doubles and blob ids are both 8 bytes and pass unchanged; for a blob the caller gets the
        // id, not the content.
        if (out)
            std::memcpy(out, data, 8);
        return true;
    case SQL_FLOAT:
        // The buffer form is a double, so the 4-byte value is widened, and PutField narrows it
        // again.
        if (out)
            Store<double>(out, Load<float>(data));
        return true;
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64: {
        const int type = v.sqltype & ~1;
        // Each width is loaded as a signed type, so negative values keep their sign when widened
        // to 64 bits.
        const std::int64_t n = type == SQL_LONG ? Load<std::int32_t>(data)
                               : type == SQL_SHORT ? Load<std::int16_t>(data)
                                                   : Load<std::int64_t>(data);
        if (!out)
            return true;
        // A scaled column always fills 8 bytes, even when it is stored as a SMALLINT: 12345 with
        // scale -2 arrives as the double 123.45. Unscaled columns keep their own width of 2, 4 or
        // 8 bytes.
        if (v.sqlscale != 0)
            Store<double>(out, ScaledToDouble(n, v.sqlscale));
        else if (type == SQL_LONG)
            Store<std::int32_t>(out, static_cast<std::int32_t>(n));
        else if (type == SQL_SHORT)
            Store<std::int16_t>(out, static_cast<std::int16_t>(n));
        else
            Store<std::int64_t>(out, n);
        return true;
    }
    case SQL_TIMESTAMP:
        // The buffer gets the TDateTime number itself, days with the time of day as a fraction,
        // which is what PutField reads back.
        if (out)
            Store<double>(out, SlotDateTime(v, reinterpret_cast<const std::uint8_t*>(data)).Value());
        return true;
    case SQL_TYPE_DATE:
        if (out)
            Store<std::int32_t>(out, BufferDay(SlotDateTime(v, reinterpret_cast<const std::uint8_t*>(data))));
        return true;
    case SQL_TYPE_TIME:
        // Ten server ticks make a millisecond; the division drops the rest, so 432,000,009 becomes
        // 43,200,000.
        if (out)
            Store<std::int32_t>(out, static_cast<std::int32_t>(Load<ISC_TIME>(data) / 10));
        return true;
    case SQL_QUAD:
    case SQL_ARRAY:
        // Reached only for arrays that hold a value, as a NULL one has already returned false.
        throw EDatabaseError("This field can not be getted this way");
    default:
        return fieldBuffer == nullptr;
    }
}

void TibcCustomStatement::PutField(int column, char* record, char format, const void* fieldBuffer)
{
    // Unlike GetField, a bad column or a missing record raises here, so a write cannot be lost
    // unnoticed.
    if (column < 1 || column > FieldCount() || !record)
        throw EDatabaseError("Invalid field index");
    const XSQLVAR& v = out_->sqlvar[column - 1];
    char* slot = record + offsets_[static_cast<size_t>(column - 1)];
    // A null buffer stores NULL. Only the indicator changes and the old data bytes stay in the
    // slot, so readers must check the indicator first.
    if (!fieldBuffer) {
        Store<short>(slot, -1);
        return;
    }
    Store<short>(slot, 0);
    char* data = slot + 2;
    const auto* in = static_cast<const char*>(fieldBuffer);
    TibcDatabase* db = EffectiveDatabase();
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        if (IsOctetsColumn(v)) {
            // The buffer starts with its own 16-bit length, so zero bytes inside the value
            // survive. A longer value is cut to the column length to stay within the slot.
            const auto len = std::min<int>(Load<unsigned short>(in), v.sqllen);
            Store<unsigned short>(data, static_cast<unsigned short>(len));
            std::memcpy(data + 2, in + 2, static_cast<size_t>(len));
            break;
        }
        // The text is read up to its zero byte. The column limit is applied after conversion,
        // because sqllen counts bytes in the server's encoding; longer text is cut without an
        // error.
        std::string text = db->ToServerText(in);
        if (text.size() > static_cast<size_t>(v.sqllen))
            text.resize(static_cast<size_t>(v.sqllen));
        Store<unsigned short>(data, static_cast<unsigned short>(text.size()));
        std::memcpy(data + 2, text.data(), text.size());
        break;
    }
    case SQL_TEXT:
        if (format == '#' || IsOctetsColumn(v)) {
            // Reads sqllen bytes whatever the value, so the caller must supply a buffer of the
            // full column length.
            std::memcpy(data, in, static_cast<size_t>(v.sqllen));
        } else {
            std::string text = db->ToServerText(in);
            // One resize both cuts and pads: with sqllen 5, "ab" becomes "ab" and three blanks,
            // and "abcdefg" becomes "abcde".
            text.resize(static_cast<size_t>(v.sqllen), ' ');
            std::memcpy(data, text.data(), text.size());
        }
        break;
    case SQL_DOUBLE:
    case SQL_BLOB:
    case SQL_D_FLOAT: std::memcpy(data, in, 8); break;
    case SQL_FLOAT: Store<float>(data, static_cast<float>(Load<double>(in))); break;
    case SQL_LONG:
        // Mirrors GetField: a scaled column takes an 8-byte double from the buffer, an unscaled
        // one an integer of the column's own width.
        if (v.sqlscale != 0)
            Store<std::int32_t>(data, static_cast<std::int32_t>(DoubleToScaled(Load<double>(in), v.sqlscale)));
        else
            std::memcpy(data, in, 4);
        break;
    case SQL_SHORT:
        if (v.sqlscale != 0)
            Store<std::int16_t>(data, static_cast<std::int16_t>(DoubleToScaled(Load<double>(in), v.sqlscale)));
        else
            std::memcpy(data, in, 2);
        break;
    case SQL_INT64:
        if (v.sqlscale != 0)
            Store<std::int64_t>(data, DoubleToScaled(Load<double>(in), v.sqlscale));
        else
            std::memcpy(data, in, 8);
        break;
    case SQL_TIMESTAMP: PutSlotDateTime(v, reinterpret_cast<std::uint8_t*>(data), rtl::TDateTime(Load<double>(in))); break;
    case SQL_TYPE_DATE: PutSlotDateTime(v, reinterpret_cast<std::uint8_t*>(data), rtl::TDateTime(static_cast<double>(Load<std::int32_t>(in)))); break;
    // Milliseconds become server ticks. The last one of a day, 86,399,999, gives 863,999,990,
    // which fits in 32 bits.
    case SQL_TYPE_TIME: Store<ISC_TIME>(data, static_cast<ISC_TIME>(Load<std::int32_t>(in)) * 10); break;
    default: break;
    }
}

// --- dynamic values -------------------------------------------------------------

void TibcCustomStatement::SetXsqlvarValue(XSQLVAR& var, const rtl::Variant& value)
{
    // Writes to the descriptor's own data and indicator, which must already be allocated. The
    // overload below takes them separately, so SetFieldValueAt can use it on a slot inside a
    // record.
    SetXsqlvarValue(var, var.sqldata, var.sqlind, value);
}

void TibcCustomStatement::SetXsqlvarValue(const XSQLVAR& v, char* data, short* indicator, const rtl::Variant& value)
{
    // Empty and Null both store NULL, leaving the data bytes as they were.
    if (value.IsEmpty() || value.IsNull()) {
        Store<short>(reinterpret_cast<char*>(indicator), -1);
        return;
    }
    Store<short>(reinterpret_cast<char*>(indicator), 0);
    const bool isBool = value.VType() == rtl::varBoolean;
    switch (v.sqltype & ~1) {
    case SQL_LONG:
        if (v.sqlscale != 0)
            Store<std::int32_t>(data, static_cast<std::int32_t>(DoubleToScaled(rtl::VarToDouble(value), v.sqlscale)));
        else
            Store<std::int32_t>(data, isBool ? (value.BoolValue() ? 1 : 0) : rtl::VarToInt(value));
        break;
    case SQL_SHORT:
        if (v.sqlscale != 0)
            Store<std::int16_t>(data, static_cast<std::int16_t>(DoubleToScaled(rtl::VarToDouble(value), v.sqlscale)));
        else
            Store<std::int16_t>(data, static_cast<std::int16_t>(isBool ? (value.BoolValue() ? 1 : 0) : rtl::VarToInt(value)));
        break;
    case SQL_INT64:
        if (v.sqlscale != 0)
            Store<std::int64_t>(data, DoubleToScaled(rtl::VarToDouble(value), v.sqlscale));
        else
            Store<std::int64_t>(data, isBool ? (value.BoolValue() ? -1 : 0) : rtl::VarToInt64(value));
        break;
    case SQL_FLOAT: Store<float>(data, static_cast<float>(rtl::VarToDouble(value))); break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: Store<double>(data, rtl::VarToDouble(value)); break;
    // The value is the id of an existing blob as a 64-bit number, not its content.
    case SQL_BLOB: Store<std::int64_t>(data, rtl::VarToInt64(value)); break;
    case SQL_VARYING:
    case SQL_TEXT: {
        const bool octets = IsOctetsColumn(v);
        std::string text;
        // OCTETS values skip ToServerText, which could change their bytes. An array is taken byte
        // by byte, and other values through their string form.
        if (octets && value.IsArray()) {
            const auto bytes = rtl::VarArrayBytes(value);
            text.assign(bytes.begin(), bytes.end());
        } else {
            text = octets ? rtl::VarToStr(value) : EffectiveDatabase()->ToServerText(rtl::VarToStr(value));
        }
        // The cut comes before the length is stored, so the length word and the copied bytes agree
        // and neither exceeds the column.
        if (text.size() > static_cast<size_t>(v.sqllen))
            text.resize(static_cast<size_t>(v.sqllen));
        if ((v.sqltype & ~1) == SQL_VARYING) {
            Store<unsigned short>(data, static_cast<unsigned short>(text.size()));
            std::memcpy(data + 2, text.data(), text.size());
        } else {
            // A fixed column is filled to its full length, with zero bytes for OCTETS and blanks
            // for text, so no bytes of an earlier value remain.
            text.resize(static_cast<size_t>(v.sqllen), octets ? '\0' : ' ');
            std::memcpy(data, text.data(), text.size());
        }
        break;
    }
    case SQL_TIMESTAMP: {
        const auto fb = rtl::ToFirebirdTimestamp(rtl::VarToDateTime(value));
        Store<ISC_TIMESTAMP>(data, ISC_TIMESTAMP{fb.date, fb.time});
        break;
    }
    case SQL_TYPE_DATE: {
        const double d = std::floor(rtl::VarToDateTime(value).Value());
        Store<ISC_DATE>(data, rtl::ToFirebirdTimestamp(rtl::TDateTime(d)).date);
        break;
    }
    case SQL_TYPE_TIME: {
        const double t = rtl::VarToDateTime(value).Value();
        // Only the time of day counts. In a TDateTime below zero the fraction still runs forward
        // from midnight, so its sign is dropped: -1.25 gives 0.25, which is 06:00.
        const double frac = std::fabs(t - std::trunc(t));
        Store<ISC_TIME>(data, rtl::ToFirebirdTimestamp(rtl::TDateTime(frac)).time);
        break;
    }
    // A column type with no conversion is stored as NULL, replacing the 0 written to the indicator
    // above.
    default: Store<short>(reinterpret_cast<char*>(indicator), -1); break;
    }
}

rtl::Variant TibcCustomStatement::GetXsqlvarValue(const XSQLVAR& v, const char* data, const short* indicator)
{
    // The indicator may lie unaligned inside a record, so it is read with Load and not through the
    // pointer.
    if (Load<short>(reinterpret_cast<const char*>(indicator)) == -1)
        return rtl::Variant::Null();
    TibcDatabase* db = EffectiveDatabase();
    switch (v.sqltype & ~1) {
    case SQL_TIMESTAMP: {
        const auto ts = Load<ISC_TIMESTAMP>(data);
        return rtl::Variant(rtl::FromFirebirdTimestamp({ts.timestamp_date, ts.timestamp_time}).Value());
    }
    case SQL_TYPE_DATE: return rtl::Variant(rtl::FromFirebirdTimestamp({Load<ISC_DATE>(data), 0}));
    case SQL_TYPE_TIME: {
        // The server's day number for TDateTime 0 is paired with the stored time, so the day part
        // cancels out and just the fraction of a day is left.
        const double t = rtl::FromFirebirdTimestamp({rtl::ToFirebirdTimestamp(rtl::TDateTime(0)).date, Load<ISC_TIME>(data)}).Value();
        return rtl::Variant(rtl::TDateTime(t));
    }
    case SQL_VARYING: {
        const auto len = std::min<int>(Load<unsigned short>(data), v.sqllen);
        std::string bytes(data + 2, static_cast<size_t>(len));
        return rtl::Variant(IsOctetsColumn(v) ? bytes : db->FromServerText(bytes));
    }
    case SQL_TEXT: {
        // OCTETS keep their full length, with any zero padding. Text loses its trailing blanks
        // before conversion, and an all-blank value becomes an empty string.
        std::string text(data, static_cast<size_t>(v.sqllen));
        if (IsOctetsColumn(v))
            return rtl::Variant(text);
        text.erase(text.find_last_not_of(' ') + 1);
        return rtl::Variant(db->FromServerText(text));
    }
    case SQL_FLOAT: return rtl::Variant(static_cast<double>(Load<float>(data)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return rtl::Variant(Load<double>(data));
    case SQL_LONG:
        // Without a scale the integer keeps the column's width; with one it becomes a double, as
        // in GetField.
        return v.sqlscale == 0 ? rtl::Variant(Load<std::int32_t>(data))
                               : rtl::Variant(ScaledToDouble(Load<std::int32_t>(data), v.sqlscale));
    case SQL_SHORT:
        return v.sqlscale == 0 ? rtl::Variant(static_cast<short>(Load<std::int16_t>(data)))
                               : rtl::Variant(ScaledToDouble(Load<std::int16_t>(data), v.sqlscale));
    case SQL_INT64:
        return v.sqlscale == 0 ? rtl::Variant(static_cast<long long>(Load<std::int64_t>(data)))
                               : rtl::Variant(ScaledToDouble(Load<std::int64_t>(data), v.sqlscale));
    case SQL_BLOB: {
        // The whole blob is read into memory, which calls the server and needs the transaction,
        // unlike the other cases here.
        std::string bytes = ReadBlobAsString(Load<ISC_QUAD>(data));
        // Text blobs carry the connection's code page; others stay bytes.
        return rtl::Variant(v.sqlsubtype == isc_blob_text ? db->FromServerText(bytes) : bytes);
    }
    // An unknown type gives an Empty value, which differs from the Null of a NULL column.
    default: return rtl::Variant();
    }
}

rtl::Variant TibcCustomStatement::GetFieldValueFrom(int index, const char* record)
{
    // The index counts from 0 here and in SetFieldValueAt, while GetField and PutField count
    // columns from 1.
    const XSQLVAR& v = GetSqlVar(index);
    const char* slot = record + offsets_[static_cast<size_t>(index)];
    return GetXsqlvarValue(v, slot + 2, reinterpret_cast<const short*>(slot));
}

void TibcCustomStatement::SetFieldValueAt(int index, char* record, const rtl::Variant& value)
{
    // The same slot layout as in GetFieldValueFrom: the indicator comes first and the data two
    // bytes after it.
    const XSQLVAR& v = GetSqlVar(index);
    char* slot = record + offsets_[static_cast<size_t>(index)];
    SetXsqlvarValue(v, slot + 2, reinterpret_cast<short*>(slot), value);
}

// --- blobs --------------------------------------------------------------------------

namespace {

// Reads a whole blob segment by segment, with the lengths the server gives.
template <class Sink>
void ReadBlob(TibcComponent& owner, TibcDatabase& db, TibcTransaction& tr, ISC_QUAD id, Sink sink)
{
    // The handle must be zero before the open call, which fills it in. If the open fails, nothing
    // needs closing, so it stays outside the try block.
    isc_blob_handle blob = 0;
    owner.CheckErr(Ib().isc_open_blob2(owner.pstatus(), db.GetPdbHandle(), tr.pTrHandle(), &blob, &id, 0, nullptr));
    std::vector<char> segment(32768);
    try {
        while (true) {
            unsigned short got = 0;
            // isc_segment means that the buffer was filled and the rest of the segment follows on
            // the next call: a segment of 40,000 bytes arrives as 32,768 and then 7,232. It is
            // therefore data and not an error, and isc_segstr_eof ends the loop.
            const ISC_STATUS rc = Ib().isc_get_segment(owner.pstatus(), &blob, &got,
                                                       static_cast<unsigned short>(segment.size()), segment.data());
            if (rc == isc_segstr_eof)
                break;
            if (rc != 0 && rc != isc_segment)
                owner.CheckErr(rc);
            sink(segment.data(), got);
        }
    } catch (...) {
        // The blob is closed with a separate status array, so the owner's status still describes
        // the first error. This path also serves exceptions thrown by the sink.
        ISC_STATUS_ARRAY ignored;
        Ib().isc_close_blob(ignored, &blob);
        throw;
    }
    // After a full read a failing close is reported like any other error.
    owner.CheckErr(Ib().isc_close_blob(owner.pstatus(), &blob));
}

}  // namespace

std::string TibcCustomStatement::ReadBlobAsString(ISC_QUAD blobId)
{
    // Must come first, because transaction_ is dereferenced in the call below.
    CheckTransaction();
    std::string out;
    ReadBlob(*this, *EffectiveDatabase(), *transaction_, blobId,
             [&](const char* p, unsigned short n) { out.append(p, n); });
    return out;
}

void TibcCustomStatement::ReadBlobToStream(ISC_QUAD blobId, rtl::TStream& stream)
{
    CheckTransaction();
    // Segments go straight to the stream, so a large blob is not held in memory. If reading or
    // writing fails midway, the stream keeps what was written so far.
    ReadBlob(*this, *EffectiveDatabase(), *transaction_, blobId,
             [&](const char* p, unsigned short n) { stream.WriteBuffer(p, n); });
}

}  // namespace data
