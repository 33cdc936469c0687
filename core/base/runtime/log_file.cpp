// Log files (see log_file.h).
//
// The file's own position is never used: each file keeps the offset of its
// next line and writes with one positioned write, so a line costs one
// system call and the reading done while finding the continuation cannot
// disturb writing.
#include "core/base/runtime/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

#include "core/base/system/base_paths.h"
#include "core/base/system/version_info.h"
#include "core/base/system/buffered_stream.h"
#include "platform/os/environment.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/hex_digit.h"

namespace core {

namespace {

constexpr std::int64_t kFlushEveryBytes = 4096;
constexpr std::int32_t kScanBufferSize = 65536;
constexpr std::uint32_t kLogOpenMode = os::fmOpenReadWrite | os::fmShareDenyWrite;
constexpr char kMarkerClean = '\x12';
constexpr char kMarkerInUse = '\x11';

std::mutex g_listLock;
std::vector<TLogFile*> g_openFiles;  // guarded by g_listLock

std::mutex g_folderLock;
std::string g_logDirectory;      // guarded by g_folderLock
std::string g_rootLogDirectory;  // guarded by g_folderLock

ssize_t DefaultWrite(int fd, const void* data, size_t size, off_t offset)
{
    return pwrite(fd, data, size, offset);
}
std::atomic<LogWriteFunction> g_write{DefaultWrite};

// Writes all bytes at offset; false on a short or failed write.
bool WriteAt(int fd, const char* data, std::size_t size, std::int64_t offset)
{
    const LogWriteFunction write = g_write.load(std::memory_order_relaxed);
    while (size > 0) {
        const ssize_t n = write(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

void PutDigits(std::string& out, int value, int width)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        out += digits[--n];
}

// The time stamp of a line start: "[DD/MM/YY hh:mm:ss.zzz" or
// "[hh:mm:ss.zzz" (date zero), as milliseconds on one scale; false for a
// line that does not start with a valid one.
bool LineTime(const std::string& line, long long& key)
{
    auto digits = [&](std::size_t at, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (i >= line.size() || line[i] < '0' || line[i] > '9')
                return false;
            value = value * 10 + (line[i] - '0');
        }
        return true;
    };
    auto is = [&](std::size_t at, char c) { return at < line.size() && line[at] == c; };
    if (!is(0, '['))
        return false;
    int day = 0, month = 0, year = 0;
    std::size_t t = 1;
    double date = 0;
    if (is(3, '/')) {
        if (!digits(1, 2, day) || !is(3, '/') || !digits(4, 2, month) || !is(6, '/') || !digits(7, 2, year) ||
            !is(9, ' '))
            return false;
        rtl::TDateTime d;
        if (!rtl::TryEncodeDate(2000 + year, month, day, d))
            return false;
        date = d.Value();
        t = 10;
    }
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!digits(t, 2, hour) || !is(t + 2, ':') || !digits(t + 3, 2, minute) || !is(t + 5, ':') ||
        !digits(t + 6, 2, second) || !is(t + 8, '.') || !digits(t + 9, 3, msec))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    key = static_cast<long long>(date) * 86400000LL + ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    return true;
}

// Reads lines from start on; returns the position after the newest
// time-stamped line (lines not older than the newest so far), or 0 when no
// line counts. With stopAtOlder the first older line ends the scan.
std::int64_t ScanForNewest(rtl::TStream& file, std::int64_t start, bool stopAtOlder)
{
    TBufferedStream reader(&file, 0, kScanBufferSize, false);
    reader.Seek(start, rtl::SeekOrigin::Begin);
    long long newest = 0;
    std::int64_t result = 0;
    std::string line;
    while (reader.NextLine(line)) {
        long long key = 0;
        if (!LineTime(line, key))
            continue;
        if (key >= newest) {
            newest = key;
            result = reader.Position();
        } else if (stopAtOlder) {
            break;
        }
    }
    return result;
}

std::string HeaderText(char marker, std::int64_t position)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string header(2, marker);
    for (int shift = 28; shift >= 0; shift -= 4)
        header += hex[(static_cast<std::uint64_t>(position) >> shift) & 0xF];
    return header + "\r\n";
}

std::string DefaultLogsFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        if (!g_logDirectory.empty())
            return g_logDirectory;
    }
    const std::string fromEnv = os::GetEnv("NR_LOGS_FOLDER").value_or("");
    if (!fromEnv.empty())
        return fromEnv;
    // The trace files use the same folder ("logs" beside the program).
    return GetApplicationDirectory() + "logs";
}

void ForceFolderOrRaise(const std::string& folder)
{
    if (!folder.empty() && !os::ForceFolders(folder))
        throw rtl::Exception("Не удалось создать папку " + folder + ". " + os::SysErrorMessage(os::GetLastError()));
}

std::string StartLine(const void* callerAddress)
{
    const std::string program = MainAppFileName();
    std::string module = GetFileNameByHinstance(callerAddress);
    if (module.empty())
        module = program;
    auto withVersion = [](const std::string& path) {
        const std::string version = GetFileVersionString(path, "");
        return version.empty() ? path : path + " " + version;
    };
    std::string line = "-------- Лог начат для " + withVersion(module);
    if (module != program)
        line += " (" + withVersion(program) + ")";
    return line + " --------";
}

// Two digits of a value below 100.
char* PutTwo(char* out, int value)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

// "DD/MM/YY hh:mm:ss" (date as asked) of a local time; returns the end.
char* PutLocalSecond(char* p, const std::tm& local, bool withDate)
{
    if (withDate) {
        p = PutTwo(p, local.tm_mday);
        *p++ = '/';
        p = PutTwo(p, local.tm_mon + 1);
        *p++ = '/';
        const int year = local.tm_year + 1900 - 2000;
        if (year >= 0 && year < 100) {
            p = PutTwo(p, year);
        } else {
            std::string digits;
            PutDigits(digits, year, 2);
            p = std::copy(digits.begin(), digits.end(), p);
        }
        *p++ = ' ';
    }
    p = PutTwo(p, local.tm_hour);
    *p++ = ':';
    p = PutTwo(p, local.tm_min);
    *p++ = ':';
    p = PutTwo(p, local.tm_sec);
    return p;
}

// ".zzz TAG] " after the second's text.
void AppendMillisAndTag(std::string& out, long nanoseconds, std::string_view tag)
{
    const int millis = static_cast<int>(nanoseconds / 1000000);
    char tail[4] = {'.', static_cast<char>('0' + millis / 100), 0, 0};
    PutTwo(tail + 2, millis % 100);
    out.append(tail, sizeof tail);
    if (!tag.empty()) {
        out += ' ';
        out += tag;
    }
    out += "] ";
}

}  // namespace

void AppendLogLinePrefix(std::string& out, bool withDate, std::string_view tag)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[48];
    char* p = stamp;
    *p++ = '[';
    p = PutLocalSecond(p, local, withDate);
    out.append(stamp, static_cast<size_t>(p - stamp));
    AppendMillisAndTag(out, now.tv_nsec, tag);
}

void TLogFile::AppendPrefixLocked(std::string& out, std::string_view tag)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The zone as tzset last set it: a changed zone is a new text as well.
    SecondStamp& c = stamp_;
    if (now.tv_sec != c.second || timezone != c.zone || tzname[0] != c.zoneNames[0] || tzname[1] != c.zoneNames[1]) {
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        c.text[0] = '[';
        c.length = static_cast<std::size_t>(PutLocalSecond(c.text + 1, local, withDate_) - c.text);
        c.second = now.tv_sec;
        c.zone = timezone;
        c.zoneNames[0] = tzname[0];
        c.zoneNames[1] = tzname[1];
    }
    out.append(c.text, c.length);
    AppendMillisAndTag(out, now.tv_nsec, tag);
}

std::string LogLinePrefix(bool withDate, std::string_view tag)
{
    std::string prefix;
    prefix.reserve(32 + tag.size());
    AppendLogLinePrefix(prefix, withDate, tag);
    return prefix;
}

std::unique_ptr<TLogFile> TLogFile::Open(std::string_view fileName, std::int32_t sizeLimit, bool append,
                                         bool withDate, bool startLine)
{
    return OpenLogFileFrom(__builtin_return_address(0), fileName, sizeLimit, append, withDate, startLine);
}

std::unique_ptr<TLogFile> OpenLogFileFrom(const void* callerAddress, std::string_view fileName,
                                          std::int32_t sizeLimit, bool append, bool withDate, bool startLine)
{
    std::string name(fileName);
    if (name.empty()) {
        const std::string program = os::ExtractFileName(MainAppFileName());
        name = program.substr(0, program.size() - os::ExtractFileExt(program).size()) + ".log";
    } else if (os::ExtractFileExt(name).empty()) {
        name += ".log";
    }
    if (name.find_first_of("\\/") != std::string::npos) {
        ForceFolderOrRaise(os::ExtractFileDir(name));
    } else {
        const std::string folder = DefaultLogsFolder();
        ForceFolderOrRaise(folder);
        name = ConstructFileName(folder, name);
    }
    name = basepath::GetFullLocalPath(name, false);

    std::unique_ptr<TLogFile> log(new TLogFile());
    log->fileName_ = name;
    log->sizeLimit_ = sizeLimit > 0 ? sizeLimit : kUnlimitedLogSize;
    log->withDate_ = withDate;
    if (!append)
        os::DeleteFile(name);
    if (!os::FileExists(name)) {
        const int fd = os::CreateNewFileShared(name, os::fmShareDenyNone);
        if (fd >= 0)
            close(fd);
    }
    log->file_ = std::make_unique<os::TFileStream>(name, kLogOpenMode);
    {
        std::lock_guard<std::mutex> lock(log->lock_);
        const std::int64_t size = log->file_->Size();
        log->position_ = size;
        if (log->Limited() && size < kLogHeaderSize) {
            log->position_ = 0;
            log->StoreHeaderLocked(true);
        }
        if (append && log->position_ >= 0) {
            if (log->Limited() && log->file_->Size() >= log->sizeLimit_)
                log->file_->SetSize(log->sizeLimit_);
            log->position_ = log->SeekToLastPos();
        }
    }
    if (startLine)
        log->Log("", StartLine(callerAddress));
    {
        std::lock_guard<std::mutex> lock(g_listLock);
        g_openFiles.push_back(log.get());
    }
    return log;
}

TLogFile::~TLogFile()
{
    {
        std::lock_guard<std::mutex> lock(g_listLock);
        g_openFiles.erase(std::remove(g_openFiles.begin(), g_openFiles.end(), this), g_openFiles.end());
    }
    // A pending flush finishes first; Close then flushes what is left.
    StopFlushing();
    Close();
}

void TLogFile::Close()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (position_ >= 0 && Limited())
        StoreHeaderLocked(true);
    CloseHandleLocked();
}

void TLogFile::CloseHandleLocked()
{
    file_.reset();
    position_ = -1;
}

bool TLogFile::OpenHandle()
{
    try {
        file_ = std::make_unique<os::TFileStream>(fileName_, kLogOpenMode);
    } catch (const std::exception&) {
        file_.reset();
        return false;
    }
    position_ = SeekToLastPos();
    return position_ >= 0;
}

std::int64_t TLogFile::SeekToLastPos()
{
    headerClean_ = false;
    try {
        const std::int64_t size = file_->Size();
        if (!Limited() || size < 0)
            return size;
        char header[kLogHeaderSize];
        file_->Seek(0, rtl::SeekOrigin::Begin);
        if (file_->Read(header, kLogHeaderSize) != kLogHeaderSize)
            return size;
        const bool markers = (header[0] == kMarkerClean || header[0] == kMarkerInUse) &&
                             (header[1] == kMarkerClean || header[1] == kMarkerInUse);
        std::int64_t stored = 0;
        bool digits = true;
        for (int i = 2; i < 10; ++i) {
            const char c = header[i];
            const int value = rtl::HexDigitValue(c);
            digits = digits && value >= 0;
            stored = stored * 16 + (value >= 0 ? value : 0);
        }
        const bool valid = markers && digits && header[10] == '\r' && header[11] == '\n';
        headerClean_ = valid && header[0] == kMarkerClean;
        std::int64_t found = 0;
        if (valid && header[0] == kMarkerClean) {
            found = stored;
        } else if (valid) {
            // An in-use header: follow the lines written after it. When none
            // follow, its own position stands (a restart at 12 would
            // overwrite the newest lines before it).
            found = ScanForNewest(*file_, stored, true);
            if (found == 0)
                found = stored;
        } else {
            found = ScanForNewest(*file_, kLogHeaderSize - 1, false);
        }
        // Never past the end: a gap would fill the file with zero bytes.
        return std::max<std::int64_t>(std::min(found, size), kLogHeaderSize);
    } catch (const std::exception&) {
        return -1;
    }
}

void TLogFile::StoreHeaderLocked(bool clean)
{
    const std::string header = HeaderText(clean ? kMarkerClean : kMarkerInUse, position_);
    if (!WriteAt(file_->Handle(), header.data(), header.size(), 0)) {
        CloseHandleLocked();
        return;
    }
    position_ = std::max(position_, kLogHeaderSize);
    fdatasync(file_->Handle());
    bytesSinceFlush_ = 0;
    headerClean_ = clean;
}

void TLogFile::RequestFlushLocked()
{
    bytesSinceFlush_ = 0;
    std::lock_guard<std::mutex> wake(flushLock_);
    if (!flusher_.joinable())
        flusher_ = std::thread(&TLogFile::FlushLoop, this);
    // Asked already and not yet begun: that flush covers this line too.
    if (flushWanted_)
        return;
    flushWanted_ = true;
    flushWake_.notify_one();
}

// Requests that come while a flush runs make one more flush after it, which
// covers every line written before them.
void TLogFile::FlushLoop()
{
    std::unique_lock<std::mutex> wake(flushLock_);
    for (;;) {
        flushWake_.wait(wake, [this] { return flushWanted_ || flushStop_; });
        if (!flushWanted_)
            return;
        flushWanted_ = false;
        wake.unlock();
        // The header as of now, under the file's lock so that it cannot
        // cross a wrap's; then a descriptor of our own, since the file's may
        // be closed (and its number reused) while the disk works.
        int fd = -1;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (file_ && position_ >= 0 && !headerClean_) {
                const std::string header = HeaderText(kMarkerInUse, position_);
                if (WriteAt(file_->Handle(), header.data(), header.size(), 0))
                    fd = dup(file_->Handle());
                else
                    CloseHandleLocked();
            }
        }
        if (fd >= 0) {
            fdatasync(fd);
            close(fd);
        }
        wake.lock();
    }
}

void TLogFile::StopFlushing()
{
    {
        std::lock_guard<std::mutex> wake(flushLock_);
        flushStop_ = true;
        flushWake_.notify_one();
    }
    if (flusher_.joinable())
        flusher_.join();
}

void TLogFile::WriteLineLocked(const std::string& line)
{
    bool reopened = false;
    if (position_ < 0 || !file_) {
        if (!OpenHandle()) {
            CloseHandleLocked();
            return;
        }
        reopened = true;
    }
    const auto length = static_cast<std::int64_t>(line.size());
    if (Limited()) {
        if (!reopened && position_ + length > sizeLimit_) {
            position_ = kLogHeaderSize;
            StoreHeaderLocked(false);
        } else if (headerClean_) {
            // A clean header claims its position is exact; once a line goes
            // past it that claim is false, and a restart would write over
            // the lines since. Say "in use" before the first such line.
            StoreHeaderLocked(false);
        } else {
            bytesSinceFlush_ += length;
            if (bytesSinceFlush_ >= kFlushEveryBytes)
                RequestFlushLocked();
        }
        if (position_ < 0)
            return;
    }
    if (!WriteAt(file_->Handle(), line.data(), line.size(), position_)) {
        CloseHandleLocked();
        return;
    }
    position_ += length;
}

void TLogFile::Log(std::string_view tag, std::string_view message)
{
    const std::string_view text = rtl::text::TrimView(message);
    if (text.empty())
        return;
    // Each thread builds its lines in one buffer it keeps. The stamp is
    // taken under the lock, so the lines stand in the file in the order of
    // their stamps, which a restart relies on when it follows the lines
    // while they keep getting newer.
    thread_local std::string line;
    std::lock_guard<std::mutex> lock(lock_);
    line.clear();
    AppendPrefixLocked(line, tag);
    line += text;
    line += "\r\n";
    WriteLineLocked(line);
}

void TLogFile::Logf(std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    Log(tag, rtl::Format(format, args));
}

void TLogFile::Flush(bool clean)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (position_ < 0 || !file_)
        return;
    if (Limited())
        StoreHeaderLocked(clean);
    else
        fdatasync(file_->Handle());
}

void FlushLogFiles()
{
    std::lock_guard<std::mutex> lock(g_listLock);
    for (TLogFile* file : g_openFiles)
        file->Flush(true);
}

void CloseLogFiles()
{
    std::lock_guard<std::mutex> lock(g_listLock);
    for (TLogFile* file : g_openFiles)
        file->Close();
}

void SetLogDirectory(std::string_view folder, bool keepPrivate)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_logDirectory = std::string(folder);
    os::ForceFolders(folder);
    if (!keepPrivate)
        os::SetEnv("NR_LOGS_FOLDER", folder);
}

void SetRootLogDirectory(std::string_view folder, bool keepPrivate)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_rootLogDirectory = std::string(folder);
    os::ForceFolders(folder);
    if (!keepPrivate)
        os::SetEnv("NR_LOGS_ROOT_FOLDER", folder);
}

std::string GetLogDirectory()
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    return g_logDirectory;
}

std::string GetRootLogDirectory()
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    return g_rootLogDirectory;
}

LogWriteFunction ReplaceLogWriteFunction(LogWriteFunction write)
{
    return g_write.exchange(write ? write : DefaultWrite);
}

}  // namespace core
