#include "core/streams/zip_streams.h"

#include <algorithm>
#include <cstring>

#include "core/checksums/crc32.h"

namespace core {

TStreamWithCRC32::TStreamWithCRC32(rtl::TStream& inner, std::function<void(std::int64_t)> progress)
    : inner_(inner), progress_(std::move(progress)), position_(inner.Position())
{
}

void TStreamWithCRC32::CheckPosition()
{
    if (inner_.Position() != position_) throw rtl::EStreamError("position changed");
}

std::int64_t TStreamWithCRC32::Read(void* buffer, std::int64_t count)
{
    CheckPosition();
    const std::int64_t n = inner_.Read(buffer, count);
    if (n > 0) {
        crc_ = UpdateCRC32(buffer, n, crc_);
        position_ += n;
        if (progress_) progress_(n);
    }
    return n;
}

std::int64_t TStreamWithCRC32::Write(const void* buffer, std::int64_t count)
{
    CheckPosition();
    const std::int64_t n = inner_.Write(buffer, count);
    if (n > 0) {
        crc_ = UpdateCRC32(buffer, n, crc_);
        position_ += n;
        if (progress_) progress_(n);
    }
    return n;
}

std::int64_t TStreamWithCRC32::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    position_ = inner_.Seek(offset, origin);
    return position_;
}

TCompressedDataStream::TCompressedDataStream(rtl::TStream& inner, std::int64_t compressedSize)
    : inner_(inner), compressedSize_(std::max<std::int64_t>(compressedSize, 0))
{
}

std::int64_t TCompressedDataStream::Read(void* buffer, std::int64_t count)
{
    static const unsigned char kZlibHeader[2] = {0x78, 0x9C};
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t done = 0;
    while (done < count && position_ < 2) out[done++] = kZlibHeader[position_++];
    if (done < count && position_ < compressedSize_ + 2) {
        const std::int64_t want = std::min(count - done, compressedSize_ + 2 - position_);
        const std::int64_t n = inner_.Read(out + done, want);
        done += std::max<std::int64_t>(n, 0);
        position_ += std::max<std::int64_t>(n, 0);
        if (n < want) return done;  // the inner stream ended early: the inflater reports the cut
    }
    if (done < count && position_ >= compressedSize_ + 2 && !padded_) {
        // Of no meaning: it only keeps the inflater from running dry.
        out[done++] = 0;
        padded_ = true;
    }
    return done;
}

std::int64_t TCompressedDataStream::Write(const void* buffer, std::int64_t count)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::int64_t skip = 0;
    if (position_ < 2) skip = std::min<std::int64_t>(count, 2 - position_);
    if (count > skip) inner_.WriteBuffer(in + skip, count - skip);
    position_ += count;
    return count;
}

std::int64_t TCompressedDataStream::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    if (offset != 0 || origin != rtl::SeekOrigin::Current) throw rtl::EStreamError("Invalid stream operation");
    return position_;
}

std::int64_t TDummyWriteStream::Write(const void*, std::int64_t count)
{
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

std::int64_t TDummyWriteStream::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    std::int64_t to = origin == rtl::SeekOrigin::Begin     ? offset
                      : origin == rtl::SeekOrigin::Current ? position_ + offset
                                                           : size_ + offset;
    position_ = std::max<std::int64_t>(to, 0);
    return position_;
}

}  // namespace core
