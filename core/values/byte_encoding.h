// The compact binary encoding of values: variable-length integers,
// fixed-size numbers, strings in three forms, tagged variants, arrays and
// property lists. It is the body of every request and reply of the SQLite
// remote protocol and the form of packed row sets, so its bytes are a wire
// format: never change what an existing tag or form writes.
//
// A byte slice holds the bytes; TByteWriter appends at len, TByteReader
// consumes at pos. Both are stateless: every function takes the slice.
// Invariant: 0 <= pos <= len <= bytes.size() (the size is the capacity).
//
// Layout (all numbers little-endian, unaligned):
//   VarUInt    7 bits a byte, lowest group first, bit 7 on all but the last
//              byte; 1..5 bytes for 32 bits (300 = AC 02).
//   VarInt64   zigzag (n >= 0: 2n, else -2n - 1), then 7-bit groups in
//              1..10 bytes (-1 = 01, 1 = 02, 64 = 80 01).
//   strings    VarUInt count, then the data: bytes form (8-bit text as code
//              page 1251 bytes), wide form (count UTF-16 units, 2 bytes
//              each) or UTF-8 form (count bytes, written per UTF-16 unit as
//              core/values/utf8.h does: no 4-byte sequences).
//   variant    tag byte, payload. Scalars: the kind code as tag (0 empty,
//              1 null, 2 int16, 3 int32, 4 single, 5 double, 6 currency as
//              its raw int64, 7 date-time double, 8 wide text, 11 bool,
//              16 int8, 17 uint8, 18 uint16, 19 uint32, 20 int64); 8-bit
//              text travels as tag 8. 241 array (VarUInt count, element
//              kind byte, elements), 242 property list, 245 nil interface.
//   prop list  VarUInt entry count, then per entry the name (wide form) and
//              the value (tagged).
// Worked example: the int32 300 as a variant is 03 2C 01 00 00; the list
// {a: 1} is 01 01 61 00 03 01 00 00 00.
//
// Reading outside input: every count is checked against the bytes that
// remain before anything is sized by it ("Insufficient bytes to read: "
// with the bytes missing), and values nest at most kMaxValueNesting deep
// (arrays of variants and property lists inside values), so a hostile
// message can neither make us allocate what it does not carry nor run the
// stack out. The writer refuses the same depth, so we never send what we
// would refuse to read, and refuses a property list that holds itself.
// Errors are rtl::Exception with the texts below; the slice keeps the
// position it reached, and bytes written before a failed write stay (the
// caller discards the message).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/prop_list.h"
#include "platform/rtl/variant.h"

namespace core {

struct TByteSlice {
    std::int32_t pos = 0;  // read position
    std::int32_t len = 0;  // valid bytes; the writer appends here
    std::vector<std::uint8_t> bytes;
};

// Arrays of variants and property lists nested inside a value.
inline constexpr int kMaxValueNesting = 64;

inline constexpr char kValuesNestedTooDeeply[] = "values nested too deeply";

class TByteWriter {
public:
    TByteWriter() = delete;

    // Empties the slice in place: pos and len 0, no bytes.
    static void Init(TByteSlice& s);
    static TByteSlice NewSlice();
    static TByteSlice& Attach(TByteSlice& s) { return s; }
    static std::int32_t Length(const TByteSlice& s) { return s.len; }
    // Sets len; grows the storage to n rounded up to 64 when it is
    // smaller, never shrinks it.
    static void SetLength(TByteSlice& s, std::int32_t n);
    // Room for n more bytes; returns the address at len. Growth: the larger
    // of capacity + capacity/3 and len + n, raised to the next multiple of
    // 64 above it. A slice never exceeds 2^31 - 1 bytes ("byte slice too
    // large").
    static std::uint8_t* EnsureCapacity(TByteSlice& s, std::int32_t n);
    // Room for n bytes at len, their address, len += n.
    static std::uint8_t* Append(TByteSlice& s, std::int32_t n);
    // len += n after the caller filled reserved room.
    static void Advance(TByteSlice& s, std::int32_t n);

    static void WriteByte(TByteSlice& s, std::uint8_t value);
    static void WriteBool(TByteSlice& s, bool value);
    static void WriteInt16(TByteSlice& s, std::int16_t value);
    static void WriteInt32(TByteSlice& s, std::int32_t value);
    static void WriteInt64(TByteSlice& s, std::int64_t value);
    static void WriteSingle(TByteSlice& s, float value);
    static void WriteDouble(TByteSlice& s, double value);
    // Nothing for n <= 0.
    static void WriteBytes(TByteSlice& s, const void* data, std::int32_t n);
    static void WriteVarUInt(TByteSlice& s, std::uint32_t value);
    static void WriteVarInt64(TByteSlice& s, std::int64_t value);

    // Bytes form of 8-bit text (UTF-8 inside, written as code page 1251;
    // characters 1251 lacks become '?').
    static void WriteStr(TByteSlice& s, std::string_view text);
    // Bytes form of a raw character buffer, unchanged; n = -1 reads up to
    // the first zero byte.
    static void WritePChar(TByteSlice& s, const char* p, std::int32_t n);
    // Wide form of a text (UTF-8 inside).
    static void WriteWideStr(TByteSlice& s, std::string_view text);
    // UTF-8 form of a text; the empty text is the single byte 00.
    static void WriteWideAsUtf8(TByteSlice& s, std::string_view text);
    // UTF-8 form of 8-bit text. 8-bit text is held as UTF-8 inside, so this
    // writes what WriteWideAsUtf8 writes; pure ASCII goes byte for byte.
    static void WriteAnsiAsUtf8(TByteSlice& s, std::string_view text);
    static void WriteAnsiBufAsUtf8(TByteSlice& s, const char* p, std::int32_t n);

    // Tagged value. Raises "Unsupported interface type" for an interface
    // that is not a property list, "unsupported variant array type" for an
    // array whose lower bound is not 0, "unsupported variant array element
    // type: <kind>" for arrays of kinds without a form, and "attempt to
    // stream out unsupported variant type" for any other kind without one.
    static void WriteVariant(TByteSlice& s, const Variant& value);
    // A nil list writes the count 0.
    static void WritePropList(TByteSlice& s, const IntfPtr<IPropList>& list);
};

class TByteReader {
public:
    TByteReader() = delete;

    // Empties the slice: no bytes, pos and len 0.
    static void Clear(TByteSlice& s);
    static TByteSlice& Attach(TByteSlice& s) { return s; }
    static std::int32_t Position(const TByteSlice& s) { return s.pos; }
    static std::int32_t Size(const TByteSlice& s) { return s.len; }
    static std::int32_t Remaining(const TByteSlice& s) { return s.len - s.pos; }
    static bool AtEnd(const TByteSlice& s) { return s.pos == s.len; }
    // Clamped to 0 .. len.
    static void Seek(TByteSlice& s, std::int32_t pos);
    static std::int32_t Skip(TByteSlice& s, std::int32_t n);
    // "reader is at end" at the end.
    static const std::uint8_t* CurrentAddress(const TByteSlice& s);
    // "offset <o> is out of bounds [0:<len-1>]" outside 0 .. len-1.
    static const std::uint8_t* AddrOf(const TByteSlice& s, std::int32_t offset);
    static const std::vector<std::uint8_t>& GetData(const TByteSlice& s) { return s.bytes; }
    // The next n bytes; "Insufficient bytes to read: <missing>" when fewer
    // remain ("invalid byte count: <n>" for n < 0).
    static const std::uint8_t* Take(TByteSlice& s, std::int32_t n);
    // Copies as many of n bytes as remain; returns the count copied.
    static std::int32_t ReadAvailable(TByteSlice& s, void* buffer, std::int32_t n);
    static void ReadBytes(TByteSlice& s, void* buffer, std::int32_t n);
    static std::uint8_t ReadByte(TByteSlice& s);
    static bool ReadBool(TByteSlice& s);
    static double ReadDouble(TByteSlice& s);
    // "malformed (larger than 32 bits) encoded unsigned integer" when the
    // fifth byte still has bit 7 set; bits beyond 32 are dropped.
    static std::uint32_t ReadVarUInt(TByteSlice& s);
    // "malformed (larger than 64 bits) encoded integer" when the tenth byte
    // still has bit 7 set.
    static std::int64_t ReadVarInt64(TByteSlice& s);

    // Bytes form as 8-bit text (code page 1251 bytes to UTF-8).
    static std::string ReadStr(TByteSlice& s);
    // Bytes form in place: the bytes inside the slice, unchanged, valid
    // until the slice changes (data null for length 0 at the very end).
    // "Invalid string length: <n>" when the count is negative as a 32-bit
    // number or runs past len.
    static std::string_view ReadStrRef(TByteSlice& s);
    static std::string ReadWideStr(TByteSlice& s);
    // UTF-8 form; malformed text raises "Malformed UTF8 text". The 8-bit
    // form turns characters code page 1251 lacks into '?'.
    static std::string ReadUtf8AsAnsi(TByteSlice& s);
    static std::string ReadUtf8AsWide(TByteSlice& s);

    // Tagged value; "Unknown var type: <tag>" for a tag without a form,
    // "unsupported variant array element type: <kind>" for an array of a
    // kind without one, kValuesNestedTooDeeply beyond kMaxValueNesting.
    static Variant ReadVariant(TByteSlice& s);
    // "invalid prop list len: <n>" for a count outside 0 .. 0x1FFFFFFF read
    // as a signed 32-bit number. A repeated name replaces the earlier value
    // (Put). A list of 0 entries reads as null when allowMissing, else as a
    // new empty list.
    static IntfPtr<IPropList> ReadPropList(TByteSlice& s, bool allowMissing);
};

// The address of a valid byte of the slice, for callers that patch written
// data; "Invalid offset" outside 0 .. len-1.
std::uint8_t* ByteSliceAddr(TByteSlice& s, std::int32_t offset);

}  // namespace core
