// TStream: the abstract byte stream every format reads and writes through,
// with the memory stream beside it. File streams live in platform/os (they
// need share-mode locks); fixed, wrapper and compression streams build on
// this base in core/.
//
// Positions and sizes are 64-bit. Read/Write move what they can and return
// the count; ReadBuffer/WriteBuffer raise EReadError/EWriteError on a short
// transfer, which is what formats want. Multi-byte helpers are explicitly
// little-endian whatever the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t newSize);

    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t pos) { Seek(pos, SeekOrigin::Begin); }

    // "Stream read error" / "Stream write error" on a short transfer.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from source's position; count 0 copies the whole
    // source from its start (as the original's CopyFrom). Returns the count.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);

    // Little-endian fixed-width values.
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::uint64_t ReadU64();
    std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::int64_t ReadI64() { return static_cast<std::int64_t>(ReadU64()); }
    double ReadDouble();
    float ReadFloat();
    void WriteU8(std::uint8_t v);
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteU64(std::uint64_t v);
    void WriteI8(std::int8_t v) { WriteU8(static_cast<std::uint8_t>(v)); }
    void WriteI16(std::int16_t v) { WriteU16(static_cast<std::uint16_t>(v)); }
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    void WriteI64(std::int64_t v) { WriteU64(static_cast<std::uint64_t>(v)); }
    void WriteDouble(double v);
    void WriteFloat(float v);
    // Raw bytes (no length prefix).
    std::string ReadBytes(std::int64_t count);
    void WriteBytes(std::string_view bytes);
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view initial);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t newSize) override;

    void Clear();
    const char* Memory() const { return data_.data(); }
    char* Memory() { return data_.data(); }
    const std::string& Data() const { return data_; }
    std::string TakeData();
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target);

private:
    std::string data_;
    std::int64_t pos_ = 0;
};

// Little-endian helpers over raw memory for packed record layouts.
void PutU16LE(void* at, std::uint16_t v);
void PutU32LE(void* at, std::uint32_t v);
void PutU64LE(void* at, std::uint64_t v);
std::uint16_t GetU16LE(const void* at);
std::uint32_t GetU32LE(const void* at);
std::uint64_t GetU64LE(const void* at);

}  // namespace rtl
