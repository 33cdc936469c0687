// TFixedStream: a read-only stream over a block of memory it does not own
// (received byte slices, blob bodies, card data, the JSON scanner's text).
// Besides reading it lets a decoder take the address of the next bytes and
// step over them without copying.
//
// The caller keeps the block alive and unchanged while the stream reads it,
// unless the stream was given a string, which it then holds itself. The
// stream never changes the block; writing fails. After any failure the
// position is unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"

namespace core {

class TFixedStream : public rtl::TStream {
public:
    TFixedStream() = default;
    TFixedStream(const void* data, std::int64_t size) { SetData(data, size); }
    // CreateOnStr: over the bytes of a string the stream holds.
    explicit TFixedStream(std::string text) { SetStr(std::move(text)); }
    TFixedStream(const TFixedStream&) = delete;
    TFixedStream& operator=(const TFixedStream&) = delete;

    // Re-points the stream (position 0) and releases a held string.
    void SetData(const void* data, std::int64_t size);
    void SetStr(std::string text);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Always raises EStreamError "write is not supported".
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // The target is clamped to 0 .. size.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }

    // A step past the end raises EStreamError "skip out of bounds"; one
    // before the start stops at 0.
    void Skip(std::int64_t n);
    // The byte at the position; "No current data ptr" at the end.
    const char* CurrentAddress() const;
    // The next n bytes, stepped over: "invalid length" for n < 0,
    // "insufficient data" past the end.
    const char* TakeBytes(std::int64_t n);
    // Steps over EF BB BF at the position; false (and no move) otherwise.
    bool SkipUtf8Bom();

    const char* Data() const { return data_; }
    std::int64_t Remains() const { return size_ - pos_; }

private:
    const char* data_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
    std::string held_;
};

}  // namespace core
