#include "drivers/vimo/vimo_log.h"

#include <memory>
#include <mutex>

#include "core/base/runtime/log_file.h"
#include "platform/os/command_line.h"
#include "platform/rtl/text.h"

namespace vimo {

namespace {

constexpr std::int32_t kLogLimit = 33554432;

struct LogState {
    std::mutex lock;
    std::unique_ptr<core::TLogFile> file;
    int level = -1;
    VimoLogHook hook;
};

LogState& State()
{
    static LogState* state = new LogState;  // outlives every terminal's last line at unload
    return *state;
}

int LevelFromCommandLine()
{
    for (const std::string& arg : HostCommandLine())
        if (rtl::text::SameText(arg, "vfl")) return kVimoLogFull;
    return kVimoLogEvents;
}

int CurrentLevel(LogState& s)
{
    if (s.level < 0) s.level = LevelFromCommandLine();
    return s.level;
}

}  // namespace

std::vector<std::string> HostCommandLine()
{
    std::vector<std::string> args;
    for (int i = 1; i <= os::ParamCount(); ++i) args.push_back(os::ParamStr(i));
    return args;
}

void OpenVimoLog(const std::string& hostDir)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    CurrentLevel(s);
    if (s.file) return;
    std::string folder = core::GetLogDirectory();
    if (folder.empty()) folder = hostDir;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    try {
        s.file = core::OpenLogFileFrom(reinterpret_cast<const void*>(&OpenVimoLog), folder + "vimo.log", kLogLimit,
                                       true, true, true);
    } catch (...) {
        s.file.reset();  // a library without its log still serves the terminals
    }
}

int VimoLogLevel()
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return CurrentLevel(s);
}

void SetVimoLogLevel(int level)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.level = level;
}

void ReadVimoLogLevel()
{
    const int level = LevelFromCommandLine();
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.level = level;
}

std::string VimoLogFileName()
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.file ? s.file->FileName() : std::string();
}

VimoLogHook SetVimoLogHook(VimoLogHook hook)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::swap(s.hook, hook);
    return hook;
}

void VimoLog(int level, std::string_view tag, std::string_view text)
{
    LogState& s = State();
    core::TLogFile* file = nullptr;
    VimoLogHook hook;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (level > CurrentLevel(s)) return;
        file = s.file.get();
        hook = s.hook;
    }
    if (hook) hook(level, tag, text);
    if (file) file->Log(tag, text);
}

}  // namespace vimo
