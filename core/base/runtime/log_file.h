// Log files: text files of time-stamped, tagged lines with a size limit.
// When the limit is reached, writing wraps to the start of the file, and a
// restarted program continues after the last line it wrote instead of
// starting over. The process-wide log (levels, the common log, channels,
// the line hook) is in log.h; this unit holds the file itself, the list of
// open files and the logs folders.
//
// Line: "[DD/MM/YY hh:mm:ss.zzz TAG] message" CR LF, local time, UTF-8;
// without date the "DD/MM/YY " part is left out, without a tag " TAG".
//
// Layout of a limited file (an unlimited one, kUnlimitedLogSize, has no
// header and is always appended to):
//   offset size  content
//   0      2     $12 $12: closed cleanly, the position is exact;
//                $11 $11: in use, more lines may follow the position
//   2      8     continuation position, 8 upper-case hex digits
//   10     2     CR LF
//   12     ...   lines; after a wrap, newer lines from 12 up to the
//                position and older lines behind it
// Example: "\x11\x11" "0000000C" "\r\n" after a wrap to offset 12.
//
// The header is rewritten (and the system's buffers flushed) only at a wrap,
// after 4096 bytes, or before the first line that follows a clean header
// (which would otherwise claim an end that is no longer the end), so a line
// costs one write call. The header and flush after 4096 bytes are made by
// the file's own flushing thread, woken by the line that crosses the mark,
// so that line does not wait for the disk: a crash loses nothing that a
// crash during a flush made by the writer would not (the lines a waiting
// writer would have held back are the ones written meanwhile). The headers
// and flushes at a wrap, before the first line after a clean header, and on
// Flush and Close still finish before the call returns: their order against
// the lines matters for a restart. A restart finds its
// place from the header: a clean one is exact; an in-use one is followed
// forward while lines keep getting newer; a damaged one makes the whole
// file scanned for its newest line.
//
// Rules a reader must know:
//  1. Each file has its own lock; lines are written under it in the order
//     they were queued, each whole, so lines of several threads never tear.
//     A thread that logs while another writes queues its line and waits: the
//     writing thread takes the whole queue into one positioned write (a
//     wrap splits it), so threads share the system calls instead of queueing
//     for the lock. A line is written before Log returns, as before.
//  2. A failed write closes the file; the next line reopens it by name and
//     finds its place again, without wrapping before that line. A line that
//     cannot be written is lost silently (with the lines written in the same
//     call).
//  3. Lock order: the common log's lock, then the list lock, then a file's
//     lock, then its header lock; no path takes them the other way round.
//     The queue's lock is held only to queue or take lines, never with
//     another.
//  4. A line's time stamp is taken under the queue's lock, so lines stand in
//     the file in the order of their stamps (the restart's forward search
//     relies on it).
//  5. The flushing thread never takes the file's lock: it writes the header
//     under the header lock, which lines do not take, so a flush does not
//     hold up the lines.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/rtl/format.h"

namespace os {
class TFileStream;
}

namespace core {

constexpr std::int32_t kUnlimitedLogSize = 2147483647;
constexpr std::int64_t kLogHeaderSize = 12;

class TLogFile {
public:
    // Opens or creates the log file. A name without extension gets ".log";
    // an empty name is the program's name with ".log". A name holding "/"
    // or "\" is used as it is (its folder created); a bare name goes into
    // the logs folder. Without append an old file is deleted. With the start
    // line flag the file gets "-------- Лог начат для <program> ... --------":
    // the shared layers are the program's own code, so a log they open is
    // the program's (a loadable driver library names itself through
    // OpenLogFileFrom). Raises rtl::Exception when the folder cannot be
    // created and EFOpenError when the file cannot be opened.
    static std::unique_ptr<TLogFile> Open(std::string_view fileName, std::int32_t sizeLimit, bool append,
                                          bool withDate, bool startLine);
    // Removes the file from the list, flushes it as clean (errors ignored)
    // and closes it.
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Writes one line; a message empty after trimming writes nothing.
    void Log(std::string_view tag, std::string_view message);
    void Logf(std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args);
    // Stores the header with the clean ($12) or in-use ($11) marker and
    // flushes the system's buffers.
    void Flush(bool clean);
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    // Flushes as clean and closes the descriptor; a later line reopens.
    void Close();

    const std::string& FileName() const { return fileName_; }
    std::int32_t SizeLimit() const { return sizeLimit_; }
    bool WithDate() const { return withDate_; }

private:
    friend std::unique_ptr<TLogFile> OpenLogFileFrom(const void*, std::string_view, std::int32_t, bool, bool, bool);
    TLogFile() = default;

    bool Limited() const { return sizeLimit_ != kUnlimitedLogSize; }
    bool OpenHandle();
    void CloseHandleLocked();
    std::int64_t SeekToLastPos(os::TFileStream& file, bool& clean);
    void StoreHeaderLocked(bool clean);
    // "[DD/MM/YY hh:mm:ss.zzz TAG] " for now (see LogLinePrefix), under the
    // queue's lock.
    void AppendPrefixLocked(std::string& out, std::string_view tag);
    struct Waiter;
    struct QueuedLine {
        std::size_t end;  // in the queue's text
        Waiter* waiter;   // the thread that waits for it
    };
    // Run by the thread holding the writing turn: writes what is queued,
    // tells each line's thread, and hands the turn to the thread of the
    // first line queued meanwhile.
    void WriteTurn();
    void WriteLinesLocked(const std::string& lines, const std::vector<QueuedLine>& queued);
    void RequestFlushLocked();
    void FlushLoop();
    void StopFlushing();

    // The file: lock_ orders the lines, the wraps, the reopens and the
    // headers the lines need; headerLock_ (taken after lock_) orders the
    // headers of the lines and of the flushing thread, which takes only it.
    std::mutex lock_;
    std::mutex headerLock_;
    // The flushing thread: lock order lock_, then flushLock_; the thread
    // never holds flushLock_ while it takes another lock.
    std::mutex flushLock_;
    std::condition_variable flushWake_;
    std::thread flusher_;                     // started and joined under lock_
    std::atomic<bool> flushWanted_{false};
    std::atomic<bool> flusherAsleep_{false};
    bool flushStop_ = false;                  // guarded by flushLock_
    std::atomic<bool> flushFailed_{false};    // the flushing thread's header write failed
    std::string fileName_;
    // Changed under lock_ and headerLock_: read under either.
    std::unique_ptr<os::TFileStream> file_;
    std::atomic<std::int64_t> position_{-1};  // where the next line goes; -1 when closed
    bool headerClean_ = false;  // the stored header says $12: nothing after its position
    std::int64_t bytesSinceFlush_ = 0;        // guarded by lock_

    // The queue's lock: held for a copy of a line, far shorter than putting
    // a thread to sleep, so it spins.
    class QueueLock {
    public:
        void lock();
        void unlock() { busy_.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> busy_{false};
    };
    // The queue (guarded by queueLock_).
    QueueLock queueLock_;
    std::string queued_;
    std::vector<QueuedLine> queuedLines_;
    bool writing_ = false;  // a thread holds the writing turn
    // What the writing turn writes from (only its holder touches them).
    std::string batch_;
    std::vector<QueuedLine> batchLines_;

    // The text of the last second a line was stamped in, and the zone it
    // was read in (guarded by the queue's lock): the local time is read
    // once a second.
    struct SecondStamp {
        std::time_t second = -1;
        long zone = 0;
        const char* zoneNames[2] = {nullptr, nullptr};
        char text[48] = {};
        std::size_t length = 0;
    };
    SecondStamp stamp_;
    std::int32_t sizeLimit_ = kUnlimitedLogSize;
    bool withDate_ = false;
};

// Opens on behalf of the module holding callerAddress (the start line names
// it, then the program in parentheses when they differ): a driver library
// loaded at run time opens its logs so. nullptr means the program.
std::unique_ptr<TLogFile> OpenLogFileFrom(const void* callerAddress, std::string_view fileName,
                                          std::int32_t sizeLimit, bool append, bool withDate, bool startLine);

// "[DD/MM/YY hh:mm:ss.zzz TAG] " (date and tag as asked) for now, local time.
std::string LogLinePrefix(bool withDate, std::string_view tag);

// Flushes every open log file as clean, each under its own lock.
void FlushLogFiles();
// Closes every open log file (the end of the program).
void CloseLogFiles();

// The logs folder and the root logs folder: stored, created with their
// parents and, unless kept private, exported as NR_LOGS_FOLDER and
// NR_LOGS_ROOT_FOLDER for the programs we start.
void SetLogDirectory(std::string_view folder, bool keepPrivate = false);
void SetRootLogDirectory(std::string_view folder, bool keepPrivate = false);
std::string GetLogDirectory();
std::string GetRootLogDirectory();

// What writes a header or a line; pwrite by default. Tests replace it to
// make writes fail. Returns the previous function; nullptr restores pwrite.
using LogWriteFunction = ssize_t (*)(int fd, const void* data, size_t size, off_t offset);
LogWriteFunction ReplaceLogWriteFunction(LogWriteFunction write);

}  // namespace core
