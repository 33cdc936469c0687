// Read-only stream over a borrowed block; see the header.
#include "core/streams/fixed_stream.h"

#include <cstring>

#include "platform/rtl/exceptions.h"

namespace core {

// Serves reads, seeks and zero-copy steps from one block, tracked by a base pointer, a size and a
// position. SetData and SetStr set all three together, with a null block or a negative size
// counting as empty. The moving methods keep the position within 0 to size, so the remaining
// length is never negative and the bounds checks compare against it.
void TFixedStream::SetData(const void* data, std::int64_t size) {
    held_.clear();
    held_.shrink_to_fit();
    data_ = static_cast<const char*>(data);
    size_ = data ? (size > 0 ? size : 0) : 0;
    pos_ = 0;
}

void TFixedStream::SetStr(std::string text) {
    held_ = std::move(text);
    // Taken from held_ after the move, because a short string may keep its bytes inside the string
    // object itself.
    data_ = held_.data();
    size_ = static_cast<std::int64_t>(held_.size());
    pos_ = 0;
}

std::int64_t TFixedStream::Read(void* buffer, std::int64_t count) {
    const std::int64_t n = count < size_ - pos_ ? count : size_ - pos_;
    if (n <= 0) return 0;
    std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TFixedStream::Write(const void*, std::int64_t) {
    throw rtl::EStreamError("write is not supported");
}

std::int64_t TFixedStream::Seek(std::int64_t offset, rtl::SeekOrigin origin) {
    std::int64_t base = 0;
    switch (origin) {
        case rtl::SeekOrigin::Begin: base = 0; break;
        case rtl::SeekOrigin::Current: base = pos_; break;
        case rtl::SeekOrigin::End: base = size_; break;
    }
    std::int64_t target;
    // From position 5, an offset of INT64_MAX would overflow the sum, so the target becomes the
    // end instead.
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : size_;
    if (target < 0) target = 0;
    if (target > size_) target = size_;
    pos_ = target;
    return pos_;
}

void TFixedStream::Skip(std::int64_t n) {
    if (n > 0 && n > size_ - pos_) throw rtl::EStreamError("skip out of bounds");
    // Comparing with -pos_ avoids a sum that could overflow: at position 4, -10 gives 0 and -3
    // gives 1.
    pos_ = n < -pos_ ? 0 : pos_ + n;
}

const char* TFixedStream::CurrentAddress() const {
    if (pos_ >= size_) throw rtl::Exception("No current data ptr");
    return data_ + pos_;
}

const char* TFixedStream::TakeBytes(std::int64_t n) {
    if (n < 0) throw rtl::Exception("invalid length");
    if (n > size_ - pos_) throw rtl::Exception("insufficient data");
    const char* at = data_ + pos_;
    pos_ += n;
    return at;
}

bool TFixedStream::SkipUtf8Bom() {
    if (size_ - pos_ < 3) return false;
    if (std::memcmp(data_ + pos_, "\xEF\xBB\xBF", 3) != 0) return false;
    pos_ += 3;
    return true;
}

}  // namespace core
