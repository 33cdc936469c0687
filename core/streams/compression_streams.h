// zlib compression in front of another stream (RFC 1950: header, deflate
// data, Adler-32). TCompressionStream compresses what is written into it and
// passes the result to a target; TDecompressionStream reads compressed data
// from a source and hands out the plain bytes. Event transfer packages, the
// office exchange files, compressed properties and report files go through
// them, and peers decompress them with any zlib, so the output must stay
// plain zlib.
//
// What a reader must know:
//  - Neither stream owns the stream behind it. Both remember where they left
//    it and put it back there before the next exchange, so the caller may
//    move it in between.
//  - A compression stream must be finished (Finish, or destruction) for the
//    output to be complete. Destruction cannot report errors: callers that
//    care about a failing target call Finish themselves.
//  - A decompression stream reads the source 64 KB at a time, so the source
//    ends up past the compressed data; AvailIn tells by how much.
//  - Compressed data that ends before the end of the zlib stream raises
//    EDecompressionError: a cut file must not pass for a complete one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

struct z_stream_s;

namespace core {

class EZlibError : public rtl::Exception {
public:
    using Exception::Exception;
};
class ECompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};

enum class TCompressionLevel : int { clNone = 0, clFastest = 1, clDefault = -1, clMax = 9 };

// "ZLib error <code> (<text>)".
std::string ZlibErrorMessage(int code);

class TCustomZlibStream : public rtl::TStream {
public:
    static constexpr std::int64_t kBufferSize = 65536;

    ~TCustomZlibStream() override;
    TCustomZlibStream(const TCustomZlibStream&) = delete;
    TCustomZlibStream& operator=(const TCustomZlibStream&) = delete;

    // Raised after every buffer exchanged with the source or target.
    std::function<void(TCustomZlibStream& sender)> OnProgress;

    std::int64_t TotalIn() const { return totalIn_; }
    std::int64_t TotalOut() const { return totalOut_; }

protected:
    explicit TCustomZlibStream(rtl::TStream& other);
    virtual void Progress(TCustomZlibStream& sender);

    rtl::TStream& other_;
    std::int64_t otherPos_;
    std::unique_ptr<z_stream_s> zs_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::int64_t totalIn_ = 0;
    std::int64_t totalOut_ = 0;
};

class TCompressionStream : public TCustomZlibStream {
public:
    TCompressionStream(TCompressionLevel level, rtl::TStream& target);
    ~TCompressionStream() override;

    // Deflates without flushing; returns count.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // "Invalid stream operation".
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Only Seek(0, Current), which answers the plain bytes written so far.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    // Ends the zlib stream and writes what remains; later calls do nothing.
    void Finish();

private:
    void RestoreTargetPosition();
    void FlushBuffer(std::int64_t count);

    bool finished_ = false;
    bool deflateLive_ = false;
};

class TDecompressionStream : public TCustomZlibStream {
public:
    explicit TDecompressionStream(rtl::TStream& source);
    ~TDecompressionStream() override;

    // Fewer bytes than asked only at the end of the zlib stream.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // "Invalid stream operation".
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // From the beginning or the current position (not the end); a backward
    // target restarts from the start of the compressed data.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    // Source bytes read into the buffer but not consumed by inflate.
    std::int64_t AvailIn() const;

private:
    std::int64_t startPos_;
    bool ended_ = false;
};

}  // namespace core
