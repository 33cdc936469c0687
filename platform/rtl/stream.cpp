// The byte-stream base and the memory stream. Every stored format reads and
// writes through TStream, so the helpers here decide how a truncated file or
// a full disk shows up: as EReadError/EWriteError from ReadBuffer/WriteBuffer,
// never as a half-filled value. Multi-byte helpers assemble bytes by shift, so
// the byte order on disk does not depend on the host.
//
// TMemoryStream follows the VCL stream's rules that callers rely on: seeking
// past the end is allowed and a later write there fills the gap; shrinking
// below the position moves the position to the new end. Unlike the VCL stream
// the gap and any growth read back as zeros, never as stale memory.
#include "platform/rtl/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/rtl/exceptions.h"

namespace rtl {

namespace {

constexpr std::int64_t kCopyChunk = 64 * 1024;

}  // namespace

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::Size() {
    const std::int64_t pos = Seek(0, SeekOrigin::Current);
    const std::int64_t size = Seek(0, SeekOrigin::End);
    Seek(pos, SeekOrigin::Begin);
    return size;
}

// A stream that cannot change its length ignores the request, as the VCL
// base does; streams that can (memory, file) override it.
void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count == 0) return;
    if (count < 0 || Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count == 0) return;
    if (count < 0 || Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A count of zero (or below, as later VCL versions read it) copies the whole
// source from its start.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count <= 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const std::int64_t total = count;
    std::vector<char> chunk(static_cast<size_t>(std::min(count, kCopyChunk)));
    while (count > 0) {
        const std::int64_t n = std::min(count, kCopyChunk);
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        count -= n;
    }
    return total;
}

std::uint8_t TStream::ReadU8() {
    std::uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

std::uint16_t TStream::ReadU16() {
    unsigned char b[2];
    ReadBuffer(b, 2);
    return GetU16LE(b);
}

std::uint32_t TStream::ReadU32() {
    unsigned char b[4];
    ReadBuffer(b, 4);
    return GetU32LE(b);
}

std::uint64_t TStream::ReadU64() {
    unsigned char b[8];
    ReadBuffer(b, 8);
    return GetU64LE(b);
}

double TStream::ReadDouble() {
    const std::uint64_t bits = ReadU64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float TStream::ReadFloat() {
    const std::uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void TStream::WriteU8(std::uint8_t v) { WriteBuffer(&v, 1); }

void TStream::WriteU16(std::uint16_t v) {
    unsigned char b[2];
    PutU16LE(b, v);
    WriteBuffer(b, 2);
}

void TStream::WriteU32(std::uint32_t v) {
    unsigned char b[4];
    PutU32LE(b, v);
    WriteBuffer(b, 4);
}

void TStream::WriteU64(std::uint64_t v) {
    unsigned char b[8];
    PutU64LE(b, v);
    WriteBuffer(b, 8);
}

void TStream::WriteDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU64(bits);
}

void TStream::WriteFloat(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU32(bits);
}

std::string TStream::ReadBytes(std::int64_t count) {
    if (count < 0) throw EReadError("Stream read error");
    // The count often comes from the file itself; growing chunk by chunk
    // makes a corrupt length on a short stream fail as a read error rather
    // than as a huge allocation, without asking the stream for its size
    // (compression streams cannot tell it).
    std::string bytes;
    while (count > 0) {
        const std::int64_t n = std::min(count, kCopyChunk);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(n));
        ReadBuffer(bytes.data() + at, n);
        count -= n;
    }
    return bytes;
}

void TStream::WriteBytes(std::string_view bytes) {
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// TMemoryStream

TMemoryStream::TMemoryStream(std::string_view initial) : data_(initial) {}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    const std::int64_t size = Size();
    if (count <= 0 || pos_ < 0 || pos_ >= size) return 0;
    const std::int64_t n = std::min(count, size - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0 || pos_ < 0) return 0;
    if (count > std::numeric_limits<std::int64_t>::max() - pos_) return 0;
    const std::int64_t end = pos_ + count;
    if (end > Size()) data_.resize(static_cast<size_t>(end), '\0');
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ = end;
    return count;
}

// The position may go past the end (a later write fills the gap with zeros)
// or even below zero, where reads and writes move nothing, as in the VCL.
std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    std::int64_t base = 0;
    switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = pos_; break;
    case SeekOrigin::End: base = Size(); break;
    }
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) throw EStreamError("Stream seek error");
    pos_ = target;
    return pos_;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    if (newSize < 0) throw EStreamError("Stream size error");
    data_.resize(static_cast<size_t>(newSize), '\0');
    if (pos_ > newSize) pos_ = newSize;
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

std::string TMemoryStream::TakeData() {
    std::string out = std::move(data_);
    data_.clear();
    pos_ = 0;
    return out;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int64_t count = source.Size();
    SetSize(count);
    source.ReadBuffer(data_.data(), count);
}

void TMemoryStream::SaveToStream(TStream& target) {
    target.WriteBuffer(data_.data(), Size());
}

// ---------------------------------------------------------------------------
// Raw little-endian access

void PutU16LE(void* at, std::uint16_t v) {
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32LE(void* at, std::uint32_t v) {
    auto* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutU64LE(void* at, std::uint64_t v) {
    auto* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint16_t GetU16LE(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetU32LE(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint64_t GetU64LE(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace rtl
