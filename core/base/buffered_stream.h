// Buffered streams: one byte buffer between the caller and a slower stream
// or file. TBasicBufferedStream holds the buffer and all reading, writing
// and positioning logic; TBufFileStream reads and writes a file;
// TBufferedStream wraps any other stream seen from a fixed origin. Besides
// the stream operations they read up to a delimiter, read text lines, peek,
// read to the end and skip. The log files are read through them.
//
// The buffer covers stream positions [bufStart, bufStart + len); the stream
// position is bufStart + pos. Written bytes are kept in the buffer and
// marked dirty [dirtyStart, dirtyEnd); SaveChanges writes that range as one
// block. Invariants:
//  1. 0 <= len <= bufSize, and pos <= bufSize.
//  2. Clean means dirtyStart == INT32_MAX and dirtyEnd == 0; otherwise
//     dirtyStart < dirtyEnd <= len.
//  3. Every direct read or write is preceded by SetPosDirect, so the stream
//     behind may be moved by others between calls.
// Text forms (NextLine, WriteLine, UpTo with a text) move bytes unchanged:
// the encoding is the caller's (log files are UTF-8).
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/stream.h"

namespace os {
class TFileStream;
}

namespace core {

class TBasicBufferedStream : public rtl::TStream {
public:
    // A negative size gives 32768, a size below 512 gives 512.
    explicit TBasicBufferedStream(std::int32_t bufferSize);
    ~TBasicBufferedStream() override = default;
    TBasicBufferedStream(const TBasicBufferedStream&) = delete;
    TBasicBufferedStream& operator=(const TBasicBufferedStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override = 0;

    std::int32_t BufSize() const { return bufSize_; }
    // Rounded up to a multiple of 512 (0 or less gives 512).
    virtual void SetBufSize(std::int32_t size);

    virtual void SaveChanges();
    // Saves, then moves the buffer start to the position; with discard (or
    // when all was read) the buffer empties, else unread bytes move to the
    // front.
    virtual void FlushBuffer(bool discard);
    // True when at least one new byte came.
    virtual bool RefillBuffer();
    // False when the target was clipped to 0 or to the end.
    virtual bool Skip(std::int64_t count);

    using rtl::TStream::ReadBytes;
    // The next count bytes (fewer at the end; none for a count below 1).
    virtual void ReadBytes(std::int32_t count, std::string& bytes);
    // As ReadBytes, but fewer bytes raise EReadError "can not read byte buffer".
    virtual void ReadByteBuffer(std::int32_t count, std::string& bytes);
    // Bytes written (0 for none).
    virtual std::int64_t WriteBytes(std::string_view bytes);
    // All or EWriteError.
    virtual void WriteByteBuffer(std::string_view bytes);
    virtual bool AtEnd();
    // Everything from the position to the end.
    virtual void UpToEnd(std::string& bytes);
    virtual void Flush();
    virtual void Rewind();
    virtual void TruncateToCurrentPosition();

    // Up to a delimiter; false when the stream ended first (the result then
    // holds the rest). drop leaves the delimiter out of the result.
    bool UpTo(std::uint8_t delimiter, std::string& bytes, bool drop);
    bool UpTo(const void* delimiter, std::int32_t length, bool drop, std::string& bytes);
    bool UpTo(std::string_view delimiter, std::string& text, bool drop);
    // The line up to the next LF without it (and without a CR before it);
    // false when the stream ends first.
    bool NextLine(std::string& text);
    void WriteLine(std::string_view text);
    // The next count bytes without moving the position.
    void Peek(std::int32_t count, std::string& bytes);

protected:
    virtual std::int64_t SetPosDirect(std::int64_t position) = 0;
    virtual std::int64_t ReadDirect(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t WriteDirect(const void* buffer, std::int64_t count) = 0;

    void Init();
    // Empties the buffer and places its start at position.
    void EmptyAt(std::int64_t position);
    bool IsClean() const { return dirtyEnd_ == 0; }

    std::int32_t bufSize_;
    std::int32_t pos_ = 0;
    std::int32_t len_ = 0;
    std::int64_t bufStart_ = 0;
    std::int32_t dirtyStart_ = INT32_MAX;
    std::int32_t dirtyEnd_ = 0;
    std::vector<unsigned char> buf_;

private:
    std::int64_t ReadDirectChecked(void* buffer, std::int64_t count);
};

// A buffered file. Mode 0xFFFF creates the file (truncating one that
// exists); any other mode is an access and sharing mode (os::fmOpenRead ...).
class TBufFileStream : public TBasicBufferedStream {
public:
    static constexpr std::uint32_t kCreateMode = 0xFFFF;

    TBufFileStream(std::string_view fileName, std::int32_t bufferSize, std::uint32_t mode);
    ~TBufFileStream() override;

    std::int64_t Size() override;
    void SetSize(std::int64_t newSize) override;
    void Flush() override;
    void TruncateToCurrentPosition() override;
    // -1 when closed.
    int Handle() const;

protected:
    std::int64_t SetPosDirect(std::int64_t position) override;
    std::int64_t ReadDirect(void* buffer, std::int64_t count) override;
    std::int64_t WriteDirect(const void* buffer, std::int64_t count) override;

private:
    std::unique_ptr<os::TFileStream> file_;
};

// A buffered view of another stream; origin is the source position that
// counts as position 0 (-1: the source's current position).
class TBufferedStream : public TBasicBufferedStream {
public:
    TBufferedStream(rtl::TStream* source, std::int64_t origin, std::int32_t bufferSize, bool ownsSource);
    ~TBufferedStream() override;

    // Saves into the current source (freeing it when owned), then attaches
    // the new one.
    void SetSourceStream(rtl::TStream* source, bool ownsSource, std::int64_t origin);
    rtl::TStream* Source() const { return source_; }

    std::int64_t Size() override;
    void SetSize(std::int64_t newSize) override;

protected:
    std::int64_t SetPosDirect(std::int64_t position) override;
    std::int64_t ReadDirect(void* buffer, std::int64_t count) override;
    std::int64_t WriteDirect(const void* buffer, std::int64_t count) override;

private:
    void ReleaseSource();

    rtl::TStream* source_ = nullptr;
    std::int64_t origin_ = 0;
    bool ownsSource_ = false;
};

}  // namespace core
