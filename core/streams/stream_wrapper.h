// TStreamWrapper: typed little-endian fields on top of any stream (file,
// memory, socket or compression stream). Configuration package sections,
// card transaction records and the office exchange files are written with
// it, so every width and length form below is a stored format.
//
// Field layout (each Get reads exactly what its Put wrote):
//   Bool 1 (1/0; any non-zero reads true)   Byte 1     Word 2     Int 4
//   Int64 8   Flt 8 (double!)   Dbl 8   DateTime 8 (day count)   Curr 8
//   Str        int32 byte count n, then n bytes of code page 1251
//   StrEncLen  variable-length n, then n bytes of code page 1251
//   Len        variable-length unsigned 32-bit: 7 bits a byte, lowest
//              group first, high bit on every byte but the last
//              (0 -> 00, 127 -> 7F, 128 -> 80 01, 300 -> AC 02)
//   Bytes      variable-length n, then n raw bytes
// Texts are UTF-8 inside and 1251 on the stream; counts are 1251 bytes.
//
// The typed memory stream writes its lengths with the same PutLen/GetLen,
// but its Bool, Flt and Str differ: the two are not interchangeable.
//
// Lengths read from the stream are checked against the data that is left
// before anything is allocated; a damaged length is a read error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace core {

// The variable-length length on any stream (shared with TpsMemStream).
void PutLen(rtl::TStream& stream, std::uint32_t value);
// Bits beyond the 32nd are dropped, as the format always did.
std::uint32_t GetLen(rtl::TStream& stream);

class TStreamWrapper : public rtl::TStream {
public:
    // The wrapper does not own the stream; the stream outlives it.
    explicit TStreamWrapper(rtl::TStream& stream) : stream_(&stream) {}

    rtl::TStream& Stream() const { return *stream_; }

    std::int64_t Read(void* buffer, std::int64_t count) override { return stream_->Read(buffer, count); }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        return stream_->Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override {
        return stream_->Seek(offset, origin);
    }
    std::int64_t Size() override { return stream_->Size(); }
    void SetSize(std::int64_t newSize) override { stream_->SetSize(newSize); }

    // Position 0; the data stays.
    void Reset() { Seek(0, rtl::SeekOrigin::Begin); }

    void PutBool(bool v) { WriteU8(v ? 1 : 0); }
    bool GetBool() { return ReadU8() != 0; }
    void PutByte(std::uint8_t v) { WriteU8(v); }
    std::uint8_t GetByte() { return ReadU8(); }
    void PutWord(std::uint16_t v) { WriteU16(v); }
    std::uint16_t GetWord() { return ReadU16(); }
    void PutInt(std::int32_t v) { WriteI32(v); }
    std::int32_t GetInt() { return ReadI32(); }
    void PutInt64(std::int64_t v) { WriteI64(v); }
    std::int64_t GetInt64() { return ReadI64(); }
    void PutFlt(double v) { WriteDouble(v); }
    double GetFlt() { return ReadDouble(); }
    void PutDbl(double v) { WriteDouble(v); }
    double GetDbl() { return ReadDouble(); }
    void PutDateTime(rtl::TDateTime v) { WriteDouble(v.Value()); }
    rtl::TDateTime GetDateTime() { return rtl::TDateTime(ReadDouble()); }
    void PutCurr(rtl::Currency v) { WriteI64(v.Raw()); }
    rtl::Currency GetCurr() { return rtl::Currency::FromRaw(ReadI64()); }

    // int32 count and 1251 bytes; a count of 0 or less reads as "".
    void PutStr(std::string_view utf8);
    std::string GetStr();
    // Variable-length count and 1251 bytes; a count of 0 or less (as a
    // signed 32-bit value) reads as "".
    void PutStrEncLen(std::string_view utf8);
    std::string GetStrEncLen();
    void PutLen(std::uint32_t v) { core::PutLen(*this, v); }
    std::uint32_t GetLen() { return core::GetLen(*this); }

    // Count 0 or less, or no buffer, writes the single length byte 0.
    void PutBytes(std::int32_t count, const void* buffer);
    void PutBytes(std::string_view bytes) {
        PutBytes(static_cast<std::int32_t>(bytes.size()), bytes.data());
    }
    // The block that follows; empty for a count of 0 or less.
    std::string GetBytes();
    // Reads the block into the caller's buffer and returns its count (0 or
    // less: nothing read). A block larger than bufferSize raises EReadError
    // instead of overrunning the buffer.
    std::int32_t GetBytes(void* buffer, std::int32_t bufferSize);

private:
    rtl::TStream* stream_;
};

}  // namespace core
