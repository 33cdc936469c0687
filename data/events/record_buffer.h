// The event log's building buffers: a memory stream whose appends at the
// end, the writers' usual case, are inline copies into a block that keeps
// its capacity from record to record. A record of forty fields is forty
// appends, so a virtual call and a size check per field through the general
// stream used to cost more than the record's own encoding.
//
// Otherwise it behaves as the system's memory stream does (core's
// TpsMemStream), which the patching writers rely on: seeking past the end is
// allowed and a later write there fills the gap with zeros; grown bytes read
// as zeros, never as what the block held before; shrinking below the
// position moves the position to the new end.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/stream.h"

namespace data {

class TRecordBuffer final : public rtl::TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }
    void SetSize(std::int64_t newSize) override;

    // Null until the first byte is written.
    const char* Memory() const { return block_.empty() ? nullptr : block_.data(); }
    std::int64_t Pos() const { return pos_; }

    void Append(const void* bytes, std::size_t n)
    {
        if (pos_ == size_ && n <= block_.size() - static_cast<std::size_t>(size_)) {
            std::memcpy(block_.data() + size_, bytes, n);
            size_ += static_cast<std::int64_t>(n);
            pos_ = size_;
            return;
        }
        WriteBuffer(bytes, static_cast<std::int64_t>(n));
    }
    // A little-endian integer of T's width.
    template <class T>
    void AppendLE(T v)
    {
        unsigned char b[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i)
            b[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(v) >> (8 * i));
        Append(b, sizeof b);
    }

private:
    void Reserve(std::int64_t capacity);

    std::vector<char> block_;  // its size is the capacity
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
};

}  // namespace data
