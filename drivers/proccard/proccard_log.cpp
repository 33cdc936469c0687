/*
 * Writes the driver's log lines to one shared file, keeping the file, level and hook in a single
 * process-wide state behind a mutex. A line that passes the level check goes to the hook first and
 * then to the file. The level is settled on first need from the command line unless SetLogLevel
 * has already set it. Until OpenLog has succeeded, lines reach the hook alone.
 */
#include "drivers/proccard/proccard_log.h"

#include <memory>
#include <mutex>

#include "core/base/runtime/log_file.h"
#include "core/base/system/cmdline.h"

namespace proccard {

namespace {

struct LogState {
    std::mutex lock;
    std::unique_ptr<core::TLogFile> file;
    // Negative means not settled yet; CurrentLevel() then asks the command line.
    int level = -1;
    LogHook hook;
};

LogState& State()
{
    static LogState* state = new LogState;  // outlives every terminal's last line at unload
    return *state;
}

// With both switches given the first test wins, so the level is 3, not 4.
int LevelFromCommandLine()
{
    if (core::HasParamStr("ProccardFullLog")) return kLogBytes;
    if (core::HasParamStr("ProccardExtraLog")) return 4;
    return kLogEvents;
}

int CurrentLevel(LogState& s)
{
    if (s.level < 0) s.level = LevelFromCommandLine();
    return s.level;
}

}  // namespace

void OpenLog(const std::string& hostDir, int termId)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    CurrentLevel(s);
    if (s.file) return;
    std::string folder = core::GetLogDirectory();
    if (folder.empty()) folder = hostDir;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    const std::string name = folder + "proccard" + std::to_string(termId) + ".log";
    try {
        s.file = core::OpenLogFileFrom(reinterpret_cast<const void*>(&OpenLog), name, 1048576, true, true, false);
    } catch (...) {
        s.file.reset();  // a driver without its log still serves the terminal
        return;
    }
    s.file->Log(kTag, rtl::Format("-------- Лог начат для %s версии %d.%d --------", {"libproccard.so", 1, 42}));
}

int LogLevel()
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return CurrentLevel(s);
}

void SetLogLevel(int level)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.level = level;
}

// Returns the previous hook so that a test can put it back.
LogHook SetLogHook(LogHook hook)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::swap(s.hook, hook);
    return hook;
}

std::string LogFileName()
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.file ? s.file->FileName() : std::string();
}

void Log(int level, std::string_view tag, std::string_view text)
{
    LogState& s = State();
    core::TLogFile* file = nullptr;
    LogHook hook;
    {
        // The lock covers only the copying, so a hook may itself call Log without a deadlock. The
        // raw file pointer stays good afterwards because an opened file is not replaced.
        std::lock_guard<std::mutex> guard(s.lock);
        if (level > CurrentLevel(s)) return;
        file = s.file.get();
        hook = s.hook;
    }
    if (hook) hook(level, tag, text);
    if (file) file->Log(tag, text);
}

void Logf(int level, std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    // Checked here as well to spare the formatting of a line that Log would drop.
    if (level > LogLevel()) return;
    Log(level, tag, rtl::Format(format, args));
}

}  // namespace proccard
