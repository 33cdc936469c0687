// The process-wide log (see log.h).
#include "core/base/runtime/log.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/base/system/cmdline.h"
#include "core/base/system/crash_trace.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

constexpr int kLevelUnset = -1;

std::atomic<int> g_level{kLevelUnset};

// Shared by the lines (each file orders its own lines under its own lock),
// exclusive for opening and finalizing the common log.
std::shared_mutex g_commonLock;
std::unique_ptr<TLogFile> g_common;  // guarded by g_commonLock
std::atomic<bool> g_commonOpen{false};

std::mutex g_hookLock;
std::shared_ptr<const LogLineHook> g_hook;  // guarded by g_hookLock
std::atomic<bool> g_hookSet{false};

// Hands the line to the hook, then (when asked) writes it to the common log.
void Emit(int level, std::string_view tag, std::string_view message, bool toFile)
{
    if (!WillLog(level))
        return;
    const std::string_view text = rtl::text::TrimView(message);
    if (text.empty())
        return;
    if (g_hookSet.load(std::memory_order_acquire)) {
        std::shared_ptr<const LogLineHook> hook;
        {
            std::lock_guard<std::mutex> lock(g_hookLock);
            hook = g_hook;
        }
        if (hook && *hook) {
            std::string line = LogLinePrefix(false, tag);
            line += text;
            (*hook)(line);
        }
    }
    if (toFile && g_commonOpen.load(std::memory_order_acquire)) {
        std::shared_lock<std::shared_mutex> lock(g_commonLock);
        if (g_common)
            g_common->Log(tag, text);
    }
}

}  // namespace

int LogLevelFromCommandLine()
{
    static constexpr std::pair<std::string_view, int> kSwitches[] = {
        {"NoLog", kLogLevelNoLog}, {"Log", kLogLevelLog}, {"FullLog", kLogLevelFullLog}, {"ExtraLog", kLogLevelExtraLog}};
    int level = kLogLevelDefault;
    for (const auto& [name, value] : kSwitches)
        if (HasParamStr(name))
            level = value;
    return level;
}

int GetLogLevel()
{
    int level = g_level.load(std::memory_order_relaxed);
    if (level == kLevelUnset) {
        int expected = kLevelUnset;
        g_level.compare_exchange_strong(expected, LogLevelFromCommandLine());
        level = g_level.load();
    }
    return level;
}

void SetLogLevel(int level)
{
    g_level.store(level < 0 ? 0 : level);
}

LogLineHook SetOnLogLine(LogLineHook hook)
{
    auto next = hook ? std::make_shared<const LogLineHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(g_hookLock);
    std::shared_ptr<const LogLineHook> previous = std::move(g_hook);
    g_hook = std::move(next);
    g_hookSet.store(g_hook != nullptr, std::memory_order_release);
    return previous ? *previous : LogLineHook();
}

void OpenCommonLog(std::string_view fileName, std::int32_t sizeLimit, bool append, bool withDate, bool startLine)
{
    std::unique_lock<std::shared_mutex> lock(g_commonLock);
    if (g_common)
        return;
    g_common = OpenLogFileFrom(nullptr, fileName, sizeLimit, append, withDate, startLine);
    g_commonOpen.store(true, std::memory_order_release);
}

TLogFile* GetCommonLog()
{
    std::shared_lock<std::shared_mutex> lock(g_commonLock);
    return g_common.get();
}

bool WillLog(int level)
{
    return level <= GetLogLevel() && (g_commonOpen.load(std::memory_order_acquire) ||
                                      g_hookSet.load(std::memory_order_acquire));
}

void Log(int level, std::string_view tag, std::string_view message)
{
    Emit(level, tag, message, true);
}

void Log(std::string_view tag, std::string_view message)
{
    Emit(kLogLevelDefault, tag, message, true);
}

void Log(std::string_view message)
{
    Emit(kLogLevelDefault, {}, message, true);
}

void Log(int level, std::string_view message)
{
    Emit(level, {}, message, true);
}

void Logf(int level, std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    if (WillLog(level))
        Emit(level, tag, rtl::Format(format, args), true);
}

void Logf(std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    Logf(kLogLevelDefault, tag, format, args);
}

void Logf(std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    Logf(kLogLevelDefault, {}, format, args);
}

void TLogStream::Log(int level, std::string_view message) const
{
    Emit(level, tag_, message, intoCommonLog_);
}

void TLogStream::Logf(int level, std::string_view format, std::initializer_list<rtl::FormatArg> args) const
{
    if (WillLog(level))
        Emit(level, tag_, rtl::Format(format, args), intoCommonLog_);
}

void LogStackTrace(int level, std::string_view tag)
{
    if (GetLogLevel() < level)
        return;
    std::vector<std::string> lines;
    GetCurrentStackTrace(lines, 0);
    Log(tag, "--- current stack trace ---");
    for (const std::string& line : lines)
        Log(tag, line);
    Log(tag, "--- end of trace ---");
}

void FinalizeLogFiles()
{
    std::unique_ptr<TLogFile> common;
    {
        std::unique_lock<std::shared_mutex> lock(g_commonLock);
        common = std::move(g_common);
        g_commonOpen.store(false, std::memory_order_release);
    }
    common.reset();
    CloseLogFiles();
}

}  // namespace core
