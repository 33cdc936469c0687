#include "station/link/record_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/checksums/chacha20.h"
#include "core/checksums/crc32.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace station {

namespace {

// Records are event records: a few hundred bytes. Anything claiming more
// is damage, not a record.
constexpr std::uint32_t kMaxSpoolRecord = 1u << 20;

std::uint32_t Crc(std::string_view bytes) { return core::CalcCRC32(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0xFFFFFFFF); }

[[noreturn]] void Fail(const std::string& what, const std::string& path)
{
    throw rtl::Exception(what + " " + path + ": " + std::strerror(errno));
}

std::string ReadAll(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        Fail("Не удалось открыть файл", path);
    }
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            Fail("Не удалось прочитать файл", path);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

void WriteDurably(const std::string& path, std::string_view bytes, bool append)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) Fail("Не удалось открыть файл", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            Fail("Не удалось записать файл", path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        Fail("Не удалось записать файл", path);
    }
    ::close(fd);
}

}  // namespace

std::string EncodeSpoolEntry(const TSpoolEntry& entry)
{
    std::string out(8, '\0');
    rtl::PutU32LE(out.data(), entry.Sequence);
    rtl::PutU32LE(out.data() + 4, static_cast<std::uint32_t>(entry.Record.size()));
    out += entry.Record;
    char crc[4];
    rtl::PutU32LE(crc, Crc(out));
    return out.append(crc, 4);
}

std::deque<TSpoolEntry> ParseSpool(std::string_view bytes, std::size_t& whole)
{
    std::deque<TSpoolEntry> entries;
    std::size_t pos = 0;
    while (bytes.size() - pos >= 12) {
        const std::uint32_t length = rtl::GetU32LE(bytes.data() + pos + 4);
        if (length > kMaxSpoolRecord || bytes.size() - pos - 12 < length) break;
        const std::string_view body = bytes.substr(pos, 8 + length);
        if (rtl::GetU32LE(bytes.data() + pos + 8 + length) != Crc(body)) break;
        const std::uint32_t sequence = rtl::GetU32LE(bytes.data() + pos);
        if (!entries.empty() && sequence <= entries.back().Sequence) break;
        entries.push_back({sequence, std::string(body.substr(8))});
        pos += 12 + length;
    }
    whole = pos;
    return entries;
}

TRecordSpool::TRecordSpool(std::string path) : path_(std::move(path))
{
    const std::string ack = ReadAll(path_ + ".ack");
    if (ack.size() == 16 && rtl::GetU32LE(ack.data() + 12) == Crc(std::string_view(ack).substr(0, 12))) {
        spoolId_ = rtl::GetU64LE(ack.data());
        acknowledged_ = rtl::GetU32LE(ack.data() + 8);
    } else {
        core::FillRandom(&spoolId_, sizeof spoolId_);
        acknowledged_ = 0;
        WriteAck();
    }
    const std::string bytes = ReadAll(path_);
    std::size_t whole = 0;
    auto entries = ParseSpool(bytes, whole);
    if (whole != bytes.size()) WriteDurably(path_, std::string_view(bytes).substr(0, whole), false);
    last_ = acknowledged_;
    for (auto& e : entries) {
        last_ = std::max(last_, e.Sequence);
        if (e.Sequence > acknowledged_) pending_.push_back(std::move(e));
    }
}

void TRecordSpool::WriteAck()
{
    std::string ack(12, '\0');
    rtl::PutU64LE(ack.data(), spoolId_);
    rtl::PutU32LE(ack.data() + 8, acknowledged_);
    char crc[4];
    rtl::PutU32LE(crc, Crc(ack));
    ack.append(crc, 4);
    const std::string temp = path_ + ".ack.new";
    WriteDurably(temp, ack, false);
    if (::rename(temp.c_str(), (path_ + ".ack").c_str()) != 0) Fail("Не удалось записать файл", path_ + ".ack");
}

std::uint32_t TRecordSpool::Append(std::string_view record)
{
    std::lock_guard<std::mutex> g(lock_);
    TSpoolEntry e{last_ + 1, std::string(record)};
    WriteDurably(path_, EncodeSpoolEntry(e), true);
    last_ = e.Sequence;
    pending_.push_back(std::move(e));
    return last_;
}

std::optional<TSpoolEntry> TRecordSpool::Next()
{
    std::lock_guard<std::mutex> g(lock_);
    if (pending_.empty()) return std::nullopt;
    return pending_.front();
}

void TRecordSpool::Acknowledge(std::uint32_t sequence)
{
    std::lock_guard<std::mutex> g(lock_);
    if (sequence <= acknowledged_) return;
    acknowledged_ = sequence;
    WriteAck();
    while (!pending_.empty() && pending_.front().Sequence <= sequence) pending_.pop_front();
    // All delivered: the spool starts over empty (numbers go on).
    if (pending_.empty()) WriteDurably(path_, {}, false);
}

std::size_t TRecordSpool::Pending()
{
    std::lock_guard<std::mutex> g(lock_);
    return pending_.size();
}

TSpoolMarks::TSpoolMarks(std::string path) : path_(std::move(path))
{
    if (path_.empty()) return;
    std::string bytes;
    try {
        bytes = ReadAll(path_);
    } catch (const std::exception&) {
        return;  // unreadable: none, as a damaged file
    }
    constexpr std::size_t kEntry = 13;
    if (bytes.size() < 4 || (bytes.size() - 4) % kEntry != 0) return;
    const std::size_t body = bytes.size() - 4;
    if (rtl::GetU32LE(bytes.data() + body) != Crc(std::string_view(bytes).substr(0, body))) return;
    for (std::size_t at = 0; at < body; at += kEntry)
        marks_[{static_cast<std::uint8_t>(bytes[at]), rtl::GetU64LE(bytes.data() + at + 1)}] =
            rtl::GetU32LE(bytes.data() + at + 9);
}

bool TSpoolMarks::Stored(std::uint8_t wsid, std::uint64_t spoolId, std::uint32_t sequence)
{
    std::lock_guard<std::mutex> g(lock_);
    const auto it = marks_.find({wsid, spoolId});
    return it != marks_.end() && sequence <= it->second;
}

void TSpoolMarks::Note(std::uint8_t wsid, std::uint64_t spoolId, std::uint32_t sequence)
{
    std::lock_guard<std::mutex> g(lock_);
    std::uint32_t& mark = marks_[{wsid, spoolId}];
    if (sequence > mark) mark = sequence;
    if (path_.empty()) return;
    std::string bytes;
    for (const auto& [key, last] : marks_) {
        char entry[13];
        entry[0] = static_cast<char>(key.first);
        rtl::PutU64LE(entry + 1, key.second);
        rtl::PutU32LE(entry + 9, last);
        bytes.append(entry, sizeof entry);
    }
    char crc[4];
    rtl::PutU32LE(crc, Crc(bytes));
    bytes.append(crc, 4);
    const std::string temp = path_ + ".new";
    WriteDurably(temp, bytes, false);
    if (::rename(temp.c_str(), path_.c_str()) != 0) Fail("Не удалось записать файл", path_);
}

}  // namespace station
