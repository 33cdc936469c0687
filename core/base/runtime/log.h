// The process-wide log: the log level, the common log file every program
// and driver writes, tagged channels, and the line hook through which a
// live log window sees every accepted line. The files themselves are in
// log_file.h.
//
// A message of level L is accepted when L is at most the log level (1 by
// default; plain Log and channel calls without a level use 1). The program's
// command line sets the level at the first use: "NoLog" 0, "Log" 2,
// "FullLog" 3, "ExtraLog" 4, each also written with "-" or "/" and in any
// letter case; a later switch of that order overrides an earlier one.
//
// Rules a reader must know:
//  1. Before OpenCommonLog, accepted lines reach only the hook.
//  2. The hook runs in the logging thread, before the file write, with no
//     lock held, and sees "[hh:mm:ss.zzz TAG] message" (no date, no line
//     end). A hook that touches windows hands the work to the main thread.
//     Whoever sets it keeps the previous one and puts it back when done.
//  3. The common log is written under the common lock, taken shared (lines
//     of several threads go on together up to the file's own lock) before
//     the file's own lock; opening and finalizing take it exclusively.
//  4. The formatting calls format only when the level is accepted; WillLog
//     lets callers skip building expensive messages.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/runtime/log_file.h"
#include "platform/rtl/format.h"

namespace core {

constexpr int kLogLevelNoLog = 0;
constexpr int kLogLevelDefault = 1;
constexpr int kLogLevelLog = 2;
constexpr int kLogLevelFullLog = 3;
constexpr int kLogLevelExtraLog = 4;

// The level the program's command line asks for (see above).
int LogLevelFromCommandLine();
int GetLogLevel();
void SetLogLevel(int level);

using LogLineHook = std::function<void(const std::string& line)>;
// Sets the hook (an empty function clears it) and returns the previous one.
LogLineHook SetOnLogLine(LogLineHook hook);

// Opens the common log unless one is open already (later calls change
// nothing); opening errors reach the caller. The start line names the
// program: the common log is the process's, whichever shared layer of the
// program opens it.
void OpenCommonLog(std::string_view fileName, std::int32_t sizeLimit, bool append, bool withDate, bool startLine);
// The common log, or nullptr; valid until FinalizeLogFiles.
TLogFile* GetCommonLog();
// The level is accepted and a common log or a hook would see the line.
bool WillLog(int level);

void Log(int level, std::string_view tag, std::string_view message);
void Log(std::string_view tag, std::string_view message);
void Log(std::string_view message);
void Log(int level, std::string_view message);
void Logf(int level, std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args);
void Logf(std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args);
void Logf(std::string_view format, std::initializer_list<rtl::FormatArg> args);

// A logging channel: lines carry its tag; they reach the hook always and
// the common log only when intoCommonLog is set.
class TLogStream {
public:
    TLogStream(std::string tag, bool intoCommonLog) : tag_(std::move(tag)), intoCommonLog_(intoCommonLog) {}

    void Log(int level, std::string_view message) const;
    void Log(std::string_view message) const { Log(kLogLevelDefault, message); }
    void Logf(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args) const;
    void Logf(std::string_view format, std::initializer_list<rtl::FormatArg> args) const
    {
        Logf(kLogLevelDefault, format, args);
    }

    const std::string& Tag() const { return tag_; }
    bool IntoCommonLog() const { return intoCommonLog_; }

private:
    std::string tag_;
    bool intoCommonLog_;
};

// When the log level is at least the level: "--- current stack trace ---",
// the current stack from the caller of LogStackTrace outward, and "--- end
// of trace ---", each through Log(tag, line).
[[gnu::noinline]] void LogStackTrace(int level, std::string_view tag);

// The end of the program: clears the common log, then closes every open log
// file.
void FinalizeLogFiles();

}  // namespace core
