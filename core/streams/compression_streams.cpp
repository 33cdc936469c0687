// The zlib streams; see the header for the contract.
#include "core/streams/compression_streams.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/os/last_error.h"

namespace core {

namespace {

constexpr std::int64_t kDiscardPiece = 16384;

const char* ZlibCodeText(int code) {
    switch (code) {
        case Z_OK: return "no error";
        case Z_STREAM_END: return "stream end";
        case Z_NEED_DICT: return "need dictionary";
        case Z_ERRNO: return "file error";
        case Z_STREAM_ERROR: return "stream error";
        case Z_DATA_ERROR: return "data error";
        case Z_MEM_ERROR: return "insufficient memory";
        case Z_BUF_ERROR: return "buffer error";
        case Z_VERSION_ERROR: return "incompatible version";
        default: return "unknown error code";
    }
}

int CheckCompress(int code) {
    if (code < 0) throw ECompressionError(ZlibErrorMessage(code));
    return code;
}

int CheckDecompress(int code) {
    if (code < 0) throw EDecompressionError(ZlibErrorMessage(code));
    return code;
}

[[noreturn]] void InvalidOperation() { throw ECompressionError("Invalid stream operation"); }

}  // namespace

std::string ZlibErrorMessage(int code) {
    return "ZLib error " + std::to_string(code) + " (" + ZlibCodeText(code) + ")";
}

// ---------------------------------------------------------------------------
// TCustomZlibStream

TCustomZlibStream::TCustomZlibStream(rtl::TStream& other)
    : other_(other),
      otherPos_(other.Position()),
      zs_(std::make_unique<z_stream_s>()),
      buffer_(std::make_unique<unsigned char[]>(kBufferSize)) {
    std::memset(zs_.get(), 0, sizeof(z_stream_s));
}

TCustomZlibStream::~TCustomZlibStream() = default;

void TCustomZlibStream::Progress(TCustomZlibStream& sender) {
    if (OnProgress) OnProgress(sender);
}

// ---------------------------------------------------------------------------
// TCompressionStream

TCompressionStream::TCompressionStream(TCompressionLevel level, rtl::TStream& target)
    : TCustomZlibStream(target) {
    zs_->next_out = buffer_.get();
    zs_->avail_out = static_cast<uInt>(kBufferSize);
    CheckCompress(deflateInit2(zs_.get(), static_cast<int>(level), Z_DEFLATED, 15, 8,
                               Z_DEFAULT_STRATEGY));
    deflateLive_ = true;
}

TCompressionStream::~TCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // Destruction cannot report; callers that must know call Finish.
    }
    if (deflateLive_) deflateEnd(zs_.get());
}

void TCompressionStream::RestoreTargetPosition() {
    if (other_.Position() != otherPos_) other_.SetPosition(otherPos_);
}

void TCompressionStream::FlushBuffer(std::int64_t count) {
    other_.WriteBuffer(buffer_.get(), count);
    zs_->next_out = buffer_.get();
    zs_->avail_out = static_cast<uInt>(kBufferSize);
    otherPos_ = other_.Position();
    Progress(*this);
}

std::int64_t TCompressionStream::Write(const void* buffer, std::int64_t count) {
    if (count < 0) throw ECompressionError("invalid count: " + std::to_string(count));
    RestoreTargetPosition();
    // A released deflate answers Z_STREAM_ERROR, as the stream error the
    // caller gets for writing after Finish.
    if (!deflateLive_ && count > 0) CheckCompress(Z_STREAM_ERROR);
    auto* in = static_cast<const unsigned char*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        const uInt piece = static_cast<uInt>(std::min<std::int64_t>(left, 1 << 30));
        zs_->next_in = const_cast<Bytef*>(in);
        zs_->avail_in = piece;
        while (zs_->avail_in > 0) {
            const uInt inBefore = zs_->avail_in;
            const uInt outBefore = zs_->avail_out;
            CheckCompress(deflate(zs_.get(), Z_NO_FLUSH));
            totalIn_ += inBefore - zs_->avail_in;
            totalOut_ += outBefore - zs_->avail_out;
            if (zs_->avail_out == 0) FlushBuffer(kBufferSize);
        }
        in += piece;
        left -= piece;
    }
    return count;
}

void TCompressionStream::Finish() {
    if (finished_) return;
    finished_ = true;
    if (!deflateLive_) return;
    try {
        RestoreTargetPosition();
        zs_->next_in = nullptr;
        zs_->avail_in = 0;
        for (;;) {
            const uInt outBefore = zs_->avail_out;
            const int rc = CheckCompress(deflate(zs_.get(), Z_FINISH));
            totalOut_ += outBefore - zs_->avail_out;
            if (rc == Z_STREAM_END) break;
            if (zs_->avail_out == 0) FlushBuffer(kBufferSize);
        }
        const std::int64_t pending = kBufferSize - zs_->avail_out;
        if (pending > 0) FlushBuffer(pending);
    } catch (...) {
        deflateEnd(zs_.get());
        deflateLive_ = false;
        throw;
    }
    deflateEnd(zs_.get());
    deflateLive_ = false;
}

std::int64_t TCompressionStream::Read(void*, std::int64_t) { InvalidOperation(); }

std::int64_t TCompressionStream::Seek(std::int64_t offset, rtl::SeekOrigin origin) {
    if (offset == 0 && origin == rtl::SeekOrigin::Current) return totalIn_;
    InvalidOperation();
}

// ---------------------------------------------------------------------------
// TDecompressionStream

TDecompressionStream::TDecompressionStream(rtl::TStream& source)
    : TCustomZlibStream(source), startPos_(otherPos_) {
    zs_->next_in = buffer_.get();
    zs_->avail_in = 0;
    CheckDecompress(inflateInit(zs_.get()));
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(zs_.get()); }

std::int64_t TDecompressionStream::AvailIn() const { return zs_->avail_in; }

std::int64_t TDecompressionStream::Read(void* buffer, std::int64_t count) {
    if (count < 0) throw EDecompressionError("invalid count: " + std::to_string(count));
    if (count == 0 || ended_) return 0;
    if (other_.Position() != otherPos_) other_.SetPosition(otherPos_);
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t produced = 0;
    while (produced < count) {
        if (zs_->avail_in == 0) {
            const std::int64_t n = other_.Read(buffer_.get(), kBufferSize);
            if (n < 0) {
                throw EDecompressionError("source stream read error. LastError=" +
                                          std::to_string(os::GetLastError()));
            }
            if (n == 0) {
                // The source ended inside the zlib stream: a cut file, not
                // the end of the data.
                throw EDecompressionError(ZlibErrorMessage(Z_BUF_ERROR) +
                                          ": compressed data is truncated");
            }
            zs_->next_in = buffer_.get();
            zs_->avail_in = static_cast<uInt>(n);
            otherPos_ = other_.Position();
            Progress(*this);
        }
        const uInt want = static_cast<uInt>(std::min<std::int64_t>(count - produced, 1 << 30));
        zs_->next_out = out + produced;
        zs_->avail_out = want;
        const uInt inBefore = zs_->avail_in;
        const int rc = inflate(zs_.get(), Z_NO_FLUSH);
        const uInt got = want - zs_->avail_out;
        totalIn_ += inBefore - zs_->avail_in;
        totalOut_ += got;
        produced += got;
        CheckDecompress(rc);
        // A preset dictionary is not part of any format we read; waiting
        // for one would loop forever on the same input.
        if (rc == Z_NEED_DICT) throw EDecompressionError(ZlibErrorMessage(rc));
        if (rc == Z_STREAM_END) {
            ended_ = true;
            break;
        }
    }
    return produced;
}

std::int64_t TDecompressionStream::Write(const void*, std::int64_t) {
    throw EDecompressionError("Invalid stream operation");
}

std::int64_t TDecompressionStream::Seek(std::int64_t offset, rtl::SeekOrigin origin) {
    std::int64_t target;
    switch (origin) {
        case rtl::SeekOrigin::Begin: target = offset; break;
        case rtl::SeekOrigin::Current: target = totalOut_ + offset; break;
        default: throw EDecompressionError("Invalid stream operation");
    }
    if (target < 0) target = 0;
    if (target < totalOut_) {
        CheckDecompress(inflateReset(zs_.get()));
        totalIn_ = 0;
        totalOut_ = 0;
        zs_->next_in = buffer_.get();
        zs_->avail_in = 0;
        ended_ = false;
        other_.SetPosition(startPos_);
        otherPos_ = startPos_;
    }
    if (target > totalOut_) {
        unsigned char discard[kDiscardPiece];
        while (totalOut_ < target) {
            const std::int64_t n = std::min(kDiscardPiece, target - totalOut_);
            ReadBuffer(discard, n);
        }
    }
    return totalOut_;
}

}  // namespace core
