// Streams around zip entry data: a CRC-32 kept of what passes through, the
// adapter between zlib's wrapped stream (RFC 1950) and the raw deflate data
// an archive holds, and a stream that keeps nothing. With them an entry can
// be packed by the compression streams of compression_streams.h, whose
// output any zlib reads; the archive itself streams through raw deflate and
// computes its CRC as it goes, and gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {

// Wraps a stream (not owned) and keeps the CRC-32 of every byte read from
// or written to it. It remembers where it left the inner stream: a read or
// write that finds it moved by someone else raises EStreamError "position
// changed". The progress callback, when set, gets each transfer's count.
class TStreamWithCRC32 final : public rtl::TStream {
public:
    explicit TStreamWithCRC32(rtl::TStream& inner, std::function<void(std::int64_t)> progress = {});
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Moves the inner stream; the CRC goes on from where it is.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return inner_.Size(); }
    // The ordinary CRC-32 of the bytes so far (the register inverted).
    std::uint32_t FinalCRC32() const { return ~crc_; }

private:
    void CheckPosition();
    rtl::TStream& inner_;
    std::function<void(std::int64_t)> progress_;
    std::uint32_t crc_ = 0xFFFFFFFFu;
    std::int64_t position_;
};

// Between zlib's wrapped deflate and the raw deflate of an entry.
// Written to (behind a compression stream): the first 2 bytes given, zlib's
// header, are dropped and the rest passes on; the caller cuts zlib's 4-byte
// Adler-32 trailer off the end. Read from (in front of a decompression
// stream): the header 0x78 0x9C first, then at most the entry's compressed
// size from the inner stream, then one byte more, so that the inflater never
// meets the end of its input before it has given the whole entry.
class TCompressedDataStream final : public rtl::TStream {
public:
    TCompressedDataStream(rtl::TStream& inner, std::int64_t compressedSize);
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // The position in the adapted form (header included); only asked, never
    // moved: the inner stream is moved by its owner.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return compressedSize_ + 2; }

private:
    rtl::TStream& inner_;
    std::int64_t compressedSize_;
    std::int64_t position_ = 0;  // of the adapted form
    bool padded_ = false;
};

// Discards what is written, counting its position and size; reading gives
// nothing.
class TDummyWriteStream final : public rtl::TStream {
public:
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }

private:
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

}  // namespace core
