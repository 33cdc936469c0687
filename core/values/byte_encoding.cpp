// The byte encoding of values (see byte_encoding.h for the layout and the
// rules callers rely on).
//
// The writer reserves room and stores bytes straight into the slice; the
// reader takes bytes only through Take, which is the one place that checks
// what remains. Counts read from the input are turned into a minimum byte
// size (a wide string needs 2 bytes a unit, an array element at least one,
// a list entry at least two) and checked against the remaining bytes before
// anything is sized by them. Nesting is counted in levels: the values inside
// an array of variants or a property list are one level deeper than the
// array or list; writer and reader count the same way, so anything the
// writer accepts the reader reads back.
#include "core/values/byte_encoding.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

#include "core/values/dynamic_values.h"
#include "core/values/utf8.h"
#include "core/values/variant_kinds_p.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// These tags share one byte with the kind codes that scalars write as their tag, and ReadValue
// tells them apart in a single switch, so a new tag must differ from each kind code handled there.
constexpr std::uint8_t kTagArray = 241;
constexpr std::uint8_t kTagPropList = 242;
constexpr std::uint8_t kTagNilInterface = 245;
constexpr std::int32_t kMaxPropListCount = 0x1FFFFFFF;
// pos and len are signed 32-bit numbers, so this is the largest size they can describe. It is held
// in 64 bits so that sums compared with it can exceed it without wrapping.
constexpr std::int64_t kMaxSliceSize = std::numeric_limits<std::int32_t>::max();

// Being noreturn lets functions such as ReadValue and ReadVarUInt end in a Fail call without a
// return value after it.
[[noreturn]] void Fail(std::string message) { throw rtl::Exception(std::move(message)); }

[[noreturn]] void InvalidByteCount(std::int64_t n) { Fail("invalid byte count: " + std::to_string(n)); }

[[noreturn]] void Insufficient(std::uint64_t missing)
{
    Fail("Insufficient bytes to read: " + std::to_string(missing));
}

[[noreturn]] void UnsupportedElementType(unsigned elemType)
{
    Fail("unsupported variant array element type: " + std::to_string(elemType));
}

// WriteValue and ReadValue call this on entry, before they write or read the tag. Level 64 still
// passes and level 65 raises; a top-level variant has level 0.
void CheckLevel(int level)
{
    if (level > kMaxValueNesting) Fail(kValuesNestedTooDeeply);
}

template <class T>
void PutLE(std::uint8_t* p, T value)
{
    using U = std::make_unsigned_t<T>;
    // Going through the unsigned type makes the shifts work on the plain bit pattern of a negative
    // number: int16 -2 becomes 0xFFFE and is stored as FE FF. Shifting instead of copying memory
    // gives the same bytes on any host byte order.
    const U u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

template <class T>
T GetLE(const std::uint8_t* p)
{
    using U = std::make_unsigned_t<T>;
    U u = 0;
    // Each byte is widened to U before the shift; without that, shifting the upper bytes of a
    // 64-bit number would exceed the width of int. The cast of the whole expression undoes the
    // promotion of 8-bit and 16-bit types to int.
    for (size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (static_cast<U>(p[i]) << (8 * i)));
    return static_cast<T>(u);
}

template <class T>
T Read(TByteSlice& s)
{
    return GetLE<T>(TByteReader::Take(s, sizeof(T)));
}

float ReadFloat32(TByteSlice& s)
{
    // The four bytes are read as an integer first, which settles byte order, and the bit pattern
    // is then copied into the float. A plain cast would convert the number instead of
    // reinterpreting it.
    const std::uint32_t bits = Read<std::uint32_t>(s);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double ReadFloat64(TByteSlice& s)
{
    const std::uint64_t bits = Read<std::uint64_t>(s);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Bytes of the payload of one array element of the kind, or the least an
// element of a variable-size kind takes; 0 for kinds without a form.
int ElementSize(unsigned elemType)
{
    // WriteArray uses only whether the result is 0; ReadArray also multiplies it by the count. A
    // value larger than the smallest possible element would therefore make the reader reject valid
    // arrays.
    switch (elemType) {
    case rtl::varBoolean:
    case rtl::varOleStr:    // a count byte at least
    case rtl::varVariant:   // a tag at least
    case rtl::varUnknown:
        return 1;
    default:
        return values_detail::FixedElementSize(elemType);
    }
}

// Texts that are already what the UTF-8 form writes: valid UTF-8 without
// 4-byte sequences (which the form writes as two 3-byte ones).
bool IsUtf8FormAlready(std::string_view text)
{
    for (unsigned char c : text) {
        // In valid UTF-8 only the lead byte of a 4-byte sequence reaches 0xF0: continuation bytes
        // end at 0xBF and the other lead bytes at 0xEF.
        if (c >= 0xF0) return false;
    }
    return rtl::codec::IsValidUtf8(text);
}

// Checks before the count is used to size anything: count elements of at
// least elemBytes bytes each must fit in what remains.
void RequireRemaining(const TByteSlice& s, std::uint64_t count, std::uint64_t elemBytes)
{
    // The product is formed in 64 bits, so a 32-bit count times a small element size cannot wrap.
    // With a count of 1000, a least size of 1 and 20 bytes left, the error reports 980 missing.
    const std::uint64_t needed = count * elemBytes;
    const std::uint64_t remaining = static_cast<std::uint64_t>(TByteReader::Remaining(s));
    if (needed > remaining) Insufficient(needed - remaining);
}

// VarUInt count, then the bytes.
void WriteCounted(TByteSlice& s, std::string_view bytes)
{
    // The size is checked before it is narrowed to 32 bits; afterwards an oversized text could
    // pass as a small or negative count.
    if (bytes.size() > static_cast<size_t>(kMaxSliceSize)) Fail("byte slice too large");
    const auto n = static_cast<std::int32_t>(bytes.size());
    TByteWriter::WriteVarUInt(s, static_cast<std::uint32_t>(n));
    TByteWriter::WriteBytes(s, bytes.data(), n);
}

// Declared ahead because the functions call each other: a value may hold an array or a list, and
// both hold values. The level travels as a parameter, so it falls back by itself when a call
// returns.
void WriteValue(TByteSlice& s, const Variant& v, int level);
void WriteList(TByteSlice& s, const IntfPtr<IPropList>& list, int level);
Variant ReadValue(TByteSlice& s, int level);
IntfPtr<IPropList> ReadList(TByteSlice& s, bool allowMissing, int level);

void WriteArray(TByteSlice& s, const Variant& v, int level)
{
    // The form carries a count but no bounds, and ReadArray rebuilds each array from 0. Another
    // lower bound would be lost, so it is refused.
    if (rtl::VarArrayLowBound(v) != 0) Fail("unsupported variant array type");
    // An empty array has the high bound -1, which gives the count 0; ReadArray creates it with the
    // same bounds.
    const std::int32_t count = rtl::VarArrayHighBound(v) + 1;
    const rtl::TVarType elemType = rtl::VarArrayElementType(v);
    unsigned wireType = elemType;
    // 8-bit strings are written as wide text, so the element kind on the wire is varOleStr and
    // ReadArray needs no case for varString. This test comes before the range check, since the
    // kind is replaced rather than refused. Any other kind must fit the single kind byte.
    if (elemType == rtl::varString) {
        wireType = rtl::varOleStr;
    } else if (elemType >= 256 || ElementSize(elemType) == 0) {
        UnsupportedElementType(elemType);
    }
    // The checks on bound and element kind are done by now, so an array they refuse leaves no
    // bytes behind. An element that fails later does leave a partial array.
    TByteWriter::WriteByte(s, kTagArray);
    TByteWriter::WriteVarUInt(s, static_cast<std::uint32_t>(count));
    TByteWriter::WriteByte(s, static_cast<std::uint8_t>(wireType));
    // Byte arrays are copied as one block. The result is what a loop over the elements would
    // write, one byte each, so the layout has no special case for them.
    if (elemType == rtl::varByte) {
        const std::span<const std::uint8_t> bytes = rtl::VarArrayBytes(v);
        TByteWriter::WriteBytes(s, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const Variant e = rtl::VarArrayGet(v, i);
        // The switch runs on the element kind of the array, not on wireType. Elements carry no tag
        // of their own, so each case must write exactly the bytes that the same kind takes in
        // ReadArray.
        switch (elemType) {
        case rtl::varShortInt: TByteWriter::WriteByte(s, static_cast<std::uint8_t>(e.IntValue())); break;
        case rtl::varSmallint:
        case rtl::varWord: TByteWriter::WriteInt16(s, static_cast<std::int16_t>(e.IntValue())); break;
        case rtl::varInteger:
        case rtl::varLongWord: TByteWriter::WriteInt32(s, static_cast<std::int32_t>(e.IntValue())); break;
        case rtl::varInt64: TByteWriter::WriteInt64(s, e.IntValue()); break;
        case rtl::varSingle: TByteWriter::WriteSingle(s, static_cast<float>(e.FloatValue())); break;
        case rtl::varDouble:
        case rtl::varDate: TByteWriter::WriteDouble(s, e.FloatValue()); break;
        case rtl::varCurrency: TByteWriter::WriteInt64(s, e.CurrencyValue().Raw()); break;
        case rtl::varBoolean: TByteWriter::WriteBool(s, e.BoolValue()); break;
        case rtl::varOleStr:
        case rtl::varString: TByteWriter::WriteWideStr(s, e.StrValue()); break;
        // These elements are full tagged values, since each may be of a different kind or a nil
        // interface. They are the only array elements that add a level.
        default: WriteValue(s, e, level + 1); break;  // variants, interfaces
        }
    }
}

void WriteValue(TByteSlice& s, const Variant& v, int level)
{
    CheckLevel(level);
    const rtl::TVarType t = v.VType();
    // Arrays leave before the switch, which handles single values only. The array passes on its
    // own level unchanged; WriteArray adds one just for elements that are values themselves.
    if (v.IsArray()) {
        WriteArray(s, v, level);
        return;
    }
    switch (t) {
    case rtl::varEmpty:
    case rtl::varNull:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        return;
    // Signed and unsigned kinds of one width share the payload code, and the tag alone keeps the
    // sign apart. The word 40000 is cast to int16 -25536 and stored as 40 9C; under its own tag,
    // ReadValue takes these bytes as unsigned and gets 40000 back.
    case rtl::varSmallint:
    case rtl::varWord:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteInt16(s, static_cast<std::int16_t>(v.IntValue()));
        return;
    case rtl::varInteger:
    case rtl::varLongWord:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteInt32(s, static_cast<std::int32_t>(v.IntValue()));
        return;
    case rtl::varShortInt:
    case rtl::varByte:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(v.IntValue()));
        return;
    case rtl::varInt64:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteInt64(s, v.IntValue());
        return;
    case rtl::varSingle:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteSingle(s, static_cast<float>(v.FloatValue()));
        return;
    case rtl::varDouble:
    case rtl::varDate:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteDouble(s, v.FloatValue());
        return;
    case rtl::varCurrency:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteInt64(s, v.CurrencyValue().Raw());
        return;
    case rtl::varBoolean:
        TByteWriter::WriteByte(s, static_cast<std::uint8_t>(t));
        TByteWriter::WriteBool(s, v.BoolValue());
        return;
    case rtl::varOleStr:
    case rtl::varString:
        // The tag is fixed here instead of taken from t, because both text kinds travel in the
        // wide form and ReadValue knows only this one.
        TByteWriter::WriteByte(s, rtl::varOleStr);
        TByteWriter::WriteWideStr(s, v.StrValue());
        return;
    case rtl::varUnknown: {
        // A nil interface has a tag of its own, so it reads back as nil and not as an empty list.
        // For others the list is asked for before the tag is written, so an unsupported interface
        // adds no bytes.
        rtl::IInterface* intf = v.IntfValue();
        if (!intf) {
            TByteWriter::WriteByte(s, kTagNilInterface);
            return;
        }
        IntfPtr<IPropList> list = rtl::Supports<IPropList>(intf);
        if (!list) Fail("Unsupported interface type");
        TByteWriter::WriteByte(s, kTagPropList);
        WriteList(s, list, level + 1);
        return;
    }
    default:
        Fail("attempt to stream out unsupported variant type");
    }
}

void WriteList(TByteSlice& s, const IntfPtr<IPropList>& list, int level)
{
    // A missing list gives the same bytes as an empty one. Only the reader's allowMissing decides
    // which of the two comes back.
    if (!list) {
        TByteWriter::WriteVarUInt(s, 0);
        return;
    }
    // A named local, so that it lives until the loop is done and spans the nested WriteList calls
    // made through WriteValue.
    TContainerWalk walk(list.Get(), TContainerWalk::Purpose::Encode);
    const std::int32_t n = list->Count();
    TByteWriter::WriteVarUInt(s, static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        TByteWriter::WriteWideStr(s, list->KeyAtIndex(i));
        // The level is passed on as it is, because the callers have already added the one for
        // being inside the list. Adding it here too would count each list twice and refuse values
        // that ReadList accepts.
        WriteValue(s, list->ValueAtIndex(i), level);
    }
}

Variant ReadArray(TByteSlice& s, int level)
{
    const std::uint32_t count = TByteReader::ReadVarUInt(s);
    const unsigned elemType = TByteReader::ReadByte(s);
    const int size = ElementSize(elemType);
    if (size == 0) UnsupportedElementType(elemType);
    // Must come before the cast and before VarArrayCreate, so that a short message with a huge
    // count is refused instead of causing a large allocation.
    RequireRemaining(s, count, static_cast<std::uint64_t>(size));
    // count now fits in what remains, so in 32 bits.
    const auto n = static_cast<std::int32_t>(count);
    if (elemType == rtl::varByte) {
        const std::uint8_t* p = TByteReader::Take(s, n);
        return rtl::VarArrayFromBytes(std::span<const std::uint8_t>(p, static_cast<size_t>(n)));
    }
    Variant array = rtl::VarArrayCreate(0, n - 1, static_cast<rtl::TVarType>(elemType));
    for (std::int32_t i = 0; i < n; ++i) {
        Variant e;
        // Mirrors the switch in WriteArray: a case that took more or fewer bytes than were written
        // would shift the elements after it and whatever follows the array.
        switch (elemType) {
        case rtl::varShortInt: e = Variant(Read<signed char>(s)); break;
        case rtl::varSmallint: e = Variant(Read<short>(s)); break;
        case rtl::varWord: e = Variant(Read<unsigned short>(s)); break;
        case rtl::varInteger: e = Variant(Read<int>(s)); break;
        case rtl::varLongWord: e = Variant(Read<unsigned>(s)); break;
        case rtl::varInt64: e = Variant(Read<long long>(s)); break;
        case rtl::varSingle: e = Variant(ReadFloat32(s)); break;
        case rtl::varDouble: e = Variant(ReadFloat64(s)); break;
        case rtl::varDate: e = Variant(rtl::TDateTime(ReadFloat64(s))); break;
        case rtl::varCurrency: e = Variant(rtl::Currency::FromRaw(Read<std::int64_t>(s))); break;
        case rtl::varBoolean: e = Variant(TByteReader::ReadByte(s) != 0); break;
        case rtl::varOleStr: e = Variant::WideStr(TByteReader::ReadWideStr(s)); break;
        default: e = ReadValue(s, level + 1); break;  // variants, interfaces
        }
        rtl::VarArrayPut(array, e, i);
    }
    return array;
}

Variant ReadValue(TByteSlice& s, int level)
{
    // Checked before the tag is read, so recursion stops at the limit even if the input goes on
    // nesting.
    CheckLevel(level);
    const std::uint8_t tag = TByteReader::ReadByte(s);
    switch (tag) {
    case rtl::varEmpty: return Variant();
    case rtl::varNull: return Variant::Null();
    case rtl::varSmallint: return Variant(Read<short>(s));
    case rtl::varInteger: return Variant(Read<int>(s));
    // The value is widened and handed over as a double, unlike the single elements in ReadArray,
    // which stay floats. Writing it again therefore need not give tag 4.
    case rtl::varSingle: return Variant(static_cast<double>(ReadFloat32(s)));
    case rtl::varDouble: return Variant(ReadFloat64(s));
    case rtl::varCurrency: return Variant(rtl::Currency::FromRaw(Read<std::int64_t>(s)));
    case rtl::varDate: return Variant(rtl::TDateTime(ReadFloat64(s)));
    case rtl::varOleStr: return Variant::WideStr(TByteReader::ReadWideStr(s));
    case rtl::varBoolean: return Variant(TByteReader::ReadByte(s) != 0);
    case rtl::varShortInt: return Variant(Read<signed char>(s));
    case rtl::varByte: return Variant(Read<unsigned char>(s));
    case rtl::varWord: return Variant(Read<unsigned short>(s));
    case rtl::varLongWord: return Variant(Read<unsigned>(s));
    case rtl::varInt64: return Variant(Read<long long>(s));
    case kTagArray: return ReadArray(s, level);
    // Passing false makes an empty list inside a value come back as a list object. Nil has its own
    // tag, so a null result here would blur the two.
    case kTagPropList: return Variant(ReadList(s, false, level + 1));
    case kTagNilInterface: return Variant(static_cast<rtl::IInterface*>(nullptr));
    default: Fail("Unknown var type: " + std::to_string(tag));
    }
}

IntfPtr<IPropList> ReadList(TByteSlice& s, bool allowMissing, int level)
{
    const auto n = static_cast<std::int32_t>(TByteReader::ReadVarUInt(s));
    // The count was read unsigned and is now signed, so counts from 2^31 up turn negative and are
    // caught by the first test; FF FF FF FF 0F is reported as -1.
    if (n < 0 || n > kMaxPropListCount) Fail("invalid prop list len: " + std::to_string(n));
    // An entry takes a name count and a value tag at least.
    RequireRemaining(s, static_cast<std::uint64_t>(n), 2);
    IntfPtr<IPropList> list;
    for (std::int32_t i = 0; i < n; ++i) {
        std::string name = TByteReader::ReadWideStr(s);
        Variant value = ReadValue(s, level);
        // The list is created with the first entry, which leaves it null after 0 entries; the line
        // after the loop then decides by allowMissing.
        if (!list) list = NewPropList();
        list->Put(name, value);
    }
    if (!list && !allowMissing) list = NewPropList();
    return list;
}

}  // namespace

// --- writer ---

void TByteWriter::Init(TByteSlice& s)
{
    s.pos = 0;
    s.len = 0;
    // The writer treats the vector's size as capacity. Clearing it means no reserved room is left,
    // so addresses handed out earlier must not be used again.
    s.bytes.clear();
}

TByteSlice TByteWriter::NewSlice() { return TByteSlice(); }

void TByteWriter::SetLength(TByteSlice& s, std::int32_t n)
{
    if (n < 0) InvalidByteCount(n);
    if (s.bytes.size() < static_cast<size_t>(n)) {
        // Rounding is done in 64 bits because n + 63 could pass the 32-bit limit; n = 100 gives
        // 128. Newly added storage is zero, but bytes between the old len and the old size keep
        // whatever they held, so the caller must fill them.
        const std::int64_t rounded = std::min<std::int64_t>((std::int64_t{n} + 63) & ~std::int64_t{63}, kMaxSliceSize);
        s.bytes.resize(static_cast<size_t>(rounded));
    }
    s.len = n;
    // Shortening the slice may leave pos behind the new end; pulling it back keeps pos <= len.
    s.pos = std::min(s.pos, s.len);
}

std::uint8_t* TByteWriter::EnsureCapacity(TByteSlice& s, std::int32_t n)
{
    if (n < 0) InvalidByteCount(n);
    const std::int64_t needed = std::int64_t{s.len} + n;
    if (needed > kMaxSliceSize) Fail("byte slice too large");
    const auto capacity = static_cast<std::int64_t>(s.bytes.size());
    if (needed > capacity) {
        // Growing by at least a third keeps many small appends from resizing each time. An empty
        // slice asked for 1 byte gets 64; a capacity of 192 that needs 200 becomes 256, then 320.
        // The cap cannot undercut the need, which was checked above. Resizing may move the
        // storage, so addresses obtained before are no longer valid.
        std::int64_t grown = std::max(capacity + capacity / 3, needed);
        grown = std::min((grown + 64) & ~std::int64_t{63}, kMaxSliceSize);
        s.bytes.resize(static_cast<size_t>(grown));
    }
    return s.bytes.data() + s.len;
}

std::uint8_t* TByteWriter::Append(TByteSlice& s, std::int32_t n)
{
    // The address is taken before len moves, as it must point at the old end. If there is no room
    // to be had, this raises and len stays as it was.
    std::uint8_t* p = EnsureCapacity(s, n);
    s.len += n;
    return p;
}

void TByteWriter::Advance(TByteSlice& s, std::int32_t n)
{
    // The limit is the storage, not len, since the caller has filled bytes past len. Room must
    // have been reserved with EnsureCapacity first.
    if (n < 0 || std::int64_t{s.len} + n > static_cast<std::int64_t>(s.bytes.size())) InvalidByteCount(n);
    s.len += n;
}

void TByteWriter::WriteByte(TByteSlice& s, std::uint8_t value) { *Append(s, 1) = value; }
void TByteWriter::WriteBool(TByteSlice& s, bool value) { WriteByte(s, value ? 1 : 0); }
void TByteWriter::WriteInt16(TByteSlice& s, std::int16_t value) { PutLE(Append(s, 2), value); }
void TByteWriter::WriteInt32(TByteSlice& s, std::int32_t value) { PutLE(Append(s, 4), value); }
void TByteWriter::WriteInt64(TByteSlice& s, std::int64_t value) { PutLE(Append(s, 8), value); }

void TByteWriter::WriteSingle(TByteSlice& s, float value)
{
    std::uint32_t bits;
    // Copies the bit pattern, so the integer routine can store it in little-endian order.
    std::memcpy(&bits, &value, sizeof bits);
    PutLE(Append(s, 4), bits);
}

void TByteWriter::WriteDouble(TByteSlice& s, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutLE(Append(s, 8), bits);
}

void TByteWriter::WriteBytes(TByteSlice& s, const void* data, std::int32_t n)
{
    // Leaving early also keeps a null data pointer, which an empty block may have, away from
    // memcpy. The data must not lie inside this slice, because Append may move the storage before
    // the copy.
    if (n <= 0) return;
    std::memcpy(Append(s, n), data, static_cast<size_t>(n));
}

void TByteWriter::WriteVarUInt(TByteSlice& s, std::uint32_t value)
{
    // Five bytes are the most that 32 bits need at 7 bits each. Room is reserved for all of them
    // at once, and len then grows only by the n really used.
    std::uint8_t* p = EnsureCapacity(s, 5);
    std::int32_t n = 0;
    // Each round stores the low 7 bits with bit 7 set as a sign that more follows. For 16384 that
    // gives 80, 80 and finally 01.
    while (value >= 0x80) {
        p[n++] = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    p[n++] = static_cast<std::uint8_t>(value);
    s.len += n;
}

void TByteWriter::WriteVarInt64(TByteSlice& s, std::int64_t value)
{
    // The arithmetic shift right gives all ones for a negative value and 0 otherwise, so the XOR
    // flips the doubled number only when it is negative: -3 doubles to -6 and flips to 5. Doubling
    // is done unsigned, where the lost top bit is harmless.
    std::uint64_t u = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    std::uint8_t* p = EnsureCapacity(s, 10);
    std::int32_t n = 0;
    while (u >= 0x80) {
        p[n++] = static_cast<std::uint8_t>(u | 0x80);
        u >>= 7;
    }
    p[n++] = static_cast<std::uint8_t>(u);
    s.len += n;
}

// The count is that of the converted bytes, not of the UTF-8 text: a Cyrillic letter of two bytes
// counts as one.
void TByteWriter::WriteStr(TByteSlice& s, std::string_view text) { WriteCounted(s, rtl::codec::FromUtf8(text)); }

void TByteWriter::WritePChar(TByteSlice& s, const char* p, std::int32_t n)
{
    size_t size = 0;
    // A null pointer writes an empty text whatever n is. With n >= 0 the length is taken as given,
    // so zero bytes inside the buffer are written too.
    if (p != nullptr) size = n < 0 ? std::strlen(p) : static_cast<size_t>(n);
    WriteCounted(s, std::string_view(p ? p : "", size));
}

void TByteWriter::WriteWideStr(TByteSlice& s, std::string_view text)
{
    const std::u16string units = rtl::codec::Utf8ToUtf16(text);
    // Half the slice limit, so that 2 * n below still fits in 32 bits.
    if (units.size() > static_cast<size_t>(kMaxSliceSize / 2)) Fail("byte slice too large");
    const auto n = static_cast<std::int32_t>(units.size());
    WriteVarUInt(s, static_cast<std::uint32_t>(n));
    // Taken only after the count is written, since that write may itself move the storage.
    std::uint8_t* p = Append(s, 2 * n);
    for (std::int32_t i = 0; i < n; ++i) PutLE(p + 2 * i, static_cast<std::uint16_t>(units[i]));
}

void TByteWriter::WriteWideAsUtf8(TByteSlice& s, std::string_view text)
{
    // A shortcut that avoids two conversions for common text. Anything else goes through UTF-16,
    // so a character outside the basic plane, 4 bytes in UTF-8, is written as two 3-byte sequences
    // with the count 6.
    if (IsUtf8FormAlready(text)) {
        WriteCounted(s, text);
        return;
    }
    std::string form;
    WideToUtf8(rtl::codec::Utf8ToUtf16(text), form);
    WriteCounted(s, form);
}

void TByteWriter::WriteAnsiAsUtf8(TByteSlice& s, std::string_view text) { WriteWideAsUtf8(s, text); }

void TByteWriter::WriteAnsiBufAsUtf8(TByteSlice& s, const char* p, std::int32_t n)
{
    size_t size = 0;
    if (p != nullptr) size = n < 0 ? std::strlen(p) : static_cast<size_t>(n);
    WriteWideAsUtf8(s, std::string_view(p ? p : "", size));
}

void TByteWriter::WriteVariant(TByteSlice& s, const Variant& value) { WriteValue(s, value, 0); }

// Starts at level 1, the level the entries would have if the list sat inside a variant at level 0.
// A list thus has the same depth limit with or without its tag.
void TByteWriter::WritePropList(TByteSlice& s, const IntfPtr<IPropList>& list) { WriteList(s, list, 1); }

// --- reader ---

void TByteReader::Clear(TByteSlice& s)
{
    s.bytes.clear();
    s.pos = 0;
    s.len = 0;
}

void TByteReader::Seek(TByteSlice& s, std::int32_t pos) { s.pos = std::clamp(pos, 0, s.len); }

std::int32_t TByteReader::Skip(TByteSlice& s, std::int32_t n)
{
    // The sum is formed in 64 bits, so a large n cannot wrap. A negative n moves back. The result
    // is the new position, not the distance moved: from 10 in a slice of 12, skipping 5 returns
    // 12.
    s.pos = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{s.pos} + n, 0, s.len));
    return s.pos;
}

const std::uint8_t* TByteReader::CurrentAddress(const TByteSlice& s)
{
    if (s.pos >= s.len) Fail("reader is at end");
    return s.bytes.data() + s.pos;
}

const std::uint8_t* TByteReader::AddrOf(const TByteSlice& s, std::int32_t offset)
{
    // The offset counts from the start of the slice, not from pos. An empty slice has no valid
    // offset, and its message shows the range [0:-1].
    if (offset < 0 || offset >= s.len) {
        Fail("offset " + std::to_string(offset) + " is out of bounds [0:" + std::to_string(s.len - 1) + "]");
    }
    return s.bytes.data() + offset;
}

const std::uint8_t* TByteReader::Take(TByteSlice& s, std::int32_t n)
{
    if (n < 0) InvalidByteCount(n);
    const std::int32_t remaining = Remaining(s);
    // Comparing n with what remains avoids the sum pos + n, which could overflow. On failure pos
    // has not moved. For n = 0 at the end the returned address must not be read from.
    if (n > remaining) Insufficient(static_cast<std::uint64_t>(n - remaining));
    const std::uint8_t* p = s.bytes.data() + s.pos;
    s.pos += n;
    return p;
}

std::int32_t TByteReader::ReadAvailable(TByteSlice& s, void* buffer, std::int32_t n)
{
    // Negative requests become 0 and large ones are cut to what remains, so Take cannot raise
    // here. At the end of the slice the buffer is left untouched.
    const std::int32_t k = std::clamp(n, 0, Remaining(s));
    if (k > 0) std::memcpy(buffer, Take(s, k), static_cast<size_t>(k));
    return k;
}

void TByteReader::ReadBytes(TByteSlice& s, void* buffer, std::int32_t n)
{
    // Taking first means that a short slice raises before anything is copied, so the buffer is
    // never partly filled.
    const std::uint8_t* p = Take(s, n);
    if (n > 0) std::memcpy(buffer, p, static_cast<size_t>(n));
}

std::uint8_t TByteReader::ReadByte(TByteSlice& s) { return *Take(s, 1); }
bool TByteReader::ReadBool(TByteSlice& s) { return ReadByte(s) != 0; }
double TByteReader::ReadDouble(TByteSlice& s) { return ReadFloat64(s); }

std::uint32_t TByteReader::ReadVarUInt(TByteSlice& s)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t b = ReadByte(s);
        // The fifth byte holds only bits 28 to 31; more is no 32-bit value.
        if (i == 4 && b > 0x0F) break;
        // Puts back the groups that WriteVarUInt split off: AC 02 gives 44, then 2 << 7 = 256,
        // together 300. Longer forms than needed are accepted as well; 80 00 reads as 0.
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return value;
    }
    Fail("malformed (larger than 32 bits) encoded unsigned integer");
}

std::int64_t TByteReader::ReadVarInt64(TByteSlice& s)
{
    std::uint64_t u = 0;
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t b = ReadByte(s);
        // The tenth byte holds only bit 63.
        if (i == 9 && b > 0x01) break;
        u |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) {
            // Undoes the zigzag: the lowest bit becomes a mask of all ones or 0, which flips the
            // halved number back. For u = 5 this is 2 ^ -1 = -3.
            return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
        }
    }
    Fail("malformed (larger than 64 bits) encoded integer");
}

std::string TByteReader::ReadStr(TByteSlice& s) { return rtl::codec::ToUtf8(ReadStrRef(s)); }

std::string_view TByteReader::ReadStrRef(TByteSlice& s)
{
    const auto n = static_cast<std::int32_t>(ReadVarUInt(s));
    // Tested here, ahead of Take, to give strings their own message. By then pos is already past
    // the count.
    if (n < 0 || n > Remaining(s)) Fail("Invalid string length: " + std::to_string(n));
    if (n == 0 && AtEnd(s)) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(Take(s, n)), static_cast<size_t>(n));
}

std::string TByteReader::ReadWideStr(TByteSlice& s)
{
    const std::uint32_t count = ReadVarUInt(s);
    // Once this passes, twice the count is no more than the remaining bytes, so the cast to 32
    // bits below is exact and the string is sized by data that is really there.
    RequireRemaining(s, count, 2);
    const std::uint8_t* p = Take(s, static_cast<std::int32_t>(2 * std::uint64_t{count}));
    std::u16string units(count, u'\0');
    for (std::uint32_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(GetLE<std::uint16_t>(p + 2 * i));
    return rtl::codec::Utf16ToUtf8(units);
}

std::string TByteReader::ReadUtf8AsAnsi(TByteSlice& s)
{
    const std::string_view form = ReadStrRef(s);
    std::string ansi;
    // The detour through code page bytes is what turns characters the page lacks into '?'; the
    // result is UTF-8 again, as texts are held inside.
    Utf8BufToAnsi(form.data(), static_cast<std::int64_t>(form.size()), ansi);
    return rtl::codec::ToUtf8(ansi);
}

std::string TByteReader::ReadUtf8AsWide(TByteSlice& s)
{
    const std::string_view form = ReadStrRef(s);
    std::u16string units;
    // Goes through UTF-16 so that the two halves of a surrogate pair, which the form stores as
    // separate 3-byte sequences, stand side by side before the text becomes UTF-8.
    Utf8BufToWide(form.data(), static_cast<std::int64_t>(form.size()), units);
    return rtl::codec::Utf16ToUtf8(units);
}

Variant TByteReader::ReadVariant(TByteSlice& s) { return ReadValue(s, 0); }

IntfPtr<IPropList> TByteReader::ReadPropList(TByteSlice& s, bool allowMissing) { return ReadList(s, allowMissing, 1); }

std::uint8_t* ByteSliceAddr(TByteSlice& s, std::int32_t offset)
{
    // The bound is len, not the storage size, so reserved but unwritten room cannot be patched.
    // The address holds only until the slice next grows, so ask again after further writes.
    if (offset < 0 || offset >= s.len) Fail("Invalid offset");
    return s.bytes.data() + offset;
}

}  // namespace core
