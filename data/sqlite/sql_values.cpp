/*
 * Converts values between SQLite, variants and the compact byte form in which parameters and
 * result rows travel. Each value begins with a variable-length head: its low three bits give the
 * form, the upper bits a small integer or a byte length. The Write functions build this form;
 * ReadValue, SkipValue and ReadVariantValue take it apart through TValueCursor, which checks
 * bounds. BindParamsFromReader binds parameters straight out of the request buffer, so that buffer
 * must outlive the bindings. Besides this, declared column types are parsed into tags and sizes,
 * and dates are translated between text, Unix seconds, Julian days and TDateTime.
 */
#include "data/sqlite/sql_values.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "data/sqlite/packed_result.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// The largest number that still leaves three bits for the form in a 32-bit head: 536870911 * 8 + 7
// = 4294967295. It bounds short integers as well as text and blob lengths.
constexpr std::int64_t kShortIntLimit = 0x1FFFFFFF;

std::string Backquoted(std::string_view s) { return "`" + std::string(s) + "`"; }

// What a declared type name stands for. A subType of 0 means that the tag says it all; others
// steer the size rules in ParseDeclType.
struct TypeEntry {
    std::int32_t tag;
    std::uint8_t subType;
};

// Keys must be lower case, since ParseDeclType lowers the name before it asks. std::less<> allows
// a lookup by string_view without building a string. The table is built at the first call and does
// not change afterwards.
const std::map<std::string, TypeEntry, std::less<>>& TypeTable()
{
    static const std::map<std::string, TypeEntry, std::less<>> table = [] {
        std::map<std::string, TypeEntry, std::less<>> t;
        auto add = [&](std::int32_t tag, std::uint8_t sub, std::initializer_list<const char*> names) {
            for (const char* n : names) t.emplace(n, TypeEntry{tag, sub});
        };
        add(kTagAny, 0, {"any"});
        add(kTagText, 0, {"text", "varchar", "character varying", "nvarchar", "varying character",
                          "native varying character", "native character varying", "string", "nstring"});
        add(kTagText, kSubFixedChar, {"char", "nchar", "character", "native character"});
        add(kTagInteger, kSubSmallInt, {"tinyint", "smallint"});
        add(kTagInteger, kSubInt, {"int", "int32"});
        add(kTagInteger, 0, {"integer", "bigint", "big int", "unsigned big int", "unsigned bigint", "int64",
                             "largeint", "unsigned largeint"});
        add(kTagFloat, 0, {"float", "double", "real", "double precision"});
        add(kTagFloat, kSubMoney, {"currency", "money", "financial"});
        add(kTagBoolean, 0, {"boolean", "bool", "logical", "bit"});
        add(kTagDateTime, 0, {"datetime", "timestamp"});
        add(kTagJulianDay, 0, {"julianday"});
        add(kTagUnixTime, 0, {"unixtime"});
        add(kTagDate, 0, {"date"});
        add(kTagTime, 0, {"time"});
        add(kTagBlob, 0, {"blob", "image", "graphic", "varbinary", "binary varying", "bytes", "binary"});
        return t;
    }();
    return table;
}

// Null for an unknown name. The pointer stays good for the life of the program, as the table is
// static and constant.
const TypeEntry* FindType(std::string_view lowerName)
{
    auto it = TypeTable().find(lowerName);
    return it == TypeTable().end() ? nullptr : &it->second;
}

[[noreturn]] void BadDateChar(char c)
{
    throw rtl::Exception(std::string("invald character in date/time string: ") + c);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The date part up to a blank or "T"; returns the date, moves i.
rtl::TDateTime ParseDatePart(std::string_view s, size_t& i)
{
    // Parts that are missing stay 0, and EncodeDate gets them like that.
    int parts[3] = {0, 0, 0};
    int k = 0;
    for (; i < s.size() && s[i] != ' ' && s[i] != 'T' && static_cast<unsigned char>(s[i]) > 32; ++i) {
        char c = s[i];
        if (IsDigit(c)) {
            // Tested before the next digit is added, so a part stays below 1000010 and cannot
            // overflow an int, however many digits the text has.
            if (parts[k] > 100000) BadDateChar(c);
            parts[k] = parts[k] * 10 + (c - '0');
        } else if (c == '-' && k < 2) {
            ++k;
        } else {
            BadDateChar(c);
        }
    }
    return rtl::EncodeDate(parts[0], parts[1], parts[2]);
}

rtl::TDateTime ParseTimePart(std::string_view s, size_t& i)
{
    // Hours, minutes, seconds and fraction; parts not given stay 0, so "12:30" is 12:30:00.000.
    int parts[4] = {0, 0, 0, 0};
    int fracDigits = 0;
    int k = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (IsDigit(c)) {
            if (k == 3) {
                // Nine digits are the most that surely fit an int (999999999); further ones are
                // read past.
                if (fracDigits >= 9) continue;  // further digits change nothing kept
                ++fracDigits;
            } else if (parts[k] > 100000) {
                BadDateChar(c);
            }
            parts[k] = parts[k] * 10 + (c - '0');
        } else if ((c == ':' && k < 2) || (c == '.' && k < 3)) {
            // A point leads to the fraction from wherever it stands, so "12:30.5" is half a second
            // past 12:30.
            k = c == '.' ? 3 : k + 1;
        } else {
            // Any other character ends the time without an error. i is left on it, so that
            // SqliteStrToDateTime can look for a time zone there.
            break;
        }
    }
    // Scales the fraction to milliseconds: ".5" is 5 * 100 = 500, ".25" is 25 * 10 = 250, and
    // ".123456" is divided by 10 three times to 123, cut and not rounded.
    int ms = parts[3];
    if (fracDigits == 1) ms *= 100;
    else if (fracDigits == 2) ms *= 10;
    for (int d = fracDigits; d > 3; --d) ms /= 10;
    return rtl::EncodeTime(parts[0], parts[1], parts[2], ms % 1000);
}

}  // namespace

ESqliteError::ESqliteError(std::string_view message, sqlite3* db, int resultCode)
    : Exception(""), resultCode_(0), extendedCode_(0)
{
    // Without a result code this is an error of the caller's own: the message stands alone and
    // both codes stay 0.
    if (resultCode == 0) {
        SetMessage(std::string(message));
        return;
    }
    std::string text;
    // The connection's own text is preferred, as it names the table or the syntax at fault, and
    // both codes are then taken from the connection too. Without it there is just the general text
    // for resultCode, and extendedCode_ stays 0.
    if (db && sqlite3_errcode(db) != 0) {
        text = sqlite3_errmsg(db);
        resultCode_ = sqlite3_errcode(db);
        extendedCode_ = sqlite3_extended_errcode(db);
    } else {
        text = sqlite3_errstr(resultCode);
        resultCode_ = resultCode;
    }
    SetMessage(message.empty() ? "SQLite: " + text : std::string(message) + ": " + text);
}

std::string SqlValueTypeName(std::int32_t tag)
{
    // The low three bits name the form of a value head, so heads with a length work too: a text of
    // five bytes has head 5 * 8 + 3 = 43, and 43 & 7 is 3. Forms 1, 6 and 7 are the long, the
    // non-negative short and the negative short integer.
    switch (tag & 7) {
    case 2: return "float";
    case 3: return "text";
    case 4: return "blob";
    case 1:
    case 6:
    case 7: return "integer";
    default: break;
    }
    switch (tag) {
    case kTagResultSet: return "<resultset>";
    case kTagAny: return "any";
    case kTagDateTime: return "datetime";
    case kTagDate: return "date";
    case kTagTime: return "time";
    case kTagBoolean: return "boolean";
    case kTagJulianDay: return "julianday";
    case kTagUnixTime: return "unixtime";
    default: return "<unknown-" + std::to_string(tag) + ">";
    }
}

// Splits a declaration such as "varchar(20)" into tag, sub type and size. An unknown single word,
// "decimal(10,2)" for instance, gives the default result before its size is looked at, whereas a
// bad size behind a known name raises.
TDeclType ParseDeclType(std::string_view s)
{
    TDeclType r;
    if (s.empty()) return r;
    size_t paren = s.find('(');
    std::string_view name = s;
    if (paren != std::string_view::npos) {
        name = s.substr(0, paren);
        while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
        if (name.empty()) throw rtl::Exception("invalid type declaration " + Backquoted(s));
    }
    std::string lower = rtl::text::Lower(name);
    // The whole name is tried before it is split at a blank, so that "double precision" and
    // "unsigned big int" are found as they stand.
    if (const TypeEntry* e = FindType(lower)) {
        r.tag = e->tag;
        r.subType = e->subType;
    } else {
        size_t blank = lower.find(' ');
        if (blank == std::string::npos) return r;
        const TypeEntry* first = FindType(std::string_view(lower).substr(0, blank));
        size_t restAt = lower.find_first_not_of(' ', blank);
        const TypeEntry* rest = nullptr;
        // Two types in a row: the first says how the value is stored, the second what it means.
        // Just integer, float and text can be the storage.
        if (first && (first->tag == kTagInteger || first->tag == kTagFloat || first->tag == kTagText) &&
            restAt != std::string::npos)
            rest = FindType(std::string_view(lower).substr(restAt));
        // An unknown second word leaves the tag of the first, without sub type or size.
        if (!rest) {
            if (first) r.tag = first->tag;
            return r;
        }
        r.tag = rest->tag;
        r.subType = rest->subType;
        // A datetime stored as an integer holds Unix seconds, one stored as a float a Julian day:
        // "integer datetime" becomes kTagUnixTime, "real timestamp" kTagJulianDay. first cannot be
        // null here, since rest is looked up only when first was found.
        if (rest->tag == kTagDateTime && first->tag == kTagInteger) r.tag = kTagUnixTime;
        else if (rest->tag == kTagDateTime && first->tag == kTagFloat) r.tag = kTagJulianDay;
    }
    std::int32_t size = 0;
    bool isMax = false;
    if (paren != std::string_view::npos) {
        std::string_view sizeText = s.substr(paren + 1);
        size_t close = sizeText.find(')');
        // A missing closing parenthesis is tolerated; the size then runs to the end of the text.
        if (close != std::string_view::npos) sizeText = sizeText.substr(0, close);
        if (rtl::text::SameText(rtl::text::Trim(sizeText), "max")) {
            isMax = true;
            size = std::numeric_limits<std::int32_t>::max();
        } else if (!rtl::TryStrToInt(sizeText, size)) {
            throw ESqliteError("invalid size definition " + Backquoted(sizeText) + " in declaration " + Backquoted(s));
        }
    }
    // Sizes by example: "char" gives 1, "char(10)" 10, "nvarchar(max)" 8000, "smallint" 2, and
    // "int(11)" 4, because the name outweighs the number. "blob(max)" keeps the largest 32-bit
    // number.
    if (r.subType == kSubFixedChar) {
        r.tag = kTagText;
        r.size = isMax ? 8000 : (size == 0 ? 1 : size);
    } else if (r.tag == kTagText) {
        if (isMax) r.size = 8000;
        else if (size != 0) r.size = size;
    } else if (r.subType == kSubSmallInt) {
        r.tag = kTagInteger;
        r.size = 2;
    } else if (r.subType == kSubInt) {
        r.tag = kTagInteger;
        r.size = 4;
    } else {
        r.size = size;
    }
    // A plain "integer" or "bigint" has neither sub type nor number and gets the full eight bytes.
    if (r.tag == kTagInteger && r.size == 0) r.size = 8;
    return r;
}

void WriteColumnDefs(core::TByteSlice& w, const TsqColumnDefs& defs)
{
    // Count first, then tag and size of each column; ReadColumnDefs expects exactly this order.
    core::TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(defs.size()));
    for (const auto& d : defs) {
        core::TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(d.ValueType));
        core::TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(d.Size));
    }
}

TsqColumnDefs ReadColumnDefs(core::TByteSlice& r)
{
    std::uint32_t n = core::TByteReader::ReadVarUInt(r);
    // Every column takes at least two bytes: a count beyond that is damage.
    if (n > static_cast<std::uint32_t>(core::TByteReader::Remaining(r)) / 2)
        throw rtl::Exception("invalid column count: " + std::to_string(n));
    // Reached after the count has been checked, so a damaged one cannot ask for a huge allocation.
    TsqColumnDefs defs(n);
    for (auto& d : defs) {
        d.ValueType = static_cast<std::int32_t>(core::TByteReader::ReadVarUInt(r));
        d.Size = static_cast<std::int32_t>(core::TByteReader::ReadVarUInt(r));
    }
    return defs;
}

// The default settings with a point as decimal separator, for numbers whose text must not depend
// on the locale. Built once and shared by reference.
const rtl::FormatSettings& PointFormatSettings()
{
    static const rtl::FormatSettings settings = [] {
        rtl::FormatSettings s = rtl::DefaultFormatSettings();
        s.decimalSeparator = ".";
        return s;
    }();
    return settings;
}

// ---- dates ----

std::string DateToSqliteStr(rtl::TDateTime t)
{
    auto d = rtl::DecodeDate(t);
    // Fixed widths with leading zeros make the texts sort in the order of their dates.
    return rtl::Format("%.4d-%.2d-%.2d", {d.year, d.month, d.day});
}

std::string TimeToSqliteStr(rtl::TDateTime t)
{
    auto tp = rtl::DecodeTime(t);
    // The shortest form that loses nothing: "12:30", "12:30:15" or "12:30:15.250". Seconds are
    // written even when 0 if there are milliseconds, as in "12:30:00.005".
    if (tp.msec != 0) return rtl::Format("%.2d:%.2d:%.2d.%.3d", {tp.hour, tp.minute, tp.second, tp.msec});
    if (tp.second != 0) return rtl::Format("%.2d:%.2d:%.2d", {tp.hour, tp.minute, tp.second});
    return rtl::Format("%.2d:%.2d", {tp.hour, tp.minute});
}

std::string DateTimeToSqliteStr(rtl::TDateTime t) { return DateToSqliteStr(t) + " " + TimeToSqliteStr(t); }

rtl::TDateTime SqliteStrToDate(std::string_view text)
{
    // Empty text is the zero date and no error. A time behind the date is not looked at.
    if (text.empty()) return rtl::TDateTime(0);
    size_t i = 0;
    return ParseDatePart(text, i);
}

rtl::TDateTime SqliteStrToTime(std::string_view text)
{
    size_t i = 0;
    return ParseTimePart(text, i);
}

// Accepts a blank or "T" between date and time, and a time zone at the end, which is taken off to
// give UTC: "2024-03-01T12:30+02:00" has an offset of 120 minutes and becomes 10:30. Text without
// an offset, or with "Z", is kept as it is. The time may be missing.
rtl::TDateTime SqliteStrToDateTime(std::string_view s)
{
    if (s.empty()) return rtl::TDateTime(0);
    size_t i = 0;
    double date = ParseDatePart(s, i).Value();
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    if (i < s.size() && s[i] == 'T') ++i;
    double time = ParseTimePart(s, i).Value();
    double result = date + time;
    if (i < s.size()) {
        char c = s[i];
        int offsetMin = 0;
        if (c == '+' || c == '-') {
            ++i;
            if (i + 2 <= s.size() && IsDigit(s[i]) && IsDigit(s[i + 1])) {
                int hours = (s[i] - '0') * 10 + (s[i + 1] - '0');
                i += 2;
                if (i < s.size() && s[i] == ':') ++i;
                int minutes = 0;
                // Minutes are optional, with or without a colon: "+02", "+0230" and "+02:30" are
                // all understood.
                if (i + 2 <= s.size()) {
                    if (!IsDigit(s[i])) BadDateChar(s[i]);
                    if (!IsDigit(s[i + 1])) BadDateChar(s[i + 1]);
                    minutes = (s[i] - '0') * 10 + (s[i + 1] - '0');
                }
                offsetMin = (c == '-' ? -1 : 1) * (hours * 60 + minutes);
            }
        }
        // A day is 1.0 in TDateTime and has 1440 minutes. For "-03:30" offsetMin is -210, so the
        // subtraction moves the time forward.
        result -= offsetMin / 1440.0;
    }
    return rtl::TDateTime(result);
}

// A sign or a point makes this false, and so does empty text.
bool IsAllDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// TDateTime counts days, so 86400 seconds come out as exactly one day after the Unix epoch.
// Fractions of a second survive as fractions of a day.
rtl::TDateTime UnixSecondsToDateTime(double seconds) { return rtl::TDateTime(rtl::kUnixDateDelta + seconds / 86400.0); }
double DateTimeToUnixSeconds(rtl::TDateTime t) { return (t.Value() - rtl::kUnixDateDelta) * 86400.0; }

namespace {
constexpr double kJulianDelta = 2415018.5;  // Julian day number of 1899-12-30 00:00
constexpr double kMinDateTime = -693593.0;  // 0001-01-01
constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01
}  // namespace

rtl::TDateTime JulianToDateTime(double julian)
{
    double v = julian - kJulianDelta;
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. An
    // example in range: 2440587.5 - 2415018.5 = 25569, which is 1970-01-01.
    if (!(v >= kMinDateTime && v < kMaxDateTime))
        throw rtl::EConvertError(rtl::Format("%f Julian cannot be represented as a DateTime", {julian}));
    return rtl::TDateTime(v);
}

double DateTimeToJulian(rtl::TDateTime t) { return t.Value() + kJulianDelta; }

// The kind of value decides its unit: integers are Unix seconds, single and double are Julian
// days. Text of digits alone also counts as Unix seconds, so "86400" is 1970-01-02; other text is
// parsed as a date. Empty and null give the zero date.
rtl::TDateTime VariantToDateTime(const Variant& v)
{
    if (v.IsEmpty() || v.IsNull()) return rtl::TDateTime(0);
    if (rtl::VarIsOrdinal(v)) return UnixSecondsToDateTime(static_cast<double>(v.IntValue()));
    if (v.VType() == rtl::varSingle || v.VType() == rtl::varDouble) return JulianToDateTime(v.FloatValue());
    std::string s = rtl::VarToStr(v);
    if (IsAllDigits(s)) {
        std::int64_t secs = 0;
        if (!rtl::TryStrToInt64(s, secs)) throw rtl::EConvertError("'" + s + "' is not a valid integer value");
        return UnixSecondsToDateTime(static_cast<double>(secs));
    }
    return SqliteStrToDateTime(s);
}

// ---- byte cursor ----

const std::uint8_t* TValueCursor::Take(std::int64_t n)
{
    // The other reads of the cursor go through here, so this is where the end of the buffer is
    // guarded. n has 64 bits, so an unsigned 32-bit length from the data cannot turn negative on
    // its way in. p does not move when a test fails.
    if (n < 0) throw rtl::Exception("invalid byte count: " + std::to_string(n));
    if (n > Remaining()) throw rtl::Exception("Insufficient bytes to read: " + std::to_string(n - Remaining()));
    const std::uint8_t* at = p;
    p += n;
    return at;
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 0xAC 0x02 is 44 + (2
// << 7) = 300.
std::uint32_t TValueCursor::ReadVarUInt()
{
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        std::uint8_t b = *Take(1);
        // The fifth byte holds only bits 28 to 31; more is no 32-bit value.
        if (i == 4 && b > 0x0F) break;
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return value;
    }
    throw rtl::Exception("malformed (larger than 32 bits) encoded unsigned integer");
}

std::int64_t TValueCursor::ReadVarInt64()
{
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        std::uint8_t b = *Take(1);
        // The tenth byte holds only bit 63.
        if (i == 9 && b > 0x01) break;
        value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        // Undoes the zigzag order, which keeps small negative numbers short: 0, 1, 2, 3 stand for
        // 0, -1, 1, -2. For 3, the shifted value 1 is combined with -1 by exclusive or, which
        // gives -2.
        if (!(b & 0x80)) return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
    }
    throw rtl::Exception("malformed (larger than 64 bits) encoded integer");
}

double TValueCursor::ReadDouble()
{
    const std::uint8_t* b = Take(8);
    // Put together from little-endian bytes, so the result does not depend on the machine; memcpy
    // then takes the bits over unchanged.
    std::uint64_t bits = rtl::GetU64LE(b);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// ---- writers ----

void WriteIntValue(core::TByteSlice& w, std::int64_t v)
{
    // Small numbers live in the head itself: 5 becomes 5 * 8 + 6 = 46 and -5 becomes 47, one byte
    // each. The limits are symmetric, so -v always fits. The lowest 64-bit number takes the other
    // branch and is not negated.
    if (v >= -kShortIntLimit && v <= kShortIntLimit) {
        std::uint32_t head = v >= 0 ? static_cast<std::uint32_t>(v) * 8 + 6 : static_cast<std::uint32_t>(-v) * 8 + 7;
        core::TByteWriter::WriteVarUInt(w, head);
    } else {
        core::TByteWriter::WriteByte(w, 1);
        core::TByteWriter::WriteVarInt64(w, v);
    }
}

void WriteFloatValue(core::TByteSlice& w, double v)
{
    core::TByteWriter::WriteByte(w, 2);
    core::TByteWriter::WriteDouble(w, v);
}

namespace {
void WriteLengthHead(core::TByteSlice& w, std::int64_t n, std::uint32_t form)
{
    // A longer value would push its upper bits out of the 32-bit head. The check also covers the
    // casts to 32 bits in the callers.
    if (n < 0 || n > kShortIntLimit) throw rtl::Exception("value too large: " + std::to_string(n) + " bytes");
    core::TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(n) * 8 + form);
}
}  // namespace

void WriteUtf8TextValue(core::TByteSlice& w, std::string_view text)
{
    // The length counts bytes, not characters.
    WriteLengthHead(w, static_cast<std::int64_t>(text.size()), 3);
    core::TByteWriter::WriteBytes(w, text.data(), static_cast<std::int32_t>(text.size()));
}

void WriteWideTextValue(core::TByteSlice& w, std::string_view text) { WriteUtf8TextValue(w, text); }

void WriteAnsiTextValue(core::TByteSlice& w, const char* p, std::int64_t n)
{
    // A null pointer is written as empty text and not as a null value; a negative n means that the
    // text ends at its first zero byte.
    if (!p) n = 0;
    else if (n < 0) n = static_cast<std::int64_t>(std::strlen(p));
    WriteUtf8TextValue(w, std::string_view(p ? p : "", static_cast<size_t>(n)));
}

void WriteBlobValue(core::TByteSlice& w, const void* p, std::int64_t n)
{
    // An empty blob is written as head 4 and so stays distinct from null, which is head 5.
    WriteLengthHead(w, n, 4);
    core::TByteWriter::WriteBytes(w, p, static_cast<std::int32_t>(n));
}

void WriteNullValue(core::TByteSlice& w) { core::TByteWriter::WriteByte(w, 5); }

void WriteVariantValue(core::TByteSlice& w, const Variant& v)
{
    using namespace rtl;
    // Arrays are dealt with before the switch, which looks at plain types; of arrays, just those
    // of bytes have a form here.
    if (v.IsArray()) {
        if (VarArrayElementType(v) != varByte) throw Exception("attempt to stream out unsupported variant type");
        auto bytes = VarArrayBytes(v);
        WriteBlobValue(w, bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return;
    }
    switch (v.VType()) {
    case varEmpty:
    case varNull: WriteNullValue(w); return;
    case varSmallint:
    case varWord: WriteIntValue(w, static_cast<std::int16_t>(v.IntValue())); return;
    case varInteger:
    case varLongWord: WriteIntValue(w, static_cast<std::int32_t>(v.IntValue())); return;
    case varShortInt:
    case varByte: WriteIntValue(w, static_cast<std::uint8_t>(v.IntValue())); return;
    case varInt64: WriteIntValue(w, v.IntValue()); return;
    case varBoolean: WriteIntValue(w, v.BoolValue() ? 1 : 0); return;
    case varSingle:
    case varDouble: WriteFloatValue(w, v.FloatValue()); return;
    // Currency is kept as a whole number of ten-thousandths: a raw 12345 is written as 1.2345.
    case varCurrency: WriteFloatValue(w, static_cast<double>(v.CurrencyValue().Raw()) / 10000.0); return;
    case varDate: WriteUtf8TextValue(w, DateTimeToSqliteStr(v.DateValue())); return;
    case varOleStr:
    case varString: WriteUtf8TextValue(w, v.StrValue()); return;
    case varUnknown:
    case varDispatch: {
        // A packed result nested as a value: head 0, its size, then its bytes. GetPackedSize must
        // match what WritePacked appends, because readers jump ahead by that size.
        auto packed = Supports<ISqPackedData>(v.IntfValue());
        if (!packed) throw Exception("Unsupported interface");
        core::TByteWriter::WriteByte(w, 0);
        core::TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(packed->GetPackedSize()));
        packed->WritePacked(w);
        return;
    }
    default: throw Exception("attempt to stream out unsupported variant type");
    }
}

void WriteArgValue(core::TByteSlice& w, const core::TVarRec& a)
{
    using core::TVarRec;
    // Gives an argument the same forms as WriteVariantValue gives a variant, so a reader cannot
    // tell which of the two wrote it.
    switch (a.vType) {
    case TVarRec::vtInteger:
    case TVarRec::vtInt64: WriteIntValue(w, a.vInt); return;
    case TVarRec::vtBoolean: WriteIntValue(w, a.vInt != 0 ? 1 : 0); return;
    case TVarRec::vtExtended: WriteFloatValue(w, a.vExtended); return;
    case TVarRec::vtCurrency: WriteFloatValue(w, static_cast<double>(a.vCurrency.Raw()) / 10000.0); return;
    case TVarRec::vtChar:
    case TVarRec::vtWideChar:
    case TVarRec::vtString:
    case TVarRec::vtAnsiString:
    case TVarRec::vtPChar:
    case TVarRec::vtWideString:
    case TVarRec::vtPWideChar: WriteUtf8TextValue(w, core::VarRecToStr(a)); return;
    case TVarRec::vtVariant: WriteVariantValue(w, a.vVariant); return;
    default: throw rtl::Exception(rtl::Format("Unsupported TVarRec type %d", {static_cast<int>(a.vType)}));
    }
}

void WriteSqlPropList(core::TByteSlice& w, const NamedParams& list)
{
    // A missing list is written like an empty one, with count 0.
    std::int32_t n = list ? list->Count() : 0;
    core::TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        core::TByteWriter::WriteWideAsUtf8(w, list->KeyAtIndex(i));
        WriteVariantValue(w, list->ValueAtIndex(i));
    }
}

void WriteStatementRow(core::TByteSlice& w, sqlite3_stmt* stmt, int columnCount)
{
    for (int i = 0; i < columnCount; ++i) {
        // The values follow each other without a column count, so the reader must know it. The
        // type is asked for first, because SQLite leaves it undefined once a column has been
        // converted.
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: WriteIntValue(w, sqlite3_column_int64(stmt, i)); break;
        case SQLITE_FLOAT: WriteFloatValue(w, sqlite3_column_double(stmt, i)); break;
        case SQLITE_TEXT: {
            // The text is fetched before its size: sqlite3_column_text may convert to UTF-8, and
            // sqlite3_column_bytes then gives the size of that form. The pointer is null if memory
            // ran out.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            int n = sqlite3_column_bytes(stmt, i);
            WriteUtf8TextValue(w, std::string_view(p ? p : "", static_cast<size_t>(n)));
            break;
        }
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(stmt, i);
            WriteBlobValue(w, p, sqlite3_column_bytes(stmt, i));
            break;
        }
        default: WriteNullValue(w); break;
        }
    }
}

// ---- readers ----

namespace {
[[noreturn]] void UnhandledTag(std::uint32_t head)
{
    throw rtl::Exception("Unhandled tag: " + std::to_string(head));
}

// Runs f over the slice's unread bytes and moves the slice past what f read.
template <class F>
auto OnSlice(core::TByteSlice& r, F f)
{
    // The cursor works on its own pointers and r.pos is set after f returns, so a read that throws
    // leaves the slice where it was.
    TValueCursor c{r.bytes.data() + r.pos, r.bytes.data() + r.len};
    auto result = f(c);
    r.pos = static_cast<std::int32_t>(c.p - r.bytes.data());
    return result;
}
}  // namespace

// The result borrows: for text and blobs Ptr points into the buffer being read and is good as long
// as that buffer stays unchanged. A packed result, form 0, is refused, as it is no single SQL
// value.
TSqlValue ReadValue(TValueCursor& r)
{
    std::uint32_t head = r.ReadVarUInt();
    TSqlValue v;
    switch (head & 7) {
    case 1:
        // Forms 1, 2 and 5 keep nothing in the upper bits, so any other head with these low bits,
        // such as 9, is damage.
        if (head != 1) UnhandledTag(head);
        v.StorageClass = kSqlInteger;
        v.Int = r.ReadVarInt64();
        break;
    case 2:
        if (head != 2) UnhandledTag(head);
        v.StorageClass = kSqlFloat;
        v.Float = r.ReadDouble();
        break;
    case 3:
    case 4:
        v.StorageClass = head & 7;
        v.Length = static_cast<std::int32_t>(head >> 3);
        // Empty text and empty blobs get a null Ptr; StorageClass still tells them from null.
        v.Ptr = v.Length ? r.Take(v.Length) : nullptr;
        break;
    case 5:
        if (head != 5) UnhandledTag(head);
        v.StorageClass = kSqlNull;
        break;
    case 6:
        v.StorageClass = kSqlInteger;
        v.Int = head >> 3;
        break;
    case 7:
        v.StorageClass = kSqlInteger;
        v.Int = -static_cast<std::int64_t>(head >> 3);
        break;
    default: UnhandledTag(head);
    }
    return v;
}

// Must step over exactly the bytes that were written for each form. Forms 5, 6 and 7 consist of
// the head alone.
void SkipValue(TValueCursor& r)
{
    std::uint32_t head = r.ReadVarUInt();
    switch (head & 7) {
    case 0:
        if (head != 0) UnhandledTag(head);
        r.Take(r.ReadVarUInt());
        break;
    case 1: r.ReadVarInt64(); break;
    case 2: r.Take(8); break;
    case 3:
    case 4: r.Take(head >> 3); break;
    default: break;
    }
}

// Unlike ReadValue this copies, so the variant outlives the buffer, and it accepts nested packed
// results.
Variant ReadVariantValue(TValueCursor& r)
{
    std::uint32_t head = r.ReadVarUInt();
    std::uint32_t payload = head >> 3;
    switch (head & 7) {
    case 0: {
        if (head != 0) throw rtl::Exception("Unknown extended tag: " + std::to_string(payload));
        std::uint32_t n = r.ReadVarUInt();
        const std::uint8_t* p = r.Take(n);
        // The rowset shares ownership of this copy and does not depend on the request buffer.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(p, p + n);
        return Variant(IntfPtr<ISqRowset>(PackedRowsetFromBytes(std::move(bytes), 0, static_cast<std::int32_t>(n))));
    }
    case 1: return Variant(static_cast<long long>(r.ReadVarInt64()));
    case 2: return Variant(r.ReadDouble());
    case 3: {
        const std::uint8_t* p = payload ? r.Take(payload) : nullptr;
        return Variant(std::string(reinterpret_cast<const char*>(p), payload));
    }
    case 4: {
        // An empty blob becomes Null here, whereas ReadValue keeps it a blob of length 0.
        if (payload == 0) return Variant::Null();
        const std::uint8_t* p = r.Take(payload);
        return rtl::VarArrayFromBytes(std::span<const std::uint8_t>(p, payload));
    }
    case 5: return Variant::Null();
    // The payload is at most 536870911, so it fits an int with either sign; longer integers come
    // as form 1 and give a 64-bit variant.
    case 6: return Variant(static_cast<int>(payload));
    default: return Variant(-static_cast<int>(payload));
    }
}

TSqlValue ReadValue(core::TByteSlice& r)
{
    return OnSlice(r, [](TValueCursor& c) { return ReadValue(c); });
}

void SkipValue(core::TByteSlice& r)
{
    OnSlice(r, [](TValueCursor& c) {
        SkipValue(c);
        return 0;
    });
}

Variant ReadVariantValue(core::TByteSlice& r)
{
    return OnSlice(r, [](TValueCursor& c) { return ReadVariantValue(c); });
}

NamedParams ReadSqlPropList(core::TByteSlice& r, bool nilWhenEmpty)
{
    std::uint32_t n = core::TByteReader::ReadVarUInt(r);
    // nilWhenEmpty chooses between no list at all and an empty one that the caller can fill.
    if (n == 0) return nilWhenEmpty ? NamedParams() : core::NewPropList();
    // Every entry takes at least two bytes (name length and value head).
    if (n > static_cast<std::uint32_t>(core::TByteReader::Remaining(r)) / 2)
        throw rtl::Exception("invalid prop list len: " + std::to_string(n));
    // Created after the count was checked against the bytes left, so a damaged count does not
    // start the loop.
    NamedParams list = core::NewPropList();
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string name = core::TByteReader::ReadUtf8AsWide(r);
        list->Put(name, ReadVariantValue(r));
    }
    return list;
}

// Text and blobs are bound with SQLITE_STATIC: SQLite keeps a pointer into r, whose bytes must not
// move or change until the statement is finalized or its bindings are cleared.
void BindValueFromReader(sqlite3_stmt* stmt, int index, core::TByteSlice& r)
{
    TSqlValue v = ReadValue(r);
    int rc = SQLITE_OK;
    switch (v.StorageClass) {
    case kSqlInteger:
        if (v.Int >= std::numeric_limits<std::int32_t>::min() && v.Int <= std::numeric_limits<std::int32_t>::max())
            rc = sqlite3_bind_int(stmt, index, static_cast<int>(v.Int));
        else
            rc = sqlite3_bind_int64(stmt, index, v.Int);
        break;
    case kSqlFloat: rc = sqlite3_bind_double(stmt, index, v.Float); break;
    case kSqlText:
        // The "" matters: a null pointer would bind NULL instead of empty text. The zeroblob below
        // does the same for an empty blob.
        rc = sqlite3_bind_text(stmt, index, v.Ptr ? reinterpret_cast<const char*>(v.Ptr) : "", v.Length, SQLITE_STATIC);
        break;
    case kSqlBlob:
        rc = v.Length ? sqlite3_bind_blob(stmt, index, v.Ptr, v.Length, SQLITE_STATIC)
                      : sqlite3_bind_zeroblob(stmt, index, 0);
        break;
    default: rc = sqlite3_bind_null(stmt, index); break;
    }
    if (rc != SQLITE_OK) throw ESqliteError("bind", sqlite3_db_handle(stmt), rc);
}

// Reads the named parameters as a count with name and value pairs, then a positional count and the
// positional values. SQLite's parameters are then served by index. sharedPos is below 0 on the
// first call and afterwards marks the next unused positional value, so that several calls can
// share one list; named values can be used by each call again.
void BindParamsFromReader(sqlite3_stmt* stmt, core::TByteSlice& r, std::int32_t& sharedPos)
{
    struct Named {
        std::string name;
        std::int32_t pos;
    };
    std::vector<Named> named;
    std::uint32_t count = core::TByteReader::ReadVarUInt(r);
    if (count > kMaxNamedParams)
        throw ESqliteError("too many named parameters: " + std::to_string(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name = core::TByteReader::ReadUtf8AsAnsi(r);
        // Notes where the value begins and skips it; it is decoded when a parameter asks for it.
        // Names that no parameter uses are ignored.
        named.push_back({std::move(name), r.pos});
        SkipValue(r);
    }
    core::TByteReader::ReadVarUInt(r);  // positional count: the values run to the end
    // Later calls must not go back to the first value, so the place is set once.
    if (sharedPos < 0) sharedPos = r.pos;
    int n = sqlite3_bind_parameter_count(stmt);
    std::int32_t positional = 0;
    for (int i = 1; i <= n; ++i) {
        const char* pname = sqlite3_bind_parameter_name(stmt, i);
        // "?" has no name and "?3" is named "?3"; both take the next positional value. SQLite
        // counts up to the highest number, so a lone "?2" makes two parameters and uses up two
        // values.
        if (pname && pname[0] != '?') {
            // The name without its ":", "@" or "$", so the client sends "id" for ":id" and for
            // "@id". Case does not matter, and of equal names the first one wins.
            std::string_view bare(pname + 1);
            const Named* found = nullptr;
            for (const auto& e : named)
                if (rtl::text::SameText(e.name, bare)) {
                    found = &e;
                    break;
                }
            if (!found) throw ESqliteError("Parameter " + Backquoted(pname) + " is absent");
            r.pos = found->pos;
            BindValueFromReader(stmt, i, r);
        } else {
            ++positional;
            // A named value may have moved r elsewhere, so each positional one begins by going
            // back to its own place. In "a = ? and b = :x and c = ?" the last parameter takes the
            // second positional value.
            r.pos = sharedPos;
            if (core::TByteReader::AtEnd(r))
                throw ESqliteError("Indexed param " + std::to_string(positional) + " is not provided");
            BindValueFromReader(stmt, i, r);
            sharedPos = r.pos;
        }
    }
}

}  // namespace data
