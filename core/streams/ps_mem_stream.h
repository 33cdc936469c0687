// TpsMemStream: the memory stream the system builds its binary records and
// messages on (station link requests and answers, shop storage records, card
// transaction records, the forecourt's saved states, the event log's record
// buffers). It adds a growth policy, typed little-endian fields,
// variable-length counts and a tagged encoding of variants. Tags and widths
// are stored and transmitted formats: change nothing here without a format
// version.
//
// Field layout:
//   Bool 1 (1/0; reads true only for 1)   Byte 1   Word 2   Int 4
//   LongWord 4   Int64 8   Flt 4 (single!)   Dbl 8   DateTime 8   Curr 8
//   Str        variable-length n (as PutLen), then n bytes of code page 1251
//   Count/Len  the variable-length length of stream_wrapper.h
// Differences from TStreamWrapper that must not be mixed up: Bool, Flt and
// Str.
//
// Variants: one tag byte, then the payload.
//   0 empty  1 null  2 int16  3 int32  4 single (reads back as double)
//   5 double  6 money (int64 ten-thousandths)  7 date (double)
//   8 wide text (written as 1251 Str; reads back as 8-bit text, kind 256)
//   11 boolean (1 byte)  16 int8  17 byte  18 word  19 uint32  20 int64
//   240 8-bit text (Str)
//   241 array, lower bound 0: count, element tag, then the elements without
//       tags (element tag 12: each element is a complete tagged variant;
//       240: 8-bit texts; otherwise the kind's payload)
// Example: an array of variants holding 1 and "ab" is
//   F1 02 0C  03 01 00 00 00  F0 02 61 62
//
// Growth (Realloc): a request just above the capacity grows it by a quarter
// (GrowFactor 4) at least, rounded up to 4 KB; MinCapacity is a floor;
// KeepMemory keeps the block when the stream is emptied (the event log's
// reused buffers).
//
// Readers check every count and length against the bytes that remain before
// allocating, and array nesting is limited, so a damaged or hostile record
// fails with a clear error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace core {

class TpsMemStream : public rtl::TStream {
public:
    static constexpr int kMaxArrayNesting = 64;

    TpsMemStream() = default;
    ~TpsMemStream() override;
    TpsMemStream(const TpsMemStream&) = delete;
    TpsMemStream& operator=(const TpsMemStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }
    void SetSize(std::int64_t newSize) override;

    char* Memory() { return memory_; }
    const char* Memory() const { return memory_; }
    std::int64_t Capacity() const { return capacity_; }
    void SetCapacity(std::int64_t newCapacity);
    void Clear();
    void LoadFromStream(rtl::TStream& source);
    void SaveToStream(rtl::TStream& target);

    bool KeepMemory() const { return keepMemory_; }
    void SetKeepMemory(bool keep) { keepMemory_ = keep; }
    std::int32_t MinCapacity() const { return minCapacity_; }
    void SetMinCapacity(std::int32_t n) { minCapacity_ = n; }
    void SetGrowFactor(std::int32_t g) { growFactor_ = g; }
    // The factor when above 0, else 4.
    std::int32_t GetGrowFactor() const { return growFactor_ > 0 ? growFactor_ : 4; }

    bool AtEnd() const { return pos_ == size_; }
    void Reset() { pos_ = 0; }
    std::int64_t Remains() const { return size_ - pos_; }
    void Skip(std::int64_t n) { Seek(n, rtl::SeekOrigin::Current); }
    // The byte at the position (a stream without a block first gets 16).
    char* PositionAddress();
    // The bytes from the start up to the position.
    std::string DataAsString() const;

    // Typed fields; the static forms write to any stream.
    static void PutBool(rtl::TStream& s, bool v) { s.WriteU8(v ? 1 : 0); }
    static void PutByte(rtl::TStream& s, std::uint8_t v) { s.WriteU8(v); }
    static void PutWord(rtl::TStream& s, std::uint16_t v) { s.WriteU16(v); }
    static void PutInt(rtl::TStream& s, std::int32_t v) { s.WriteI32(v); }
    static void PutLongWord(rtl::TStream& s, std::uint32_t v) { s.WriteU32(v); }
    static void PutInt64(rtl::TStream& s, std::int64_t v) { s.WriteI64(v); }
    static void PutFlt(rtl::TStream& s, float v) { s.WriteFloat(v); }
    static void PutDbl(rtl::TStream& s, double v) { s.WriteDouble(v); }
    static void PutDateTime(rtl::TStream& s, rtl::TDateTime v) { s.WriteDouble(v.Value()); }
    static void PutCurr(rtl::TStream& s, rtl::Currency v) { s.WriteI64(v.Raw()); }
    static void PutStr(rtl::TStream& s, std::string_view utf8);
    static void PutCount(rtl::TStream& s, std::uint32_t v);
    static void PutLen(rtl::TStream& s, std::uint32_t v) { PutCount(s, v); }
    // Raises "attempt to stream out unsupported variant type" (after the tag
    // byte), "unsupported variant array type" for a lower bound other than
    // 0, "unsupported variant array element type".
    static void PutVariant(rtl::TStream& s, const rtl::Variant& value);

    void PutBool(bool v) { PutBool(*this, v); }
    void PutByte(std::uint8_t v) { PutByte(*this, v); }
    void PutWord(std::uint16_t v) { PutWord(*this, v); }
    void PutInt(std::int32_t v) { PutInt(*this, v); }
    void PutLongWord(std::uint32_t v) { PutLongWord(*this, v); }
    void PutInt64(std::int64_t v) { PutInt64(*this, v); }
    void PutFlt(float v) { PutFlt(*this, v); }
    void PutDbl(double v) { PutDbl(*this, v); }
    void PutDateTime(rtl::TDateTime v) { PutDateTime(*this, v); }
    void PutCurr(rtl::Currency v) { PutCurr(*this, v); }
    void PutStr(std::string_view utf8) { PutStr(*this, utf8); }
    void PutCount(std::uint32_t v) { PutCount(*this, v); }
    void PutLen(std::uint32_t v) { PutCount(*this, v); }
    void PutVariant(const rtl::Variant& value) { PutVariant(*this, value); }

    bool GetBool() { return ReadU8() == 1; }
    std::uint8_t GetByte() { return ReadU8(); }
    std::uint16_t GetWord() { return ReadU16(); }
    std::int32_t GetInt() { return ReadI32(); }
    std::uint32_t GetLongWord() { return ReadU32(); }
    std::int64_t GetInt64() { return ReadI64(); }
    float GetFlt() { return ReadFloat(); }
    double GetDbl() { return ReadDouble(); }
    rtl::TDateTime GetDateTime() { return rtl::TDateTime(ReadDouble()); }
    rtl::Currency GetCurr() { return rtl::Currency::FromRaw(ReadI64()); }
    std::string GetStr();
    std::uint32_t GetCount();
    std::uint32_t GetLen() { return GetCount(); }
    // "Unknown var type: <tag>" for a tag outside the table.
    void GetVariant(rtl::Variant& value);
    rtl::Variant GetVariant();
    void GetVariantOfType(std::uint8_t tag, rtl::Variant& value);

protected:
    // The capacity hook: adjusts the request and answers the block for it.
    virtual char* Realloc(std::int64_t& newCapacity);
    // Forgets the block without freeing it (for blocks the stream does not
    // own).
    void AttachBlock(char* memory, std::int64_t size, std::int64_t capacity);

private:
    void ReadVariant(std::uint8_t tag, rtl::Variant& value, int depth);
    void ReadArray(rtl::Variant& value, int depth);

    char* memory_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
    std::int64_t capacity_ = 0;
    bool keepMemory_ = false;
    std::int32_t minCapacity_ = 0;
    std::int32_t growFactor_ = 0;
};

// A typed stream over a block it does not own; writing raises "the stream is
// not writable".
class TReadOnlyMemStream : public TpsMemStream {
public:
    TReadOnlyMemStream(const void* data, std::int64_t size);
    ~TReadOnlyMemStream() override;

    std::int64_t Write(const void* buffer, std::int64_t count) override;

protected:
    char* Realloc(std::int64_t& newCapacity) override;
};

// Length placeholders: ReserveBytes grows the stream when position + n
// exceeds its size, moves the position on by n and returns the old
// position; AddressAt is the address of the byte at offset (a stream without
// a block first gets 16 bytes of capacity). A writer reserves 4 bytes, writes
// what follows, then patches the placeholder through AddressAt.
std::int64_t ReserveBytes(TpsMemStream& stream, std::int64_t n);
std::int64_t ReserveBytes(rtl::TMemoryStream& stream, std::int64_t n);
char* AddressAt(TpsMemStream& stream, std::int64_t offset);
char* AddressAt(rtl::TMemoryStream& stream, std::int64_t offset);

}  // namespace core
