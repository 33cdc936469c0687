// Log files (see log_file.h).
//
// The file's own position is never used: each file keeps the offset of its
// next line and writes with positioned writes, so a line costs at most one
// system call (several threads' lines share one) and the reading done while
// finding the continuation cannot disturb writing.
#include "core/base/runtime/log_file.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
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
// A waiting thread looks at its line's state this many times before it
// sleeps (a pause is 10 to 140 cycles): a write takes a few microseconds,
// and putting a thread to sleep and waking it costs more than that.
constexpr int kWaitSpins = 1000;

// The futex calls themselves: the standard library's atomic wait enters
// the kernel to wake even when nobody sleeps, which costs as much as a
// write.
void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void WakeOne(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

std::mutex g_listLock;
// Never destroyed: a log file held by a static of another unit may close
// after this unit's statics are gone (a process ended by exit() from deep
// inside, as the X11 client does when its display goes away).
std::vector<TLogFile*>& OpenFiles()  // guarded by g_listLock
{
    static std::vector<TLogFile*>* const files = new std::vector<TLogFile*>;
    return *files;
}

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
    std::string module = callerAddress ? GetFileNameByHinstance(callerAddress) : program;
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
    return OpenLogFileFrom(nullptr, fileName, sizeLimit, append, withDate, startLine);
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
            bool clean = false;
            const std::int64_t position = log->SeekToLastPos(*log->file_, clean);
            std::lock_guard<std::mutex> header(log->headerLock_);
            log->position_ = position;
            log->headerClean_ = clean;
        }
    }
    if (startLine)
        log->Log("", StartLine(callerAddress));
    {
        std::lock_guard<std::mutex> lock(g_listLock);
        OpenFiles().push_back(log.get());
    }
    return log;
}

TLogFile::~TLogFile()
{
    {
        std::lock_guard<std::mutex> lock(g_listLock);
        OpenFiles().erase(std::remove(OpenFiles().begin(), OpenFiles().end(), this), OpenFiles().end());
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
    std::lock_guard<std::mutex> header(headerLock_);
    file_.reset();
    position_ = -1;
}

bool TLogFile::OpenHandle()
{
    std::unique_ptr<os::TFileStream> file;
    try {
        file = std::make_unique<os::TFileStream>(fileName_, kLogOpenMode);
    } catch (const std::exception&) {
        CloseHandleLocked();
        return false;
    }
    bool clean = false;
    const std::int64_t position = SeekToLastPos(*file, clean);
    std::lock_guard<std::mutex> header(headerLock_);
    file_ = std::move(file);
    position_ = position;
    headerClean_ = clean;
    return position >= 0;
}

std::int64_t TLogFile::SeekToLastPos(os::TFileStream& file, bool& clean)
{
    clean = false;
    try {
        const std::int64_t size = file.Size();
        if (!Limited() || size < 0)
            return size;
        char header[kLogHeaderSize];
        file.Seek(0, rtl::SeekOrigin::Begin);
        if (file.Read(header, kLogHeaderSize) != kLogHeaderSize)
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
        clean = valid && header[0] == kMarkerClean;
        std::int64_t found = 0;
        if (valid && header[0] == kMarkerClean) {
            found = stored;
        } else if (valid) {
            // An in-use header: follow the lines written after it. When none
            // follow, its own position stands (a restart at 12 would
            // overwrite the newest lines before it).
            found = ScanForNewest(file, stored, true);
            if (found == 0)
                found = stored;
        } else {
            found = ScanForNewest(file, kLogHeaderSize - 1, false);
        }
        // Never past the end: a gap would fill the file with zero bytes.
        return std::max<std::int64_t>(std::min(found, size), kLogHeaderSize);
    } catch (const std::exception&) {
        return -1;
    }
}

void TLogFile::StoreHeaderLocked(bool clean)
{
    bool written = false;
    {
        std::lock_guard<std::mutex> header(headerLock_);
        const std::string text = HeaderText(clean ? kMarkerClean : kMarkerInUse, position_);
        written = WriteAt(file_->Handle(), text.data(), text.size(), 0);
        if (written) {
            position_ = std::max<std::int64_t>(position_, kLogHeaderSize);
            headerClean_ = clean;
        }
    }
    if (!written) {
        CloseHandleLocked();
        return;
    }
    fdatasync(file_->Handle());
    bytesSinceFlush_ = 0;
}

void TLogFile::RequestFlushLocked()
{
    bytesSinceFlush_ = 0;
    if (!flusher_.joinable())
        flusher_ = std::thread(&TLogFile::FlushLoop, this);
    // Asked already and not yet begun: that flush covers these lines too.
    if (flushWanted_.exchange(true))
        return;
    // While lines keep coming the thread is still busy with the last flush
    // and finds this request when it ends; only a sleeping one is woken.
    if (flusherAsleep_.load()) {
        std::lock_guard<std::mutex> wake(flushLock_);
        flushWake_.notify_one();
    }
}

// Requests that come while a flush runs make one more flush after it, which
// covers every line written before them.
void TLogFile::FlushLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> wake(flushLock_);
            // Said before the request is looked at, so a request made
            // meanwhile either is seen here or sees the sleeper.
            flusherAsleep_.store(true);
            flushWake_.wait(wake, [this] { return flushWanted_.load() || flushStop_; });
            flusherAsleep_.store(false);
            if (!flushWanted_.load())
                return;
        }
        flushWanted_.store(false);
        // The header as of now, under the header lock so that it cannot
        // cross a wrap's or a clean one; then a descriptor of our own, since
        // the file's may be closed (and its number reused) while the disk
        // works. A failed header write leaves the closing to the next line.
        int fd = -1;
        {
            std::lock_guard<std::mutex> header(headerLock_);
            const std::int64_t position = position_.load();
            if (file_ && position >= 0 && !headerClean_) {
                const std::string text = HeaderText(kMarkerInUse, position);
                if (WriteAt(file_->Handle(), text.data(), text.size(), 0))
                    fd = dup(file_->Handle());
                else
                    flushFailed_.store(true);
            }
        }
        if (fd >= 0) {
            fdatasync(fd);
            close(fd);
        }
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

// A holder that lost its processor gets it back through the yield.
void TLogFile::QueueLock::lock()
{
    int spins = 0;
    while (busy_.exchange(true, std::memory_order_acquire)) {
        while (busy_.load(std::memory_order_relaxed)) {
            if (++spins < 64) {
                CpuPause();
            } else {
                spins = 0;
                sched_yield();
            }
        }
    }
}

// A thread whose line waits in the queue.
struct TLogFile::Waiter {
    enum : std::uint32_t { kWaiting, kSleeping, kWritten, kYourTurn };
    std::atomic<std::uint32_t> state{kWaiting};

    // Sets the outcome and wakes the thread if it sleeps. The waiter may be
    // gone the moment it sees the outcome; a wake on its old address is
    // harmless.
    void Tell(std::uint32_t outcome)
    {
        if (state.exchange(outcome) == kSleeping)
            WakeOne(state);
    }

    // Waits for the outcome: spins first, then sleeps.
    std::uint32_t Wait()
    {
        // On a single processor the writer cannot run while we spin.
        static const int spins = std::thread::hardware_concurrency() > 1 ? kWaitSpins : 0;
        for (int i = 0; i < spins; ++i) {
            const std::uint32_t now = state.load(std::memory_order_acquire);
            if (now != kWaiting)
                return now;
            CpuPause();
        }
        std::uint32_t expected = kWaiting;
        if (state.compare_exchange_strong(expected, kSleeping)) {
            do
                SleepWhile(state, kSleeping);
            while (state.load(std::memory_order_acquire) == kSleeping);
        }
        return state.load(std::memory_order_acquire);
    }
};

void TLogFile::WriteTurn()
{
    Waiter* next = nullptr;
    {
        // Every thread of the batch is told and the turn passed on whatever
        // happens, or they would wait for ever; a line not written is lost.
        struct TurnEnd {
            TLogFile& file;
            Waiter*& next;
            ~TurnEnd()
            {
                for (const QueuedLine& line : file.batchLines_)
                    line.waiter->Tell(Waiter::kWritten);
                file.batchLines_.clear();
                std::lock_guard<QueueLock> queue(file.queueLock_);
                if (file.queuedLines_.empty())
                    file.writing_ = false;
                else
                    next = file.queuedLines_.front().waiter;
            }
        } end{*this, next};
        {
            std::lock_guard<QueueLock> queue(queueLock_);
            batch_.swap(queued_);
            batchLines_.swap(queuedLines_);
            queued_.clear();
            queuedLines_.clear();
        }
        std::lock_guard<std::mutex> lock(lock_);
        WriteLinesLocked(batch_, batchLines_);
    }
    if (next)
        next->Tell(Waiter::kYourTurn);
}

// Writes the queued lines from the current position: a run of lines that
// fits before the limit goes in one write; a wrap, a header the lines need
// and a reopen come between runs, as each would before a single line.
void TLogFile::WriteLinesLocked(const std::string& lines, const std::vector<QueuedLine>& queued)
{
    // A header the flushing thread failed to write closed the file for the
    // lines: reopen, as after a failed line.
    if (flushFailed_.load(std::memory_order_relaxed) && flushFailed_.exchange(false))
        CloseHandleLocked();
    std::size_t i = 0;
    std::size_t begin = 0;  // where line i starts in lines
    while (i < queued.size()) {
        bool reopened = false;
        if (position_ < 0 || !file_) {
            if (!OpenHandle()) {
                CloseHandleLocked();
                begin = queued[i++].end;
                continue;
            }
            reopened = true;
        }
        std::int64_t position = position_.load(std::memory_order_relaxed);
        if (Limited()) {
            const auto first = static_cast<std::int64_t>(queued[i].end - begin);
            if (!reopened && position + first > sizeLimit_) {
                position_ = kLogHeaderSize;
                StoreHeaderLocked(false);
            } else if (headerClean_) {
                // A clean header claims its position is exact; once a line
                // goes past it that claim is false, and a restart would write
                // over the lines since. Say "in use" before the first such
                // line.
                StoreHeaderLocked(false);
            }
            position = position_.load(std::memory_order_relaxed);
            if (position < 0) {
                begin = queued[i++].end;
                continue;
            }
        }
        // The run: this line and those after it that still fit.
        std::size_t next = i + 1;
        if (Limited()) {
            while (next < queued.size() && position + static_cast<std::int64_t>(queued[next].end - begin) <= sizeLimit_)
                ++next;
        } else {
            next = queued.size();
        }
        const std::size_t end = queued[next - 1].end;
        i = next;
        const std::size_t runBegin = begin;
        begin = end;
        if (!WriteAt(file_->Handle(), lines.data() + runBegin, end - runBegin, position)) {
            CloseHandleLocked();
            continue;
        }
        const auto length = static_cast<std::int64_t>(end - runBegin);
        position_.store(position + length, std::memory_order_release);
        if (Limited()) {
            bytesSinceFlush_ += length;
            if (bytesSinceFlush_ >= kFlushEveryBytes)
                RequestFlushLocked();
        }
    }
}

void TLogFile::Log(std::string_view tag, std::string_view message)
{
    const std::string_view text = rtl::text::TrimView(message);
    if (text.empty())
        return;
    // The stamp is taken as the line is queued, and the queue is written in
    // its order, so the lines stand in the file in the order of their
    // stamps, which a restart relies on when it follows the lines while they
    // keep getting newer.
    Waiter waiter;
    bool lead = false;
    {
        std::lock_guard<QueueLock> queue(queueLock_);
        const std::size_t start = queued_.size();
        try {
            AppendPrefixLocked(queued_, tag);
            queued_ += text;
            queued_ += "\r\n";
            queuedLines_.push_back({queued_.size(), &waiter});
        } catch (...) {
            queued_.resize(start);
            throw;
        }
        lead = !writing_;
        writing_ = true;
    }
    if (lead || waiter.Wait() == Waiter::kYourTurn)
        WriteTurn();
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
    for (TLogFile* file : OpenFiles())
        file->Flush(true);
}

void CloseLogFiles()
{
    std::lock_guard<std::mutex> lock(g_listLock);
    for (TLogFile* file : OpenFiles())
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
