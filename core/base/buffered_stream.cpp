// Buffered stream logic and its file and stream forms; see the header for
// the buffer invariants.
#include "core/base/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

constexpr std::int32_t kDefaultBufferSize = 32768;
constexpr std::int32_t kMinBufferSize = 512;

std::string LastErrorText() { return os::SysErrorMessage(os::GetLastError()); }

[[noreturn]] void RaiseWriteError() { throw rtl::EWriteError("Ошибка записи: " + LastErrorText()); }

}  // namespace

// ---------------------------------------------------------------------------
// TBasicBufferedStream

TBasicBufferedStream::TBasicBufferedStream(std::int32_t bufferSize) {
    if (bufferSize < 0) {
        bufSize_ = kDefaultBufferSize;
    } else if (bufferSize < kMinBufferSize) {
        bufSize_ = kMinBufferSize;
    } else {
        bufSize_ = bufferSize;
    }
    buf_.resize(static_cast<size_t>(bufSize_));
    Init();
}

void TBasicBufferedStream::Init() {
    pos_ = 0;
    len_ = 0;
    bufStart_ = 0;
    dirtyStart_ = INT32_MAX;
    dirtyEnd_ = 0;
}

void TBasicBufferedStream::EmptyAt(std::int64_t position) {
    bufStart_ = position;
    len_ = 0;
    pos_ = 0;
}

std::int64_t TBasicBufferedStream::ReadDirectChecked(void* buffer, std::int64_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t r = ReadDirect(out + done, count - done);
        if (r < 0) throw rtl::EReadError("read error " + std::to_string(os::GetLastError()));
        if (r == 0) break;
        done += r;
    }
    return done;
}

void TBasicBufferedStream::SaveChanges() {
    if (IsClean()) return;
    const std::int32_t from = dirtyStart_;
    const std::int32_t to = dirtyEnd_;
    std::int64_t written;
    try {
        SetPosDirect(bufStart_ + from);
        written = WriteDirect(buf_.data() + from, to - from);
    } catch (...) {
        // The unwritten bytes are lost either way; a clean, empty buffer
        // keeps later operations consistent with the stream.
        dirtyStart_ = INT32_MAX;
        dirtyEnd_ = 0;
        len_ = 0;
        throw;
    }
    dirtyStart_ = INT32_MAX;
    dirtyEnd_ = 0;
    if (written < to - from) {
        len_ = 0;
        RaiseWriteError();
    }
    len_ = std::max(len_, to);
}

void TBasicBufferedStream::FlushBuffer(bool discard) {
    SaveChanges();
    bufStart_ += pos_;
    if (discard || pos_ >= len_) {
        len_ = 0;
    } else {
        std::memmove(buf_.data(), buf_.data() + pos_, static_cast<size_t>(len_ - pos_));
        len_ -= pos_;
    }
    pos_ = 0;
}

bool TBasicBufferedStream::RefillBuffer() {
    SaveChanges();
    const std::int32_t unread = len_ > pos_ ? len_ - pos_ : 0;
    if (unread >= bufSize_) throw rtl::EStreamError("no space to refill buffer");
    if (unread > 0) std::memmove(buf_.data(), buf_.data() + pos_, static_cast<size_t>(unread));
    bufStart_ += pos_;
    len_ = unread;
    pos_ = 0;
    SetPosDirect(bufStart_ + len_);
    const std::int64_t r = ReadDirectChecked(buf_.data() + len_, bufSize_ - len_);
    len_ += static_cast<std::int32_t>(r);
    return r > 0;
}

std::int64_t TBasicBufferedStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t done = 0;
    if (pos_ < len_) {
        done = std::min<std::int64_t>(count, len_ - pos_);
        std::memcpy(out, buf_.data() + pos_, static_cast<size_t>(done));
        pos_ += static_cast<std::int32_t>(done);
        if (done == count) return done;
    }
    FlushBuffer(true);
    SetPosDirect(bufStart_);
    const std::int64_t rest = count - done;
    if (rest > bufSize_) {
        const std::int64_t r = ReadDirectChecked(out + done, rest);
        bufStart_ += r;
        return done + r;
    }
    const std::int64_t r = ReadDirectChecked(buf_.data(), bufSize_);
    len_ = static_cast<std::int32_t>(r);
    const std::int64_t n = std::min(rest, r);
    std::memcpy(out + done, buf_.data(), static_cast<size_t>(n));
    pos_ = static_cast<std::int32_t>(n);
    return done + n;
}

std::int64_t TBasicBufferedStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (pos_ + count > bufSize_) {
        FlushBuffer(true);
        SetPosDirect(bufStart_);
        if (count > bufSize_) {
            const std::int64_t w = WriteDirect(buffer, count);
            if (w == -1) RaiseWriteError();
            bufStart_ += w;
            return w;
        }
    }
    if (pos_ > len_) FlushBuffer(true);
    std::memcpy(buf_.data() + pos_, buffer, static_cast<size_t>(count));
    dirtyStart_ = std::min(dirtyStart_, pos_);
    pos_ += static_cast<std::int32_t>(count);
    len_ = std::max(len_, pos_);
    dirtyEnd_ = std::max(dirtyEnd_, pos_);
    return count;
}

std::int64_t TBasicBufferedStream::Seek(std::int64_t offset, rtl::SeekOrigin origin) {
    std::int64_t target = 0;
    switch (origin) {
        case rtl::SeekOrigin::Begin: target = offset; break;
        case rtl::SeekOrigin::Current:
            if (offset == 0) return bufStart_ + pos_;
            target = bufStart_ + pos_ + offset;
            break;
        case rtl::SeekOrigin::End: target = Size() + offset; break;
        default: return -1;
    }
    if (target < 0) target = 0;
    // Past the end of the stream but within the buffer: the gap becomes
    // zero bytes, as a write there would leave it. Only when the buffered
    // data reaches the end of the stream: otherwise the gap would hide
    // stream bytes that were never read into the buffer.
    if (target > bufStart_ + len_ && target - bufStart_ < bufSize_ && target > Size() &&
        bufStart_ + len_ >= Size()) {
        const auto end = static_cast<std::int32_t>(target - bufStart_);
        std::fill(buf_.begin() + len_, buf_.begin() + end, 0);
        len_ = end;
    }
    if (target < bufStart_ || target > bufStart_ + len_) {
        FlushBuffer(true);
        EmptyAt(target);
    }
    pos_ = static_cast<std::int32_t>(target - bufStart_);
    return target;
}

bool TBasicBufferedStream::Skip(std::int64_t count) {
    bool unclipped = true;
    std::int64_t target = bufStart_ + pos_ + count;
    if (target < 0) {
        target = 0;
        unclipped = false;
    }
    if (target < bufStart_) {
        SaveChanges();
        EmptyAt(target);
    } else if (target <= bufStart_ + len_) {
        pos_ = static_cast<std::int32_t>(target - bufStart_);
    } else {
        SaveChanges();
        const std::int64_t size = Size();
        if (target > size) {
            target = size;
            unclipped = false;
        }
        EmptyAt(target);
    }
    return unclipped;
}

void TBasicBufferedStream::SetBufSize(std::int32_t size) {
    if (size == bufSize_) return;
    std::int32_t n = kMinBufferSize;
    if (size > 0) n = static_cast<std::int32_t>((static_cast<std::int64_t>(size) + 511) / 512 * 512);
    if (n < len_ || n < dirtyEnd_ || n < pos_) FlushBuffer(false);
    // Clean now: unread bytes beyond the new size are simply read again.
    if (len_ > n) len_ = n;
    buf_.resize(static_cast<size_t>(n));
    bufSize_ = n;
}

void TBasicBufferedStream::ReadBytes(std::int32_t count, std::string& bytes) {
    bytes.clear();
    if (count < 1) return;
    if (len_ - pos_ >= count) {
        bytes.assign(reinterpret_cast<const char*>(buf_.data() + pos_), static_cast<size_t>(count));
        pos_ += count;
        return;
    }
    Peek(count, bytes);
    Skip(count);
}

void TBasicBufferedStream::ReadByteBuffer(std::int32_t count, std::string& bytes) {
    ReadBytes(count, bytes);
    if (count > 0 && static_cast<std::int64_t>(bytes.size()) < count) {
        throw rtl::EReadError("can not read byte buffer");
    }
}

std::int64_t TBasicBufferedStream::WriteBytes(std::string_view bytes) {
    if (bytes.empty()) return 0;
    return Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TBasicBufferedStream::WriteByteBuffer(std::string_view bytes) {
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

bool TBasicBufferedStream::AtEnd() {
    if (pos_ < len_) return false;
    return !RefillBuffer();
}

void TBasicBufferedStream::UpToEnd(std::string& bytes) {
    SaveChanges();
    bytes.clear();
    for (;;) {
        if (pos_ < len_) {
            bytes.append(reinterpret_cast<const char*>(buf_.data() + pos_), static_cast<size_t>(len_ - pos_));
            pos_ = len_;
        }
        if (!RefillBuffer()) break;
        if (len_ < bufSize_) {
            bytes.append(reinterpret_cast<const char*>(buf_.data() + pos_), static_cast<size_t>(len_ - pos_));
            pos_ = len_;
            break;
        }
    }
}

void TBasicBufferedStream::Flush() { SaveChanges(); }

void TBasicBufferedStream::Rewind() { Seek(0, rtl::SeekOrigin::Begin); }

void TBasicBufferedStream::TruncateToCurrentPosition() { SetSize(Position()); }

bool TBasicBufferedStream::UpTo(std::uint8_t delimiter, std::string& bytes, bool drop) {
    SaveChanges();
    bytes.clear();
    bool endInBuffer = false;
    for (;;) {
        if (pos_ >= len_) {
            if (!RefillBuffer()) return false;
            endInBuffer = len_ < bufSize_;
        }
        const unsigned char* from = buf_.data() + pos_;
        const auto* hit = static_cast<const unsigned char*>(std::memchr(from, delimiter, static_cast<size_t>(len_ - pos_)));
        if (hit) {
            bytes.append(reinterpret_cast<const char*>(from), static_cast<size_t>(hit - from));
            if (!drop) bytes.push_back(static_cast<char>(delimiter));
            pos_ = static_cast<std::int32_t>(hit - buf_.data()) + 1;
            return true;
        }
        bytes.append(reinterpret_cast<const char*>(from), static_cast<size_t>(len_ - pos_));
        pos_ = len_;
        if (endInBuffer) return false;
    }
}

bool TBasicBufferedStream::UpTo(const void* delimiter, std::int32_t length, bool drop, std::string& bytes) {
    bytes.clear();
    if (length <= 0) return true;
    const auto* d = static_cast<const unsigned char*>(delimiter);
    if (length == 1) return UpTo(d[0], bytes, drop);
    SaveChanges();
    if (bufSize_ < length) SetBufSize(length);
    const std::int32_t rest = length - 1;
    std::string piece;
    for (;;) {
        const bool found = UpTo(d[0], piece, false);
        bytes += piece;
        if (!found) return false;
        if (len_ - pos_ < rest) RefillBuffer();
        if (len_ - pos_ < rest) {
            UpToEnd(piece);
            bytes += piece;
            return false;
        }
        if (std::memcmp(buf_.data() + pos_, d + 1, static_cast<size_t>(rest)) == 0) {
            if (drop) {
                bytes.pop_back();
            } else {
                bytes.append(reinterpret_cast<const char*>(d + 1), static_cast<size_t>(rest));
            }
            pos_ += rest;
            return true;
        }
    }
}

bool TBasicBufferedStream::UpTo(std::string_view delimiter, std::string& text, bool drop) {
    if (delimiter.empty()) {
        UpToEnd(text);
        return true;
    }
    return UpTo(delimiter.data(), static_cast<std::int32_t>(delimiter.size()), drop, text);
}

bool TBasicBufferedStream::NextLine(std::string& text) {
    const bool found = UpTo(static_cast<std::uint8_t>('\n'), text, true);
    if (found && !text.empty() && text.back() == '\r') text.pop_back();
    return found;
}

void TBasicBufferedStream::WriteLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    WriteByteBuffer(line);
}

void TBasicBufferedStream::Peek(std::int32_t count, std::string& bytes) {
    bytes.clear();
    if (count <= 0) return;
    std::int32_t avail = len_ > pos_ ? len_ - pos_ : 0;
    bool endInBuffer = false;
    if (avail < count && avail < bufSize_) {
        RefillBuffer();
        avail = len_ - pos_;
        endInBuffer = len_ < bufSize_;
    }
    const auto* from = reinterpret_cast<const char*>(buf_.data() + pos_);
    if (avail >= count) {
        bytes.assign(from, static_cast<size_t>(count));
        return;
    }
    bytes.assign(from, static_cast<size_t>(avail));
    if (endInBuffer) return;
    // The buffer is too small: the rest comes straight from behind it, and
    // the buffer and position stay as they are.
    SaveChanges();
    const std::int64_t behind = bufStart_ + len_;
    if (SetPosDirect(behind) != behind) throw rtl::EStreamError("can not seek stream");
    const std::int64_t want = count - avail;
    bytes.resize(static_cast<size_t>(count));
    std::int64_t got = 0;
    while (got < want) {
        const std::int64_t r = ReadDirect(bytes.data() + avail + got, want - got);
        if (r < 0) throw rtl::EStreamError("can not read from stream");
        if (r == 0) break;
        got += r;
    }
    bytes.resize(static_cast<size_t>(avail + got));
}

// ---------------------------------------------------------------------------
// TBufFileStream

TBufFileStream::TBufFileStream(std::string_view fileName, std::int32_t bufferSize, std::uint32_t mode)
    : TBasicBufferedStream(bufferSize) {
    const bool create = mode == kCreateMode;
    const std::uint32_t openMode = create ? os::fmCreate : mode;
    const int fd = os::OpenFileShared(fileName, openMode);
    if (fd < 0) {
        const std::string reason = os::FileErrorText(os::GetLastError());
        const std::string name(fileName);
        if (create) throw rtl::EFCreateError("Не удалось создать файл " + name + ". " + reason);
        throw rtl::EFOpenError("Не удалось открыть файл " + name + ". " + reason);
    }
    file_ = std::make_unique<os::TFileStream>(fd, std::string(fileName), openMode);
}

TBufFileStream::~TBufFileStream() {
    if (!file_) return;
    try {
        FlushBuffer(true);
    } catch (...) {
        // Destruction cannot report; callers that must know call Flush.
    }
}

int TBufFileStream::Handle() const { return file_ ? file_->Handle() : -1; }

std::int64_t TBufFileStream::SetPosDirect(std::int64_t position) {
    const std::int64_t at = file_->Seek(position, rtl::SeekOrigin::Begin);
    if (at < 0) throw rtl::EStreamError("Не удалось изменить позицию в файле: " + LastErrorText());
    return at;
}

std::int64_t TBufFileStream::ReadDirect(void* buffer, std::int64_t count) {
    os::SetLastError(0);
    const std::int64_t r = file_->Read(buffer, count);
    if (r < count && os::GetLastError() != 0) {
        throw rtl::EReadError("Не удалось прочитать из файла: " + LastErrorText());
    }
    return r;
}

std::int64_t TBufFileStream::WriteDirect(const void* buffer, std::int64_t count) {
    os::SetLastError(0);
    const std::int64_t w = file_->Write(buffer, count);
    if (w < count && os::GetLastError() != 0) {
        throw rtl::EWriteError("Не удалось записать в файл: " + LastErrorText());
    }
    return w;
}

void TBufFileStream::Flush() {
    SaveChanges();
    try {
        file_->Flush();
    } catch (const rtl::Exception&) {
        throw rtl::EStreamError("Не удалось сохранить содержимое файла: " + LastErrorText());
    }
}

std::int64_t TBufFileStream::Size() {
    const std::int64_t size = file_->Size();
    if (size < 0) throw rtl::EStreamError("Не удалось получить размер файла: " + LastErrorText());
    return std::max(size, bufStart_ + len_);
}

void TBufFileStream::SetSize(std::int64_t newSize) {
    if (newSize < 0) throw rtl::EStreamError("Неправильный размер файла: " + std::to_string(newSize));
    FlushBuffer(true);
    try {
        file_->SetSize(newSize);
    } catch (const rtl::Exception&) {
        throw rtl::EStreamError("Не удалось изменить размер файла: " + LastErrorText());
    }
    if (newSize < bufStart_) EmptyAt(newSize);
}

void TBufFileStream::TruncateToCurrentPosition() {
    SaveChanges();
    const std::int64_t at = bufStart_ + pos_;
    try {
        file_->SetSize(at);
    } catch (const rtl::Exception&) {
        throw rtl::EStreamError("Не удалось изменить размер файла: " + LastErrorText());
    }
    if (len_ > pos_) len_ = pos_;
}

// ---------------------------------------------------------------------------
// TBufferedStream

TBufferedStream::TBufferedStream(rtl::TStream* source, std::int64_t origin, std::int32_t bufferSize,
                                 bool ownsSource)
    : TBasicBufferedStream(bufferSize), source_(source), ownsSource_(ownsSource) {
    origin_ = origin == -1 && source ? source->Position() : origin;
}

TBufferedStream::~TBufferedStream() {
    try {
        if (source_) FlushBuffer(true);
    } catch (...) {
        // Destruction cannot report; callers that must know call Flush.
    }
    ReleaseSource();
}

void TBufferedStream::ReleaseSource() {
    if (ownsSource_) delete source_;
    source_ = nullptr;
    ownsSource_ = false;
}

void TBufferedStream::SetSourceStream(rtl::TStream* source, bool ownsSource, std::int64_t origin) {
    if (source_) FlushBuffer(true);
    if (source != source_) ReleaseSource();
    source_ = source;
    ownsSource_ = ownsSource;
    origin_ = origin == -1 && source ? source->Position() : origin;
    Init();
}

// Written bytes not saved yet count, as for the file form: without them a
// seek from the end would land inside data the caller has just written.
std::int64_t TBufferedStream::Size() { return std::max(source_->Size() - origin_, bufStart_ + len_); }

std::int64_t TBufferedStream::SetPosDirect(std::int64_t position) {
    return source_->Seek(origin_ + position, rtl::SeekOrigin::Begin) - origin_;
}

std::int64_t TBufferedStream::ReadDirect(void* buffer, std::int64_t count) {
    return source_->Read(buffer, count);
}

std::int64_t TBufferedStream::WriteDirect(const void* buffer, std::int64_t count) {
    return source_->Write(buffer, count);
}

void TBufferedStream::SetSize(std::int64_t newSize) {
    SaveChanges();
    source_->SetSize(origin_ + newSize);
    if (newSize < bufStart_) {
        EmptyAt(newSize);
    } else if (newSize < bufStart_ + len_) {
        len_ = static_cast<std::int32_t>(newSize - bufStart_);
        if (pos_ > len_) pos_ = len_;
    }
}

}  // namespace core
