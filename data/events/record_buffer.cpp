// The event log's building buffers; see record_buffer.h.
#include "data/events/record_buffer.h"

#include <algorithm>
#include <limits>

namespace data {

// Grows block_ alone: size_ and pos_ are left to the caller, and bytes past size_ may still hold
// an earlier record. Asking for 300 bytes with 256 held gives 512.
void TRecordBuffer::Reserve(std::int64_t capacity)
{
    const auto have = static_cast<std::int64_t>(block_.size());
    if (capacity <= have)
        return;
    // Doubling keeps a record built field by field at a few growths in all.
    block_.resize(static_cast<std::size_t>(std::max({capacity, have * 2, std::int64_t{256}})));
}

std::int64_t TRecordBuffer::Read(void* buffer, std::int64_t count)
{
    // A position past the end is legal after Seek and reads as zero bytes.
    if (count <= 0 || pos_ < 0 || pos_ >= size_)
        return 0;
    const std::int64_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, block_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TRecordBuffer::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0 || pos_ < 0)
        return 0;
    // Tested as a subtraction because pos_ + count itself could overflow, which is undefined for
    // signed integers.
    if (count > std::numeric_limits<std::int64_t>::max() - pos_)
        return 0;
    const std::int64_t end = pos_ + count;
    if (end > size_) {
        Reserve(end);
        // Seek left a gap past the end; without the clearing, old block bytes would show there.
        if (pos_ > size_)
            std::memset(block_.data() + size_, 0, static_cast<std::size_t>(pos_ - size_));
        size_ = end;
    }
    std::memcpy(block_.data() + pos_, buffer, static_cast<std::size_t>(count));
    pos_ = end;
    return count;
}

std::int64_t TRecordBuffer::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == rtl::SeekOrigin::Current)
        base = pos_;
    else if (origin == rtl::SeekOrigin::End)
        base = size_;
    std::int64_t target;
    // The sum goes to a local first, so a failed seek leaves pos_ unchanged.
    if (__builtin_add_overflow(base, offset, &target))
        throw rtl::EStreamError("Stream seek error");
    pos_ = target;
    return pos_;
}

void TRecordBuffer::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        throw rtl::EStreamError("Stream size error");
    Reserve(newSize);
    // Shrinking leaves bytes in the block: going from 10 to 4 and back to 8 would otherwise bring
    // back old bytes 4 to 7.
    if (newSize > size_)
        std::memset(block_.data() + size_, 0, static_cast<std::size_t>(newSize - size_));
    size_ = newSize;
    if (pos_ > size_)
        pos_ = size_;
}

}  // namespace data
