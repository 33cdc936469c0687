// CBOR writer and reader; the format notes are in cbor.h.
#include "core/values/cbor.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/base/timeutil.h"
#include "core/values/dynamic_table.h"
#include "core/values/dynamic_values.h"
#include "core/values/prop_descriptors.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

// The major type fills the top three bits of an item's initial byte: WriteHead shifts it up by
// five and ReadItem shifts it back down. Tags, major 6, come out as 0xC0 upward.
constexpr std::uint8_t kMajorUnsigned = 0;
constexpr std::uint8_t kMajorNegative = 1;
constexpr std::uint8_t kMajorBytes = 2;
constexpr std::uint8_t kMajorText = 3;
constexpr std::uint8_t kMajorArray = 4;
constexpr std::uint8_t kMajorMap = 5;
constexpr std::uint8_t kMajorTag = 6;

// These are complete initial bytes of major type 7, not majors to be shifted, so they go out
// through WriteU8 or straight into a buffer. ReadItem compares them with the whole byte as well.
constexpr std::uint8_t kFalse = 0xF4;
constexpr std::uint8_t kTrue = 0xF5;
constexpr std::uint8_t kNull = 0xF6;
constexpr std::uint8_t kUndefined = 0xF7;
constexpr std::uint8_t kSingle = 0xFA;
constexpr std::uint8_t kDouble = 0xFB;
constexpr std::uint8_t kBreak = 0xFF;

// Typed arrays of RFC 8746, little-endian forms.
constexpr std::uint64_t kTagInt8 = 72;
constexpr std::uint64_t kTagUInt16 = 69;
constexpr std::uint64_t kTagUInt32 = 70;
constexpr std::uint64_t kTagUInt64 = 71;
constexpr std::uint64_t kTagInt16 = 77;
constexpr std::uint64_t kTagInt32 = 78;
constexpr std::uint64_t kTagInt64 = 79;
constexpr std::uint64_t kTagFloat32 = 85;
constexpr std::uint64_t kTagFloat64 = 86;

// Shared by ReadRaw and CheckAvailable, so a read that falls short and a length the remaining data
// cannot hold report the same message.
constexpr char kTruncated[] = "unexpected end of data";

// Converts between the two time scales in use: MillisAD counts from a day-based origin, Unix time
// from 1970. By the constants in DateTimeFromEpochSeconds, 0001-01-01 is day 1, which makes
// 1970-01-01 day 719163 and this value 62135683200000.
std::int64_t EpochMillisAD()
{
    // The static is computed on the first call and reused afterwards; C++ makes that
    // initialisation happen once even with several threads.
    static const std::int64_t value = timeutil::MillisAD(rtl::EncodeDate(1970, 1, 1));
    return value;
}

// Called at the head of the recursive decoding steps, so hostile or broken nesting ends in an
// exception instead of exhausting the stack. A depth equal to kMaxNesting still passes.
void CheckDepth(int depth)
{
    if (depth > TCborDecoder::kMaxNesting) throw ECborError("nesting too deep");
}

// Bytes of one element of a typed array, 0 when the element type has no
// typed-array form.
int TypedElementSize(TPropTypeCode code)
{
    // The size drives both directions: WriteProperty reserves with it and refuses elements of size
    // 0, and FillProperty divides the byte count by it. An element type added here also needs a
    // case in both of their element switches.
    switch (code) {
    case TPropTypeCode::Int8:
    case TPropTypeCode::UInt8:
    case TPropTypeCode::Boolean: return 1;
    case TPropTypeCode::Int16:
    case TPropTypeCode::UInt16: return 2;
    case TPropTypeCode::Int32:
    case TPropTypeCode::UInt32:
    case TPropTypeCode::Single: return 4;
    case TPropTypeCode::Int64:
    case TPropTypeCode::Double:
    // Currency is 8 because its elements are written as doubles.
    case TPropTypeCode::Currency: return 8;
    default: return 0;
    }
}

// The tag a typed array of these elements carries; 0 for a plain byte
// string.
std::uint64_t TypedArrayTag(TPropTypeCode code)
{
    // UInt8 and Boolean reach the default, so their arrays go out as untagged byte strings.
    switch (code) {
    case TPropTypeCode::Int8: return kTagInt8;
    case TPropTypeCode::Int16: return kTagInt16;
    case TPropTypeCode::UInt16: return kTagUInt16;
    case TPropTypeCode::Int32: return kTagInt32;
    case TPropTypeCode::UInt32: return kTagUInt32;
    case TPropTypeCode::Int64: return kTagInt64;
    case TPropTypeCode::Single: return kTagFloat32;
    // Money elements travel as the doubles tag 86 announces, not as their
    // raw fixed-point bytes, so any reader gets the amounts.
    case TPropTypeCode::Double:
    case TPropTypeCode::Currency: return kTagFloat64;
    default: return 0;
    }
}

// Decides whether a byte string may fill an array property with this element type. The width must
// agree but signedness need not, since the bits are then read as the property's own type: 0xFFFF
// under the UInt16 tag becomes -1 in an Int16 array.
bool TypedArrayTagFits(TPropTypeCode code, std::int64_t tag)
{
    switch (code) {
    case TPropTypeCode::Int8:
    case TPropTypeCode::UInt8:
    // One-byte elements take a byte string under any tag or none. The wider types need a tag,
    // because an untagged item carries -1 and matches none of the constants.
    case TPropTypeCode::Boolean: return true;
    case TPropTypeCode::Int16:
    case TPropTypeCode::UInt16: return tag == static_cast<std::int64_t>(kTagUInt16) || tag == static_cast<std::int64_t>(kTagInt16);
    case TPropTypeCode::Int32:
    case TPropTypeCode::UInt32: return tag == static_cast<std::int64_t>(kTagUInt32) || tag == static_cast<std::int64_t>(kTagInt32);
    case TPropTypeCode::Int64: return tag == static_cast<std::int64_t>(kTagInt64) || tag == static_cast<std::int64_t>(kTagUInt64);
    case TPropTypeCode::Single: return tag == static_cast<std::int64_t>(kTagFloat32);
    case TPropTypeCode::Double:
    case TPropTypeCode::Currency: return tag == static_cast<std::int64_t>(kTagFloat64);
    default: return false;
    }
}

// Appends the raw memory of the value. T must have exactly the width the typed-array tag
// announces, which is why callers cast before the call.
template <class T>
void PutLE(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // this target is little-endian
    out.append(bytes, sizeof(T));
}

// The caller must guarantee sizeof(T) readable bytes at p. Copying with memcpy lets p have any
// alignment, as it points into the middle of a string buffer.
template <class T>
T GetLE(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Rests on the order of the TPropTypeCode enumerators: whatever is declared up to UInt32 counts as
// ordinal. Reordering the enumeration would silently change which properties go through
// SetOrdProp.
bool IsOrdinalCode(TPropTypeCode code)
{
    return code <= TPropTypeCode::UInt32;
}

bool IsStringCode(TPropTypeCode code)
{
    return code == TPropTypeCode::String || code == TPropTypeCode::WideString;
}

// Ordinals keep the low bits a Delphi assignment keeps.
std::int64_t FitOrdinal(TPropTypeCode code, std::int64_t value)
{
    // For example 300 becomes 44 as UInt8, and 200 becomes -56 as Int8. Codes without a case, such
    // as Boolean, get the value back unchanged.
    switch (code) {
    case TPropTypeCode::Int8: return static_cast<std::int8_t>(value);
    case TPropTypeCode::UInt8: return static_cast<std::uint8_t>(value);
    case TPropTypeCode::Int16: return static_cast<std::int16_t>(value);
    case TPropTypeCode::UInt16: return static_cast<std::uint16_t>(value);
    case TPropTypeCode::Int32: return static_cast<std::int32_t>(value);
    case TPropTypeCode::UInt32: return static_cast<std::uint32_t>(value);
    default: return value;
    }
}

// Drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2.
std::int64_t TruncateToInt64(double value)
{
    return rtl::RoundToInt64(value, rtl::Rounding::Truncate);
}

// A date-time read from a peer. Only years 1 to 9999 are taken: beyond them
// the day-based double no longer holds every millisecond, so the value
// would not write back as it came.
rtl::TDateTime DateTimeFromEpochSeconds(double seconds)
{
    constexpr std::int64_t kMsPerDay = 86400000;
    constexpr std::int64_t kFirstMillisAD = kMsPerDay;                // 0001-01-01
    constexpr std::int64_t kEndMillisAD = 3652060 * kMsPerDay;        // 10000-01-01
    constexpr double kSecondsBound = 1.0e12;                          // well past both ends
    // Written as a negated less-than so that NaN, which fails every comparison, is refused too.
    // The check has to come before the rounding: under this bound the milliseconds stay below 1e15
    // and fit an int64 easily.
    if (!(std::fabs(seconds) < kSecondsBound)) throw ECborError("date-time out of range");
    // Rounding to the nearest millisecond absorbs the binary error of fractional seconds: a double
    // lying slightly below 1.001 still gives 1001, where truncation would give 1000.
    const std::int64_t millis =
        rtl::RoundToInt64(static_cast<long double>(seconds) * 1000, rtl::Rounding::HalfAwayFromZero);
    // The range is tested on the local time that will be stored, not on UTC, so the time zone
    // offset can decide the outcome close to either end.
    const std::int64_t millisAD = millis - timeutil::TzOffsetMillis() + EpochMillisAD();
    if (millisAD < kFirstMillisAD || millisAD >= kEndMillisAD) throw ECborError("date-time out of range");
    return CborUnixMillisToDateTime(millis);
}

}  // namespace

// The names serve error messages, as in the last line of FillProperty.
const char* CborItemTypeName(TCborItemType type)
{
    switch (type) {
    case TCborItemType::citUndefined: return "citUndefined";
    case TCborItemType::citNull: return "citNull";
    case TCborItemType::citBool: return "citBool";
    case TCborItemType::citInt: return "citInt";
    case TCborItemType::citFloat32: return "citFloat32";
    case TCborItemType::citFloat64: return "citFloat64";
    case TCborItemType::citBinary: return "citBinary";
    case TCborItemType::citText: return "citText";
    case TCborItemType::citMap: return "citMap";
    case TCborItemType::citArray: return "citArray";
    }
    // Reached only by a value outside the enumeration. Without a default case in the switch, a
    // compiler can warn about an enumerator that has no name yet.
    return "citUndefined";
}

// The date-time is taken as local time. Adding the offset gives UTC, so the offset is UTC minus
// local: -3600000 for a zone one hour ahead. Subtracting the epoch then moves the origin to 1970.
std::int64_t CborDateTimeToUnixMillis(rtl::TDateTime value)
{
    return timeutil::MillisAD(value) + timeutil::TzOffsetMillis() - EpochMillisAD();
}

// Exact reverse of the arithmetic in CborDateTimeToUnixMillis. Both take the offset without
// passing a date, so a round trip returns the same milliseconds as long as the offset is equal at
// both calls.
rtl::TDateTime CborUnixMillisToDateTime(std::int64_t millis)
{
    return timeutil::DateTimeFromMillisAD(millis - timeutil::TzOffsetMillis() + EpochMillisAD());
}

// ---- encoder ----

void TCborEncoder::WriteHead(std::uint8_t majorType, std::uint64_t argument)
{
    // One initial byte plus at most eight argument bytes.
    std::uint8_t buf[9];
    std::size_t n;
    const auto major = static_cast<std::uint8_t>(majorType << 5);
    // The shortest form that holds the argument is chosen. Below 24 it sits in the low five bits
    // themselves; 24, 25, 26 and 27 there announce 1, 2, 4 or 8 bytes that follow. Major 0 with
    // 300 becomes 0x19 0x01 0x2C.
    if (argument < 24) {
        buf[0] = static_cast<std::uint8_t>(major | argument);
        n = 1;
    } else if (argument <= 0xFF) {
        buf[0] = major | 24;
        n = 2;
    } else if (argument <= 0xFFFF) {
        buf[0] = major | 25;
        n = 3;
    } else if (argument <= 0xFFFFFFFFu) {
        buf[0] = major | 26;
        n = 5;
    } else {
        buf[0] = major | 27;
        n = 9;
    }
    // Emits the argument with the highest byte first, as CBOR requires, whatever the byte order of
    // the target. With n = 3 the shifts are 8 and then 0.
    for (std::size_t i = 1; i < n; ++i) buf[i] = static_cast<std::uint8_t>(argument >> (8 * (n - 1 - i)));
    stream_.WriteBuffer(buf, static_cast<std::int64_t>(n));
}

void TCborEncoder::WriteInt(std::int64_t value)
{
    if (value >= 0) {
        WriteHead(kMajorUnsigned, static_cast<std::uint64_t>(value));
    } else {
        // CBOR stores a negative number as -1 - value, which equals the bitwise complement: -500
        // gives 499, written 0x39 0x01 0xF3. The complement also works for the smallest int64,
        // where negating would overflow.
        WriteHead(kMajorNegative, ~static_cast<std::uint64_t>(value));
    }
}

// The length in the head counts bytes, not characters. The caller has to pass valid UTF-8, since
// ReadText refuses anything else.
void TCborEncoder::WriteText(std::string_view utf8)
{
    WriteHead(kMajorText, utf8.size());
    stream_.WriteBuffer(utf8.data(), static_cast<std::int64_t>(utf8.size()));
}

void TCborEncoder::WriteBytes(const void* data, std::size_t count)
{
    WriteHead(kMajorBytes, count);
    // An empty byte string is the head alone, 0x40. The guard keeps a data pointer that may be
    // null for an empty buffer away from the stream.
    if (count) stream_.WriteBuffer(data, static_cast<std::int64_t>(count));
}

// A count of zero or more must be followed by exactly that many items. A negative count opens an
// array of indefinite length, which the caller must end with WriteBreak.
void TCborEncoder::BeginArray(std::int64_t count)
{
    if (count < 0) {
        stream_.WriteU8(0x9F);
    } else {
        WriteHead(kMajorArray, static_cast<std::uint64_t>(count));
    }
}

// Follows the rules of BeginArray, except that the count is in key and value pairs: a count of 3
// promises six items.
void TCborEncoder::BeginMap(std::int64_t count)
{
    if (count < 0) {
        stream_.WriteU8(0xBF);
    } else {
        WriteHead(kMajorMap, static_cast<std::uint64_t>(count));
    }
}

void TCborEncoder::WriteBreak() { stream_.WriteU8(kBreak); }
// A tag applies to the item written next, so another item must follow it directly.
void TCborEncoder::WriteTag(std::uint64_t tag) { WriteHead(kMajorTag, tag); }
void TCborEncoder::WriteBool(bool value) { stream_.WriteU8(value ? kTrue : kFalse); }
void TCborEncoder::WriteNull() { stream_.WriteU8(kNull); }
void TCborEncoder::WriteUndefined() { stream_.WriteU8(kUndefined); }

// Sends the IEEE bits with the highest byte first: 1.0 becomes FA 3F 80 00 00. This is the
// opposite order from the elements of typed arrays, which PutLE writes.
void TCborEncoder::WriteSingle(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    std::uint8_t buf[5] = {kSingle, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    stream_.WriteBuffer(buf, 5);
}

void TCborEncoder::WriteDouble(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::uint8_t buf[9];
    buf[0] = kDouble;
    // The highest byte goes first here too: i = 0 shifts by 56 and i = 7 by 0.
    for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<std::uint8_t>(bits >> (8 * (7 - i)));
    stream_.WriteBuffer(buf, 9);
}

void TCborEncoder::WriteDateTime(rtl::TDateTime value)
{
    const std::int64_t millis = CborDateTimeToUnixMillis(value);
    WriteTag(kCborTagEpochDateTime);
    // Whole seconds go out as an integer, which is shorter and exact; otherwise the fraction needs
    // a double, so 1500 ms becomes 1.5. The remainder test works before 1970 as well, since -2000
    // % 1000 is 0.
    if (millis % 1000 == 0) {
        WriteInt(millis / 1000);
    } else {
        WriteDouble(static_cast<double>(millis) / 1000.0);
    }
}

void TCborEncoder::WriteVariant(const rtl::Variant& value) { WriteVariantAt(value, 0); }

void TCborEncoder::WriteArrayVariant(const rtl::Variant& value, int depth)
{
    if (rtl::VarArrayDimCount(value) != 1) throw ECborError("multidemensional variant array is not supported");
    const rtl::TVarType elem = rtl::VarArrayElementType(value);
    // Byte arrays become one byte string instead of an array of integers, and ItemToVariant turns
    // a byte string back into a byte array.
    if (elem == rtl::varByte) {
        const auto bytes = rtl::VarArrayBytes(value);
        WriteBytes(bytes.data(), bytes.size());
        return;
    }
    // The element type is checked before BeginArray, so an unsupported one is refused without
    // leaving a head in the stream that promises elements.
    switch (elem) {
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varShortInt:
    case rtl::varWord:
    case rtl::varLongWord:
    case rtl::varInt64:
    case rtl::varSingle:
    case rtl::varDouble:
    case rtl::varCurrency:
    case rtl::varOleStr:
    case rtl::varString:
    case rtl::varBoolean:
    case rtl::varVariant: break;
    default: throw ECborError("unsupported variant array element type");
    }
    const std::int32_t low = rtl::VarArrayLowBound(value);
    const std::int32_t high = rtl::VarArrayHighBound(value);
    // Bounds may start anywhere, so 1 to 3 gives 3 elements, and an empty array with bounds 0 and
    // -1 gives 0. Widening before the subtraction keeps the difference from overflowing 32 bits.
    BeginArray(static_cast<std::int64_t>(high) - low + 1);
    for (std::int32_t i = low; i <= high; ++i) {
        const rtl::Variant e = rtl::VarArrayGet(value, i);
        switch (elem) {
        // Single elements are widened to doubles here, unlike a lone varSingle value, which
        // WriteVariantAt sends as a 32-bit float.
        case rtl::varSingle:
        case rtl::varDouble: WriteDouble(e.FloatValue()); break;
        case rtl::varCurrency: WriteDouble(e.CurrencyValue().ToDouble()); break;
        case rtl::varOleStr:
        case rtl::varString: WriteText(e.StrValue()); break;
        case rtl::varBoolean: WriteBool(e.BoolValue()); break;
        case rtl::varVariant: WriteVariantAt(e, depth + 1); break;
        // What remains after the check above are the integer element types.
        default: WriteInt(e.IntValue()); break;
        }
    }
}

// The recursive core for variants: containers call it for each contained value with depth + 1, so
// the limit also stops a structure nested without end.
void TCborEncoder::WriteVariantAt(const rtl::Variant& value, int depth)
{
    if (depth > TCborDecoder::kMaxNesting) throw ECborError("nesting too deep");
    const rtl::TVarType type = value.VType();
    // varArray is a flag combined with the element type, so it must be tested before the switch,
    // whose cases are plain types.
    if (type & rtl::varArray) {
        WriteArrayVariant(value, depth);
        return;
    }
    switch (type) {
    case rtl::varEmpty: WriteUndefined(); return;
    case rtl::varNull: WriteNull(); return;
    case rtl::varSingle: WriteSingle(static_cast<float>(value.FloatValue())); return;
    case rtl::varDouble: WriteDouble(value.FloatValue()); return;
    case rtl::varDate: WriteDateTime(value.DateValue()); return;
    case rtl::varOleStr:
    case rtl::varString: WriteText(value.StrValue()); return;
    case rtl::varBoolean: WriteBool(value.BoolValue()); return;
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varShortInt:
    case rtl::varByte:
    case rtl::varWord:
    case rtl::varLongWord:
    case rtl::varInt64: WriteInt(value.IntValue()); return;
    case rtl::varUnknown:
    case rtl::varDispatch: {
        rtl::IInterface* intf = value.IntfValue();
        // The first interface the object supports decides its form, in the order table, map,
        // sequence. Changing the order changes the output for an object that supports more than
        // one.
        if (IntfPtr<ITable> table = rtl::Supports<ITable>(intf)) {
            // The walk object lives until the return and so spans the nested writes as well; the
            // map and sequence branches do the same.
            TContainerWalk walk(table.Get(), TContainerWalk::Purpose::Encode);
            // The counts are taken once because the heads written from them are a promise: the
            // loops must deliver exactly that many rows and cells.
            const std::int32_t rows = table->Count();
            const std::int32_t cols = table->ColCount();
            WriteTag(kCborTagTable);
            BeginArray(rows);
            for (std::int32_t r = 0; r < rows; ++r) {
                // Each row repeats the column names as keys. ReadTable depends on this form: maps
                // of definite length, equal in size, with the columns in the same order.
                BeginMap(cols);
                for (std::int32_t c = 0; c < cols; ++c) {
                    WriteText(table->ColumnName(c));
                    WriteVariantAt(table->GetValue(r, c), depth + 1);
                }
            }
            return;
        }
        if (IntfPtr<IMap> map = rtl::Supports<IMap>(intf)) {
            TContainerWalk walk(map.Get(), TContainerWalk::Purpose::Encode);
            const std::int32_t n = map->Count();
            BeginMap(n);
            for (std::int32_t i = 0; i < n; ++i) {
                // Keys are turned into text whatever their variant type, because the decoder
                // accepts only text keys.
                WriteText(rtl::VarToStr(map->KeyAtIndex(i)));
                WriteVariantAt(map->ValueAtIndex(i), depth + 1);
            }
            return;
        }
        if (IntfPtr<ISequence> seq = rtl::Supports<ISequence>(intf)) {
            TContainerWalk walk(seq.Get(), TContainerWalk::Purpose::Encode);
            const std::int32_t n = seq->Count();
            BeginArray(n);
            for (std::int32_t i = 0; i < n; ++i) WriteVariantAt(seq->Get(i), depth + 1);
            return;
        }
        throw ECborError("unsupported variant interface type: " + std::to_string(type));
    }
    default: throw ECborError("unsuppotred variant type " + std::to_string(type));
    }
}

void TCborEncoder::WriteObject(const rtl::TObject* object) { WriteObjectAt(object, 0); }

void TCborEncoder::WriteObjectAt(const rtl::TObject* object, int depth)
{
    if (!object) {
        WriteNull();
        return;
    }
    if (depth > TCborDecoder::kMaxNesting) throw ECborError("nesting too deep");
    // The length is left open because WriteProperty omits properties with default values, so the
    // number of pairs is not known in advance. WriteBreak must close the map once the last
    // property is done.
    BeginMap(-1);
    for (const TPropertyDescriptor& d : RttiClassPropDescrs(object->ClassType())) WriteProperty(*object, d, depth);
    WriteBreak();
}

// Writes the name and value of one property, or nothing when the value is zero, empty or null. An
// omitted property keeps what construction gave it when the object is read. The name goes out only
// after that test, since a key without a value would shift everything behind it.
void TCborEncoder::WriteProperty(const rtl::TObject& object, const TPropertyDescriptor& d, int depth)
{
    const rtl::PropInfo& prop = *d.propInfo;
    switch (d.typeCode) {
    case TPropTypeCode::Int8:
    case TPropTypeCode::UInt8:
    case TPropTypeCode::Int16:
    case TPropTypeCode::UInt16:
    case TPropTypeCode::Int32:
    case TPropTypeCode::UInt32: {
        // Narrowed to the declared width first, so both the zero test and the written number see
        // the value as the property's type holds it.
        const std::int64_t v = FitOrdinal(d.typeCode, rtl::GetOrdProp(object, prop));
        if (v == 0) return;
        WriteText(d.name);
        WriteInt(v);
        return;
    }
    case TPropTypeCode::Int64:
    case TPropTypeCode::UInt64: {
        const std::int64_t v = rtl::GetInt64Prop(object, prop);
        if (v == 0) return;
        WriteText(d.name);
        WriteInt(v);
        return;
    }
    case TPropTypeCode::Single: {
        const double v = rtl::GetFloatProp(object, prop);
        // Negative zero compares equal to 0 and is omitted too, while NaN does not and is written.
        if (v == 0) return;
        WriteText(d.name);
        WriteSingle(static_cast<float>(v));
        return;
    }
    case TPropTypeCode::Double: {
        const double v = rtl::GetFloatProp(object, prop);
        if (v == 0) return;
        WriteText(d.name);
        WriteDouble(v);
        return;
    }
    case TPropTypeCode::Currency: {
        const rtl::Currency v = rtl::GetCurrProp(object, prop);
        // Compares the raw fixed-point number, so the smallest nonzero amount is still written.
        if (v.Raw() == 0) return;
        WriteText(d.name);
        WriteDouble(v.ToDouble());
        return;
    }
    case TPropTypeCode::Boolean:
        if (rtl::GetOrdProp(object, prop) == 0) return;
        WriteText(d.name);
        WriteBool(true);
        return;
    case TPropTypeCode::Variant: {
        const rtl::Variant v = rtl::GetVariantProp(object, prop);
        // Only the Empty state is left out. A Null variant is written as null, and FillProperty
        // sets it again, so the two stay distinct.
        if (v.IsEmpty()) return;
        WriteText(d.name);
        WriteVariantAt(v, depth + 1);
        return;
    }
    case TPropTypeCode::String:
    case TPropTypeCode::WideString: {
        const std::string v = rtl::GetStrProp(object, prop);
        if (v.empty()) return;
        WriteText(d.name);
        WriteText(v);
        return;
    }
    case TPropTypeCode::Object: {
        const rtl::TObject* child = RttiGetObjProp(object, prop);
        if (!child) return;
        WriteText(d.name);
        WriteObjectAt(child, depth + 1);
        return;
    }
    case TPropTypeCode::DynArray: {
        const TPropTypeCode ec = d.elementTypeCode;
        if (ec == TPropTypeCode::Object) {
            const std::vector<rtl::TObject*> items = RttiGetObjArrayProp(object, d);
            if (items.empty()) return;
            WriteText(d.name);
            BeginArray(static_cast<std::int64_t>(items.size()));
            // Null entries are written as null by WriteObjectAt, so the announced count holds and
            // the other items keep their positions.
            for (const rtl::TObject* item : items) WriteObjectAt(item, depth + 1);
            return;
        }
        // Tested before the items are fetched, so an unsupported element type fails even when the
        // array is empty. It also means the packing switch below meets only types with a fixed
        // size.
        if (ec != TPropTypeCode::Variant && !IsStringCode(ec) && TypedElementSize(ec) == 0) {
            throw rtl::Exception("unsupported dyn array element size");
        }
        const std::vector<rtl::Variant> items = RttiGetDynArrayProp(object, d);
        if (items.empty()) return;
        WriteText(d.name);
        if (ec == TPropTypeCode::Variant || IsStringCode(ec)) {
            BeginArray(static_cast<std::int64_t>(items.size()));
            for (const rtl::Variant& item : items) {
                if (ec == TPropTypeCode::Variant) {
                    WriteVariantAt(item, depth + 1);
                } else {
                    WriteText(rtl::VariantToStrElement(item));
                }
            }
            return;
        }
        // Numeric elements are packed into one byte string under a typed-array tag. Int16 values 1
        // and -2 give the tag D8 4D, the head 44 and the bytes 01 00 FE FF.
        std::string bytes;
        bytes.reserve(items.size() * static_cast<std::size_t>(TypedElementSize(ec)));
        for (const rtl::Variant& item : items) {
            switch (ec) {
            case TPropTypeCode::Int8:
            // Signed and unsigned elements of one width share a case because the stored bits are
            // the same: -1 becomes 0xFF either way. The tag tells a reader which one is meant.
            case TPropTypeCode::UInt8: PutLE(bytes, static_cast<std::uint8_t>(rtl::VariantToInt64Element(item))); break;
            case TPropTypeCode::Boolean: PutLE(bytes, static_cast<std::uint8_t>(rtl::VariantToBoolElement(item) ? 1 : 0)); break;
            case TPropTypeCode::Int16:
            case TPropTypeCode::UInt16: PutLE(bytes, static_cast<std::uint16_t>(rtl::VariantToInt64Element(item))); break;
            case TPropTypeCode::Int32:
            case TPropTypeCode::UInt32: PutLE(bytes, static_cast<std::uint32_t>(rtl::VariantToInt64Element(item))); break;
            case TPropTypeCode::Int64: PutLE(bytes, rtl::VariantToInt64Element(item)); break;
            case TPropTypeCode::Single: PutLE(bytes, static_cast<float>(rtl::VariantToDoubleElement(item))); break;
            case TPropTypeCode::Double: PutLE(bytes, rtl::VariantToDoubleElement(item)); break;
            case TPropTypeCode::Currency: PutLE(bytes, rtl::VariantToCurrElement(item).ToDouble()); break;
            default: break;
            }
        }
        // The tag must come right before the byte string it describes. A result of 0 means that no
        // tag is written.
        if (const std::uint64_t tag = TypedArrayTag(ec)) WriteTag(tag);
        WriteBytes(bytes.data(), bytes.size());
        return;
    }
    case TPropTypeCode::Interface: break;
    }
    // Interface properties end here: they raise an error instead of being dropped quietly.
    throw rtl::Exception("unsupported prop");
}

// ---- decoder ----

void TCborDecoder::ReadRaw(void* buffer, std::int64_t count)
{
    // Lets callers pass an empty buffer for zero-length strings without touching the stream.
    if (count <= 0) return;
    if (stream_.Read(buffer, count) != count) throw ECborError(kTruncated);
}

std::uint8_t TCborDecoder::ReadByte()
{
    std::uint8_t b;
    ReadRaw(&b, 1);
    return b;
}

// Needs a stream that knows its size and position; the length checks and the end test in
// ReadVariant depend on it.
std::int64_t TCborDecoder::Remaining()
{
    return stream_.Size() - stream_.Position();
}

// A declared length or count is believed only as far as the data left can
// hold it: each element takes at least minBytesEach bytes.
void TCborDecoder::CheckAvailable(std::int64_t count, std::int64_t minBytesEach)
{
    // A negative count, the mark of indefinite length, passes unchecked. Counts fit 31 bits and
    // callers pass 1 or 2 bytes each, so the product cannot overflow. Checking before a resize
    // keeps a few bytes that claim two gigabytes from causing the allocation.
    if (count > 0 && count * minBytesEach > Remaining()) throw ECborError(kTruncated);
}

std::uint64_t TCborDecoder::ReadArgument(std::uint8_t info)
{
    // Values below 24 are the argument itself, and no further byte is read.
    if (info < 24) return info;
    int n = 0;
    switch (info) {
    case 24: n = 1; break;
    case 25: n = 2; break;
    case 26: n = 4; break;
    case 27: n = 8; break;
    default: throw ECborError("invalid data");
    }
    std::uint8_t buf[8];
    ReadRaw(buf, n);
    std::uint64_t v = 0;
    // Rebuilds the number from the highest byte down: 0x01 0x2C gives 1 << 8 | 0x2C, which is 300.
    for (int i = 0; i < n; ++i) v = v << 8 | buf[i];
    return v;
}

// Reads one item head, with any tags in front of it. Scalars are complete afterwards, but for
// strings, arrays and maps only the length is known, and the caller must consume the content
// before reading the next item. It returns false only for a break that the caller allowed.
bool TCborDecoder::ReadItem(TCborItem& item, bool breakAllowed)
{
    // Callers reuse their item objects, so a tag or length from the previous item must be cleared.
    item = TCborItem{};
    for (;;) {
        const std::uint8_t initial = ReadByte();
        const std::uint8_t major = initial >> 5;
        const std::uint8_t info = initial & 0x1F;
        // Tested before the indefinite lengths because 0xFF also has 31 in its low bits. A tag of
        // -1 means no tag was read; a break behind a tag is an error, as the tag would apply to
        // nothing.
        if (initial == kBreak) {
            if (breakAllowed && item.tag == -1) return false;
            throw ECborError("unexepected break code");
        }
        // 31 means indefinite length and exists only for the four string and container forms. The
        // length -1 tells the callers to read until a break.
        if (info == 31) {
            switch (initial) {
            case 0x5F: item.type = TCborItemType::citBinary; break;
            case 0x7F: item.type = TCborItemType::citText; break;
            case 0x9F: item.type = TCborItemType::citArray; break;
            case 0xBF: item.type = TCborItemType::citMap; break;
            default: throw ECborError("invalid data");
            }
            item.length = -1;
            return true;
        }
        // 28 to 30 are reserved in CBOR and give no argument size.
        if (info >= 28) throw ECborError("invalid data");
        // Read for major type 7 as well, where the bytes after 0xFA or 0xFB are the bits of the
        // float.
        const std::uint64_t arg = ReadArgument(info);
        switch (major) {
        case kMajorUnsigned:
        case kMajorNegative:
            // Values beyond the signed 64-bit range would come back with the
            // wrong sign; refuse them.
            if (arg > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                throw ECborError("integer out of range");
            }
            item.type = TCborItemType::citInt;
            // Undoes the complement of WriteInt: an argument of 499 gives -1 - 499 = -500. With
            // the limit above, the lowest result is exactly the smallest int64.
            item.intValue = major == kMajorUnsigned ? static_cast<std::int64_t>(arg) : -1 - static_cast<std::int64_t>(arg);
            return true;
        case kMajorBytes:
        case kMajorText:
        case kMajorArray:
        case kMajorMap:
            // Keeps the length within a non-negative int32, so it can never be mistaken for the -1
            // of indefinite length.
            if (arg > 2147483647u) throw ECborError("invalid length");
            item.length = static_cast<std::int32_t>(arg);
            item.type = major == kMajorBytes  ? TCborItemType::citBinary
                        : major == kMajorText ? TCborItemType::citText
                        : major == kMajorArray ? TCborItemType::citArray
                                               : TCborItemType::citMap;
            return true;
        case kMajorTag:
            // The tagged item follows; an inner tag replaces the outer one.
            item.tag = static_cast<std::int64_t>(arg & 0x7FFFFFFFFFFFFFFFull);
            breakAllowed = false;
            continue;
        default: break;
        }
        // Only major type 7 gets this far, and there the whole initial byte tells the values
        // apart.
        switch (initial) {
        case kFalse:
        case kTrue:
            item.type = TCborItemType::citBool;
            item.boolValue = initial == kTrue;
            return true;
        case kNull: item.type = TCborItemType::citNull; return true;
        case kSingle:
            item.type = TCborItemType::citFloat32;
            // The argument holds the 32 bits of the float; widening the result to double is exact.
            item.floatValue = std::bit_cast<float>(static_cast<std::uint32_t>(arg));
            return true;
        case kDouble:
            item.type = TCborItemType::citFloat64;
            item.floatValue = std::bit_cast<double>(arg);
            return true;
        default: throw ECborError("corrupted data");
        }
    }
}

// Appends the content of a string to out, for a known length in one read and otherwise chunk by
// chunk up to the break. Text and binary share it and differ in the chunk type and the error
// message.
void TCborDecoder::ReadChunked(const TCborItem& item, std::string& out, TCborItemType chunkType, const char* chunkError)
{
    if (item.length >= 0) {
        CheckAvailable(item.length, 1);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(item.length));
        ReadRaw(out.data() + at, item.length);
        return;
    }
    TCborItem chunk;
    while (ReadItem(chunk, true)) {
        // Each chunk must have the type of the outer string and a definite length, so chunks
        // cannot nest and no recursion is needed.
        if (chunk.type != chunkType || chunk.length < 0) throw ECborError(chunkError);
        CheckAvailable(chunk.length, 1);
        const std::size_t at = out.size();
        // The buffer grows only after the chunk length has been checked against the remaining
        // data.
        out.resize(at + static_cast<std::size_t>(chunk.length));
        ReadRaw(out.data() + at, chunk.length);
    }
}

std::string TCborDecoder::ReadText(const TCborItem& item)
{
    std::string text;
    ReadChunked(item, text, TCborItemType::citText, "invalid text chunk");
    // The joined text is checked rather than each chunk, so a character split across two chunks is
    // accepted.
    if (!rtl::codec::IsValidUtf8(text)) throw ECborError("malformed UTF-8 text");
    return text;
}

void TCborDecoder::ReadBytes(const TCborItem& item, std::string& out)
{
    ReadChunked(item, out, TCborItemType::citBinary, "invalid binary chunk");
}

// Reads the head and the content of a key in one step, for places where a break is not expected.
std::string TCborDecoder::ReadKey()
{
    TCborItem item;
    ReadItem(item);
    if (item.type != TCborItemType::citText) throw ECborError("string key expected");
    return ReadText(item);
}

// The head must already have been read; this consumes what belongs to it, so the stream stands at
// the next item.
void TCborDecoder::SkipItem(const TCborItem& item) { SkipAt(item, 0); }

void TCborDecoder::SkipAt(const TCborItem& item, int depth)
{
    CheckDepth(depth);
    switch (item.type) {
    // ReadItem has already taken these from the stream completely.
    case TCborItemType::citNull:
    case TCborItemType::citBool:
    case TCborItemType::citInt:
    case TCborItemType::citFloat32:
    case TCborItemType::citFloat64: return;
    case TCborItemType::citBinary:
    case TCborItemType::citText: {
        std::string ignored;
        if (item.type == TCborItemType::citBinary) {
            ReadChunked(item, ignored, TCborItemType::citBinary, "invalid binary chunk");
        } else {
            // Goes to ReadChunked directly, so skipped text is not checked for valid UTF-8.
            ReadChunked(item, ignored, TCborItemType::citText, "invalid text chunk");
        }
        return;
    }
    case TCborItemType::citMap:
    case TCborItemType::citArray: {
        // A map holds two items per pair: one of length 3 is skipped as six items. Keys are
        // skipped like any other item and may have any type that can be skipped.
        const int perEntry = item.type == TCborItemType::citMap ? 2 : 1;
        TCborItem inner;
        if (item.length >= 0) {
            CheckAvailable(item.length, perEntry);
            // Counted in 64 bits, because a map's length doubled can exceed an int32.
            for (std::int64_t i = 0; i < static_cast<std::int64_t>(item.length) * perEntry; ++i) {
                ReadItem(inner);
                SkipAt(inner, depth + 1);
            }
            return;
        }
        for (;;) {
            // In a map of indefinite length the break is accepted only where a key would start.
            // The value read below does not allow it, so a key without a value is an error.
            if (!ReadItem(inner, true)) return;
            SkipAt(inner, depth + 1);
            if (perEntry == 2) {
                ReadItem(inner);
                SkipAt(inner, depth + 1);
            }
        }
    }
    case TCborItemType::citUndefined: break;
    }
    throw ECborError("invalid item to skip");
}

rtl::Variant TCborDecoder::ReadVariant()
{
    // At the end of the data the result is an Empty variant, not a truncation error. A caller can
    // therefore read consecutive values until the stream is used up.
    if (Remaining() <= 0) return rtl::Variant();
    TCborItem item;
    ReadItem(item);
    return ItemToVariant(item, 0);
}

// Turns an item head, and the content still in the stream, into a variant. Tags that a branch does
// not test are ignored and the value is taken as it stands.
rtl::Variant TCborDecoder::ItemToVariant(const TCborItem& item, int depth)
{
    CheckDepth(depth);
    switch (item.type) {
    case TCborItemType::citNull: return rtl::Variant::Null();
    case TCborItemType::citBool: return rtl::Variant(item.boolValue);
    case TCborItemType::citInt:
        if (item.tag == kCborTagEpochDateTime) return rtl::Variant(DateTimeFromEpochSeconds(static_cast<double>(item.intValue)));
        // Integers come back as 64-bit variants, whatever width the writer started from.
        return rtl::Variant(static_cast<long long>(item.intValue));
    case TCborItemType::citFloat32:
    case TCborItemType::citFloat64:
        if (item.tag == kCborTagEpochDateTime) return rtl::Variant(DateTimeFromEpochSeconds(item.floatValue));
        return rtl::Variant(item.floatValue);
    case TCborItemType::citText: {
        std::string text = ReadText(item);
        if (item.tag == kCborTagIsoDateTime) return rtl::Variant(timeutil::IsoToLocalDateTime(text));
        return rtl::Variant(std::move(text));
    }
    case TCborItemType::citBinary: {
        std::string bytes;
        ReadBytes(item, bytes);
        // The tag is not looked at here: a typed array read as a variant gives its raw bytes, not
        // its numbers.
        return rtl::VarArrayFromBytes(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    case TCborItemType::citMap: {
        IntfPtr<IMap> map = NewMap();
        TCborItem value;
        if (item.length >= 0) CheckAvailable(item.length, 2);
        // One loop serves both forms: a known length ends by count, an indefinite one by the
        // break, which ReadItem accepts only in that case.
        for (std::int64_t i = 0; item.length < 0 || i < item.length; ++i) {
            TCborItem key;
            if (!ReadItem(key, item.length < 0)) break;
            if (key.type != TCborItemType::citText) throw ECborError("string key expected");
            const std::string name = ReadText(key);
            ReadItem(value);
            map->Put(name, ItemToVariant(value, depth + 1));
        }
        return rtl::Variant(map);
    }
    case TCborItemType::citArray: {
        // A table takes its columns from the first row, so an empty array under the tag becomes an
        // empty sequence. One of indefinite length also does not enter the table path, because
        // ReadTable needs the row count up front.
        if (item.tag == kCborTagTable && item.length > 0) return ReadTable(item.length, depth);
        IntfPtr<ISequence> seq = NewSequence();
        TCborItem element;
        if (item.length >= 0) CheckAvailable(item.length, 1);
        for (std::int64_t i = 0; item.length < 0 || i < item.length; ++i) {
            if (!ReadItem(element, item.length < 0)) break;
            seq->Add(ItemToVariant(element, depth + 1));
        }
        return rtl::Variant(seq);
    }
    case TCborItemType::citUndefined: break;
    }
    throw ECborError("can not decode variant");
}

// The array head is already consumed; this reads its rows. The first row fixes the column names
// and their number, and the later rows must match that number.
rtl::Variant TCborDecoder::ReadTable(std::int32_t rows, int depth)
{
    CheckAvailable(rows, 1);
    TCborItem first;
    ReadItem(first);
    if (first.type != TCborItemType::citMap || first.length < 0) {
        // Not rows of a table: a plain sequence of what is there.
        IntfPtr<ISequence> seq = NewSequence();
        // The head of the first item has already been read, so it is converted from there and the
        // loop starts at 1.
        seq->Add(ItemToVariant(first, depth + 1));
        TCborItem element;
        for (std::int32_t i = 1; i < rows; ++i) {
            ReadItem(element);
            seq->Add(ItemToVariant(element, depth + 1));
        }
        return rtl::Variant(seq);
    }
    CheckAvailable(first.length, 2);
    std::vector<std::string> names;
    // The first row is buffered because the table can be created only once all the column names
    // are known.
    std::vector<rtl::Variant> firstRow;
    names.reserve(static_cast<std::size_t>(first.length));
    TCborItem value;
    for (std::int32_t c = 0; c < first.length; ++c) {
        names.push_back(ReadKey());
        ReadItem(value);
        firstRow.push_back(ItemToVariant(value, depth + 1));
    }
    IntfPtr<ITable> table = NewTable(std::span<const std::string>(names), rows);
    const auto cols = static_cast<std::int32_t>(names.size());
    for (std::int32_t c = 0; c < cols; ++c) table->PutValue(0, c, firstRow[static_cast<std::size_t>(c)]);
    for (std::int32_t r = 1; r < rows; ++r) {
        TCborItem row;
        ReadItem(row);
        // Every row repeats the first row's keys in the same order; a row of
        // another shape would put cells under the wrong columns.
        if (row.type != TCborItemType::citMap || row.length != cols) throw ECborError("invalid table row");
        for (std::int32_t c = 0; c < cols; ++c) {
            // The key is read to move the stream on to the value; the cell is placed by its
            // position in the row.
            ReadKey();
            ReadItem(value);
            table->PutValue(r, c, ItemToVariant(value, depth + 1));
        }
    }
    return rtl::Variant(table);
}

std::unique_ptr<rtl::TObject> TCborDecoder::ReadObject(const rtl::ClassInfo* cls) { return ReadObjectAt(cls, 0); }

std::unique_ptr<rtl::TObject> TCborDecoder::ReadObjectAt(const rtl::ClassInfo* cls, int depth)
{
    TCborItem item;
    ReadItem(item);
    return ObjectFromItem(cls, item, depth);
}

// Returns null for a null item, and also for a map when no class is given. In the second case the
// map is still skipped, so that the stream stays aligned with the next item.
std::unique_ptr<rtl::TObject> TCborDecoder::ObjectFromItem(const rtl::ClassInfo* cls, const TCborItem& item, int depth)
{
    CheckDepth(depth);
    if (item.type == TCborItemType::citNull) return nullptr;
    if (item.type != TCborItemType::citMap) throw ECborError("unable to decode object");
    if (!cls) {
        SkipAt(item, depth);
        return nullptr;
    }
    // The object is built completely before it is filled, so the values read replace what
    // construction set, and properties missing from the data keep it.
    std::unique_ptr<rtl::TObject> object = cls->CreateBlank();
    object->AfterConstruction();
    FillObject(*object, item, depth);  // a failure frees the object on the way out
    return object;
}

void TCborDecoder::FillObject(rtl::TObject& object, const TCborItem& map, int depth)
{
    const TPropertyDescriptors& descrs = RttiClassPropDescrs(object.ClassType());
    if (map.length >= 0) CheckAvailable(map.length, 2);
    TCborItem key;
    TCborItem value;
    for (std::int64_t i = 0; map.length < 0 || i < map.length; ++i) {
        if (!ReadItem(key, map.length < 0)) break;
        if (key.type != TCborItemType::citText) throw ECborError("string key expected");
        const std::string name = ReadText(key);
        ReadItem(value);
        const int index = FindPropDescr(descrs, name);
        if (index < 0) {
            // An unknown name is no error: its value is skipped, so data with additional
            // properties can still be read.
            SkipAt(value, depth + 1);
            continue;
        }
        FillProperty(object, descrs[static_cast<std::size_t>(index)], value, depth + 1);
    }
}

// Stores one item in a property, converting where the two kinds allow it. A pair that does not fit
// is dropped without an error, but each branch that returns must first consume the item's content,
// or the next key would be read from the middle of it.
void TCborDecoder::FillProperty(rtl::TObject& object, const TPropertyDescriptor& d, const TCborItem& item, int depth)
{
    CheckDepth(depth);
    const rtl::PropInfo& prop = *d.propInfo;
    const TPropTypeCode code = d.typeCode;
    const bool isFloat = code == TPropTypeCode::Single || code == TPropTypeCode::Double;
    switch (item.type) {
    case TCborItemType::citNull:
        // Other property types ignore null and keep their current value.
        if (code == TPropTypeCode::Variant) rtl::SetVariantProp(object, prop, rtl::Variant::Null());
        return;
    case TCborItemType::citBool:
        // Ordinals, booleans and Int64 take 1 or 0, and strings take the words; the remaining
        // property types ignore a boolean.
        if (IsOrdinalCode(code) || code == TPropTypeCode::Boolean || code == TPropTypeCode::Int64) {
            if (code == TPropTypeCode::Int64) {
                rtl::SetInt64Prop(object, prop, item.boolValue ? 1 : 0);
            } else {
                rtl::SetOrdProp(object, prop, item.boolValue ? 1 : 0);
            }
        } else if (IsStringCode(code)) {
            rtl::SetStrProp(object, prop, item.boolValue ? "true" : "false");
        }
        return;
    case TCborItemType::citInt: {
        const std::int64_t v = item.intValue;
        const bool isDate = item.tag == kCborTagEpochDateTime;
        if (code == TPropTypeCode::Int64) {
            rtl::SetInt64Prop(object, prop, v);
        } else if (isFloat) {
            if (code == TPropTypeCode::Double && isDate) {
                rtl::SetFloatProp(object, prop, DateTimeFromEpochSeconds(static_cast<double>(v)).Value());
            } else {
                rtl::SetFloatProp(object, prop, static_cast<double>(v));
            }
        } else if (code == TPropTypeCode::Currency) {
            rtl::SetCurrProp(object, prop, rtl::Currency::FromInt(v));
        } else if (IsOrdinalCode(code) || code == TPropTypeCode::Boolean) {
            // Cut to 32 bits and then to the property's width. For a UInt32 property 4294967295
            // first becomes -1, and FitOrdinal turns it back into 4294967295.
            rtl::SetOrdProp(object, prop, FitOrdinal(code, static_cast<std::int32_t>(v)));
        } else if (IsStringCode(code)) {
            // A tagged date goes into a string property as formatted date text; any other integer
            // goes in as decimal digits.
            rtl::SetStrProp(object, prop,
                            isDate ? timeutil::FormatDateTimeWithZone(1, DateTimeFromEpochSeconds(static_cast<double>(v)))
                                   : std::to_string(v));
        }
        return;
    }
    case TCborItemType::citFloat32:
    case TCborItemType::citFloat64: {
        const double v = item.floatValue;
        const bool isDate = item.tag == kCborTagEpochDateTime;
        if (isFloat || code == TPropTypeCode::Currency) {
            const double value = isDate ? DateTimeFromEpochSeconds(v).Value() : v;
            if (code == TPropTypeCode::Currency) {
                rtl::SetCurrProp(object, prop, rtl::Currency::FromDouble(value));
            } else {
                rtl::SetFloatProp(object, prop, value);
            }
        } else if (code == TPropTypeCode::Int64) {
            rtl::SetInt64Prop(object, prop, TruncateToInt64(v));
        } else if (IsOrdinalCode(code) || code == TPropTypeCode::Boolean) {
            // The fraction is dropped first, and the integer is then narrowed like one that
            // arrived as an integer.
            rtl::SetOrdProp(object, prop, FitOrdinal(code, static_cast<std::int32_t>(TruncateToInt64(v))));
        } else if (IsStringCode(code)) {
            rtl::SetStrProp(object, prop,
                            isDate ? timeutil::FormatDateTimeWithZone(1, DateTimeFromEpochSeconds(v)) : rtl::FloatToStr(v));
        }
        return;
    }
    case TCborItemType::citBinary: {
        std::string bytes;
        // Read before the property type is examined, so the stream moves past the bytes even when
        // they are not used.
        ReadBytes(item, bytes);
        if (code != TPropTypeCode::DynArray) return;
        const TPropTypeCode ec = d.elementTypeCode;
        const int size = TypedElementSize(ec);
        if (size == 0 || !TypedArrayTagFits(ec, item.tag)) return;
        std::vector<rtl::Variant> items;
        // Whole elements only: 10 bytes for 4-byte elements give 2 elements, and the last 2 bytes
        // are ignored. This also keeps the GetLE reads inside the buffer.
        const std::size_t n = bytes.size() / static_cast<std::size_t>(size);
        items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const char* p = bytes.data() + i * static_cast<std::size_t>(size);
            // Decoding follows the property's element type. TypedArrayTagFits has already made
            // sure that the width agrees.
            switch (ec) {
            case TPropTypeCode::Int8: items.emplace_back(static_cast<long long>(GetLE<std::int8_t>(p))); break;
            case TPropTypeCode::UInt8: items.emplace_back(static_cast<long long>(GetLE<std::uint8_t>(p))); break;
            case TPropTypeCode::Boolean: items.emplace_back(GetLE<std::uint8_t>(p) != 0); break;
            case TPropTypeCode::Int16: items.emplace_back(static_cast<long long>(GetLE<std::int16_t>(p))); break;
            case TPropTypeCode::UInt16: items.emplace_back(static_cast<long long>(GetLE<std::uint16_t>(p))); break;
            case TPropTypeCode::Int32: items.emplace_back(static_cast<long long>(GetLE<std::int32_t>(p))); break;
            case TPropTypeCode::UInt32: items.emplace_back(static_cast<long long>(GetLE<std::uint32_t>(p))); break;
            case TPropTypeCode::Int64: items.emplace_back(static_cast<long long>(GetLE<std::int64_t>(p))); break;
            case TPropTypeCode::Single: items.emplace_back(static_cast<double>(GetLE<float>(p))); break;
            case TPropTypeCode::Double: items.emplace_back(GetLE<double>(p)); break;
            // The elements arrive as doubles, matching what WriteProperty packs for Currency.
            case TPropTypeCode::Currency: items.emplace_back(rtl::Currency::FromDouble(GetLE<double>(p))); break;
            default: break;
            }
        }
        RttiSetDynArrayProp(object, d, std::move(items));
        return;
    }
    case TCborItemType::citText: {
        // The text is consumed and checked even if no case below takes it.
        std::string text = ReadText(item);
        if (IsStringCode(code)) {
            rtl::SetStrProp(object, prop, std::move(text));
        } else if (code == TPropTypeCode::Double && item.tag == kCborTagIsoDateTime) {
            rtl::SetFloatProp(object, prop, timeutil::IsoToLocalDateTime(text).Value());
        } else if (code == TPropTypeCode::DynArray &&
                   (d.elementTypeCode == TPropTypeCode::Int8 || d.elementTypeCode == TPropTypeCode::UInt8 ||
                    d.elementTypeCode == TPropTypeCode::Boolean)) {
            std::vector<rtl::Variant> items;
            items.reserve(text.size());
            for (const char c : text) {
                if (d.elementTypeCode == TPropTypeCode::Boolean) {
                    items.emplace_back(c != 0);
                } else if (d.elementTypeCode == TPropTypeCode::Int8) {
                    items.emplace_back(static_cast<long long>(static_cast<std::int8_t>(c)));
                } else {
                    items.emplace_back(static_cast<long long>(static_cast<std::uint8_t>(c)));
                }
            }
            RttiSetDynArrayProp(object, d, std::move(items));
        }
        return;
    }
    case TCborItemType::citMap:
        if (code == TPropTypeCode::Object && d.valueClass) {
            // The finished object passes to the property as a unique_ptr; until then a failure
            // while reading it frees it.
            rtl::SetObjectProp(object, prop, ObjectFromItem(d.valueClass, item, depth + 1));
        } else {
            SkipAt(item, depth);
        }
        return;
    case TCborItemType::citArray: {
        const TPropTypeCode ec = d.elementTypeCode;
        // Only element types that WriteProperty sends as arrays are taken from one. Packed numeric
        // elements arrive as byte strings and are handled in the binary case.
        const bool takes = code == TPropTypeCode::DynArray &&
                           (ec == TPropTypeCode::Variant || IsStringCode(ec) || ec == TPropTypeCode::Object);
        if (!takes) {
            SkipAt(item, depth);
            return;
        }
        if (item.length >= 0) CheckAvailable(item.length, 1);
        // Elements are collected first and set together at the end, so an error in the middle
        // leaves the property as it was and frees the objects already read.
        std::vector<rtl::Variant> values;
        std::vector<std::unique_ptr<rtl::TObject>> objects;
        TCborItem element;
        for (std::int64_t i = 0; item.length < 0 || i < item.length; ++i) {
            if (!ReadItem(element, item.length < 0)) break;
            if (ec == TPropTypeCode::Object) {
                if (element.type == TCborItemType::citMap && d.valueClass) {
                    objects.push_back(ObjectFromItem(d.valueClass, element, depth + 1));
                } else {
                    // An element that is not a map, or has no class to build, becomes a null
                    // entry, so the elements after it keep their positions.
                    SkipAt(element, depth + 1);
                    objects.push_back(nullptr);
                }
            } else if (ec == TPropTypeCode::Variant) {
                values.push_back(ItemToVariant(element, depth + 1));
            } else if (element.type == TCborItemType::citText) {
                values.emplace_back(ReadText(element));
            } else {
                // A string array also takes other items by way of their variant form, so the
                // integer 5 becomes the text 5.
                values.emplace_back(rtl::VarToStr(ItemToVariant(element, depth + 1)));
            }
        }
        if (ec == TPropTypeCode::Object) {
            RttiSetDynArrayProp(object, d, std::move(objects));
        } else {
            RttiSetDynArrayProp(object, d, std::move(values));
        }
        return;
    }
    case TCborItemType::citUndefined: break;
    }
    throw ECborError(std::string("unsupported item type ") + CborItemTypeName(item.type));
}

}  // namespace core
