// Crash traces (see crash_trace.h).
//
// Two writers share the file format but nothing else: the exception path
// builds its block with ordinary strings under the trace lock; the signal
// path must not allocate or lock, so everything it needs (file names, the
// program line, the time-zone offset, the separators) is copied into static
// buffers whenever it changes, and it formats into a static block. Both
// append a whole block with one write on an O_APPEND descriptor, so blocks
// of several threads or processes never interleave.
#include "core/base/system/crash_trace.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/base/system/base_paths.h"
#include "core/base/system/elf_image.h"
#include "core/base/system/reg_vars.h"
#include "core/base/system/stack_walk.h"
#include "core/base/system/version_info.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Records an exception, a terminate or a fatal signal as a text block with its class, message,
// module and call stack. Exceptions come to Trace from TraceException, TraceCurrentException and
// OnTerminate; signals come to WriteSignalTrace from OnCrashSignal. Module, folder and file names
// are settled under g_lock and published as finished texts for the signal handler.
// InstallCrashTraces does this before it sets the handlers, since the signal handler writes only
// when g_debugInfo already says that symbols were found.
enum DebugInfo { kNotLookedUp, kUnavailable, kAvailable };

constexpr int kMaxFrames = 128;
constexpr std::size_t kPathBuffer = 4096;
// The handler keeps path, line and frame buffers of several kilobytes on this stack, so it is made
// generously large.
constexpr std::size_t kSignalStackSize = 256 * 1024;
constexpr const char* kEndOfTrace = "--- end of trace";
constexpr const char* kSharedFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kSharedLogsFolder = "Логи Нирт";
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// isOfClass decides whether an exception matches; entry is the number by which
// TraceExceptionsAgain finds the record.
struct Untraced {
    std::uint64_t entry;
    std::string className;
    std::function<bool(const std::exception&)> isOfClass;
};

// Guarded by g_lock.
std::mutex g_lock;
std::vector<Untraced> g_untraced;
std::uint64_t g_lastUntraced = 0;
TraceFilter g_filter;
TraceHook g_hook;
std::string g_module;      // the traced module's file; empty until settled
std::string g_moduleLine;  // empty until built
std::string g_folder;      // with its final separator and any computer prefix
// The second place, tried when the main file cannot be appended to; empty when the registry names
// no shared documents folder.
std::string g_fallbackFile;

// Shared by all threads: an exception that reaches Trace anywhere while the hook runs is skipped.
std::atomic<bool> g_inHook{false};
std::atomic<int> g_debugInfo{kNotLookedUp};
// Keeps an exception raised while a trace is being built from entering Trace again in the same
// thread, which may already hold g_lock.
thread_local bool t_tracing = false;
// The exception this thread dealt with last. Holding it keeps the object alive, so a later
// exception cannot get the same address and be taken for it.
thread_local std::exception_ptr t_lastTraced;

// What the signal handler reads. Each text has two buffers; writers fill
// the idle one and then publish its index.
struct SafeText {
    char text[2][kPathBuffer] = {};
    std::atomic<int> current{0};
    void Set(const std::string& value)
    {
        // The callers hold g_lock, so two writers cannot pick the same idle buffer. A value longer
        // than 4095 bytes is cut.
        const int next = 1 - current.load(std::memory_order_relaxed);
        const std::size_t n = std::min(value.size(), kPathBuffer - 1);
        std::memcpy(text[next], value.data(), n);
        text[next][n] = '\0';
        // Pairs with the acquire in Get: a reader that sees the new index also sees the complete
        // text behind it.
        current.store(next, std::memory_order_release);
    }
    const char* Get() const { return text[current.load(std::memory_order_acquire)]; }
};
SafeText g_safeFile;          // native path of the trace file
SafeText g_safeFallbackFile;  // native path of the second place
SafeText g_safeModuleLine;
// Seconds east of UTC. localtime_r may lock, so the signal path reads this value instead of
// calling it.
std::atomic<long> g_utcOffset{0};
char g_dateSeparator[8] = ".";
char g_timeSeparator[8] = ":";
std::atomic<bool> g_crashing{false};
std::atomic<bool> g_terminateTraced{false};
// Static, because 64 KiB would take a quarter of the signal stack. g_crashing lets only one thread
// fill it.
char g_signalBlock[64 * 1024];

// ---- small allocation-free text helpers ----

struct SafeWriter {
    char* out;
    std::size_t size;
    std::size_t len = 0;
    void Put(const char* text, std::size_t n)
    {
        // One byte stays reserved for the terminator and whatever does not fit is dropped: a
        // buffer of 17 takes 16 characters.
        for (std::size_t i = 0; i < n && len + 1 < size; ++i)
            out[len++] = text[i];
        out[len] = '\0';
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Digits(unsigned long long value, int width)
    {
        char digits[24];
        int n = 0;
        // The digits come out last first and are written in reverse below. width is a minimum: 7
        // with width 2 gives 07, 123 with width 2 stays 123, and 0 still gives one digit.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 || n < width);
        while (n > 0)
            Put(&digits[--n], 1);
    }
    void Signed(long long value)
    {
        if (value < 0) {
            Put("-");
            // The smallest long long has no positive counterpart, so 1 is added before the sign
            // changes and again as unsigned afterwards: -5 becomes 4 and then 5.
            Digits(static_cast<unsigned long long>(-(value + 1)) + 1, 1);
        } else {
            Digits(static_cast<unsigned long long>(value), 1);
        }
    }
    void Hex(std::uint64_t value)
    {
        char digits[16];
        // Fills from the right and keeps the leading zeros, so that addresses line up: 255 gives
        // 00000000000000FF.
        for (int i = 15; i >= 0; --i, value >>= 4)
            digits[i] = "0123456789ABCDEF"[value & 0xF];
        Put(digits, 16);
    }
};

void CopySeparator(char* target, const std::string& value, const char* fallback)
{
    // The targets hold 8 bytes, 7 and the terminator. An empty or longer separator gives way to
    // the fallback.
    const std::string& text = value.empty() || value.size() > 7 ? std::string(fallback) : value;
    std::memcpy(target, text.c_str(), text.size() + 1);
}

// The civil date of a day count since 1970-01-01 (Howard Hinnant's method).
void CivilFromDays(long long days, int& year, int& month, int& day)
{
    // Moves day 0 to 1 March of the year 0. Years then end with the leap day, and each era of
    // 146097 days is 400 years.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so 10 and 11 are January and February of the next civil year. Day 0
    // gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1970-01-01.
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// "dd/mm/yy hh:nn:ss.zzz" in local time with the regional separators. The
// signal path uses the offset noted by the last ordinary call.
void PutTime(SafeWriter& w, bool inSignal)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (!inSignal) {
        std::tm local{};
        if (localtime_r(&now.tv_sec, &local))
            g_utcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
    }
    const long long seconds = static_cast<long long>(now.tv_sec) + g_utcOffset.load(std::memory_order_relaxed);
    // The 86399 makes the division round down before 1970: second -1 falls on day -1, at second
    // 86399 of that day.
    const long long days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const long long secondOfDay = seconds - days * 86400;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    w.Digits(static_cast<unsigned>(day), 2);
    w.Put(g_dateSeparator);
    w.Digits(static_cast<unsigned>(month), 2);
    w.Put(g_dateSeparator);
    w.Digits(static_cast<unsigned>(year % 100), 2);
    w.Put(" ");
    w.Digits(static_cast<unsigned long long>(secondOfDay / 3600), 2);
    w.Put(g_timeSeparator);
    w.Digits(static_cast<unsigned long long>(secondOfDay / 60 % 60), 2);
    w.Put(g_timeSeparator);
    w.Digits(static_cast<unsigned long long>(secondOfDay % 60), 2);
    w.Put(".");
    w.Digits(static_cast<unsigned long long>(now.tv_nsec / 1000000), 3);
}

// ---- writing a block ----

// The folder of the file is ours: a folder owned by the effective user,
// not writable by everyone unless it has the sticky bit.
bool FolderIsOurs(const char* file)
{
    char folder[kPathBuffer];
    const char* slash = std::strrchr(file, '/');
    if (!slash)
        return false;
    // For a file directly under the root the slash is at offset 0, and the folder is the one
    // character "/".
    const std::size_t n = slash == file ? 1 : static_cast<std::size_t>(slash - file);
    if (n >= sizeof folder)
        return false;
    std::memcpy(folder, file, n);
    folder[n] = '\0';
    struct stat st {};
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return !((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX));
}

// Appends the block to the file with one write; async-signal-safe.
bool AppendBlock(const char* file, const char* data, std::size_t size)
{
    if (!file[0] || !FolderIsOurs(file))
        return false;
    // O_NOFOLLOW refuses a link as the last part of the path. The fstat below looks at the
    // descriptor rather than the name, so it judges the very file that will be written.
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    std::size_t done = 0;
    while (ok && done < size) {
        // Normally one call takes the whole block. An interrupted call is repeated and a partial
        // one goes on with the remainder; zero or another error gives false.
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    close(fd);
    return ok;
}

// ---- settling names (under g_lock) ----

std::string TraceFileLeaf()
{
    std::string name = os::ExtractFileName(g_module);
    const std::string ext = os::ExtractFileExt(name);
    // A module kassa.exe gives kassa.trc.
    return name.substr(0, name.size() - ext.size()) + ".trc";
}

void BuildModuleLineLocked()
{
    // A failure becomes the line itself, so traces are still written and show why the module's
    // details are absent.
    try {
        os::FileInfo info;
        if (!os::GetFileInfo(g_module, info)) {
            const int code = os::GetLastError();
            throw rtl::EOSError(os::SysErrorMessage(code), code);
        }
        const rtl::TDateTime written = rtl::LocalFromTimeT(static_cast<std::time_t>(info.lastWriteUnix));
        const rtl::DateParts d = rtl::DecodeDate(written);
        const rtl::TimeParts t = rtl::DecodeTime(written);
        g_moduleLine = rtl::Format("? %s ver %s of %.2d.%.2d.%d %d:%.2d:%.2d (size %d, crc %x)",
                                   {os::ExtractFileName(g_module), GetFileVersionString(g_module, "????"), d.day,
                                    d.month, d.year, t.hour, t.minute, t.second,
                                    static_cast<long long>(info.size), CalcModuleCRC32(g_module)});
    } catch (const std::exception& e) {
        g_moduleLine = "# error getting module info (" + std::string(e.what()) + ")";
    }
    g_safeModuleLine.Set(g_moduleLine);
}

void EnsureModuleLocked()
{
    if (g_module.empty()) {
        g_module = MainAppFileName();
        BuildModuleLineLocked();
    }
}

void PublishFileNamesLocked()
{
    // Converted to native form here, because the signal handler could not do so without
    // allocating. g_folder already ends in a separator or a computer prefix, so the leaf is simply
    // appended.
    g_safeFile.Set(os::NativePath(g_folder + TraceFileLeaf()));
    std::string shared;
    try {
        os::TRegistry reg(os::RegRoot::LocalMachine);
        if (reg.OpenKeyReadOnly(kSharedFoldersKey) && reg.GetDataType("Common Documents") == os::RegDataType::String)
            shared = reg.ReadString("Common Documents");
    } catch (const std::exception&) {
        shared.clear();
    }
    // Without the shared documents folder both fallback texts are empty, and the writers then make
    // no second attempt.
    g_fallbackFile = shared.empty() ? std::string()
                                    : os::JoinPath(os::JoinPath(shared, kSharedLogsFolder), TraceFileLeaf());
    g_safeFallbackFile.Set(g_fallbackFile.empty() ? std::string() : os::NativePath(g_fallbackFile));
}

void SetFolderLocked(std::string_view folder)
{
    EnsureModuleLocked();
    os::ForceFolders(folder);
    g_folder = os::IncludeTrailingSlash(folder);
    if (rtl::text::StartsWith(g_folder, "\\\\")) {
        // A shared network folder names each computer's file after it,
        // unless the folder is that computer's own logs folder already.
        const std::string computer = rtl::text::Lower(ThisComputerName());
        std::string compared = rtl::text::Lower(rtl::text::ReplaceAll(g_folder, "/", "\\"));
        if (compared.find("\\logs\\" + computer + "\\") == std::string::npos)
            g_folder += computer + "-";
    }
    PublishFileNamesLocked();
}

void EnsureFolderLocked()
{
    EnsureModuleLocked();
    if (!g_folder.empty())
        return;
    // The first of three places that is not empty wins: the TraceDir setting, the variable
    // NR_LOGS_FOLDER, then logs beside the module. It stays settled until SetTraceLogDirectory
    // replaces it.
    std::string folder = ReadNrRegVar("TraceDir");
    if (folder.empty())
        folder = os::GetEnv("NR_LOGS_FOLDER").value_or("");
    if (folder.empty())
        folder = os::ExtractFilePath(g_module) + "logs";
    SetFolderLocked(folder);
}

// Must not be called with g_lock held, since it takes the lock itself. The symbol lookup runs
// outside the lock, so two threads may both do it, each storing its answer.
bool DebugInfoAvailable()
{
    int state = g_debugInfo.load();
    if (state == kNotLookedUp) {
        std::string module;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            EnsureModuleLocked();
            module = g_module;
        }
        state = ModuleHasSymbols(module) ? kAvailable : kUnavailable;
        g_debugInfo.store(state);
    }
    return state == kAvailable;
}

void RefreshSignalSettings()
{
    const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    CopySeparator(g_dateSeparator, fs.dateSeparator, ".");
    CopySeparator(g_timeSeparator, fs.timeSeparator, ":");
}

// ---- the exception path ----

std::string Demangled(const char* name)
{
    int status = 0;
    char* full = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that cannot be demangled is shown as it stands. The demangler's result comes from
    // malloc, hence the free below.
    std::string text = status == 0 && full ? full : name;
    std::free(full);
    return text;
}

// The class name without its namespaces, as the trace has always shown it.
std::string ShortClassName(const char* mangled)
{
    const std::string full = Demangled(mangled);
    // Template arguments may hold "::" themselves, and cutting at the last one would leave a
    // fragment, so such names stay whole. rtl::EAbort becomes EAbort.
    if (full.find('<') != std::string::npos)
        return full;
    const std::size_t colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

std::string HexAddress(std::uintptr_t address)
{
    // Sixteen digits and the terminator.
    char hex[17];
    SafeWriter w{hex, sizeof hex};
    w.Hex(address);
    return hex;
}

// What Trace needs to know of one exception. object is only borrowed and has to stay alive until
// Trace returns. It is null when the thrown value is no std::exception or when nothing was thrown;
// the class list and the filter are then passed over.
struct Raised {
    const std::exception* object = nullptr;
    std::string className;
    std::string message;
    std::uintptr_t address = 0;
    bool osException = false;
};

bool IsUntracedLocked(const Raised& r)
{
    if (!r.object)
        return false;
    for (const Untraced& u : g_untraced)
        if (u.isOfClass(*r.object))
            return true;
    if (g_filter) {
        // The filter says true for an exception to be traced, so its answer is turned round. A
        // filter that throws does not suppress the trace.
        try {
            return !g_filter(*r.object);
        } catch (...) {
            return false;
        }
    }
    return false;
}

void Trace(const Raised& r) noexcept
{
    if (g_inHook.load() || t_tracing)
        return;
    // Saved before anything else and put back at the end, because opening files and reading
    // settings change both values, and the code that raised the exception may still want them.
    const int savedLastError = os::GetLastError();
    const int savedErrno = errno;
    t_tracing = true;
    try {
        // EAbort is the silent exception and leaves no trace. The cast of a null object gives
        // null, so thrown values of other types pass this test.
        if (DebugInfoAvailable() && !dynamic_cast<const rtl::EAbort*>(r.object)) {
            // Held until the hook has returned. The class tests, the filter and the hook must
            // therefore not call functions that take g_lock, such as TraceFileName or
            // SetTraceHook: the thread would wait for itself.
            std::lock_guard<std::mutex> lock(g_lock);
            if (!IsUntracedLocked(r)) {
                EnsureFolderLocked();
                // Copies the separators again, so a change of the regional settings also reaches
                // the signal path with the next trace.
                RefreshSignalSettings();
                std::vector<std::string> lines;
                char time[64];
                SafeWriter tw{time, sizeof time};
                PutTime(tw, false);
                const std::string location = rtl::text::Trim(LocationLine({r.address, false}));
                lines.push_back("!== " + std::string(time) + (r.osException ? " OS" : "") + " " + r.className + "(" +
                                r.message + ") at " + HexAddress(r.address) + " (" + location +
                                ") (LastError: " + std::to_string(savedLastError) + ")");
                lines.push_back(g_moduleLine);
                StackFrame frames[kMaxFrames];
                const int count = WalkStack(frames, kMaxFrames);
                int first = 0;
                // The walk also contains the tracing functions, so the list starts at the frame
                // holding the raise address. If no frame has it, the whole walk is listed.
                while (first < count && frames[first].address != r.address)
                    ++first;
                if (first == count)
                    first = 0;
                for (int i = first; i < count; ++i)
                    lines.push_back(LocationLine(frames[i]));
                lines.push_back(kEndOfTrace);
                std::string block;
                for (const std::string& line : lines)
                    block += line + "\r\n";
                // The fallback's folder is created only now that it is needed. If the second
                // append fails as well, the block is not in any file, but the hook still gets the
                // lines.
                if (!AppendBlock(g_safeFile.Get(), block.data(), block.size()) && !g_fallbackFile.empty()) {
                    os::ForceFolders(os::ExtractFileDir(g_fallbackFile));
                    AppendBlock(g_safeFallbackFile.Get(), block.data(), block.size());
                }
                if (g_hook) {
                    g_inHook.store(true);
                    try {
                        g_hook(lines);
                    } catch (...) {
                        // The hook's own failure must not replace the exception being raised.
                    }
                    g_inHook.store(false);
                }
            }
        }
    } catch (...) {
        // A trace that cannot be built is lost; the program goes on.
    }
    t_tracing = false;
    errno = savedErrno;
    os::SetLastError(savedLastError);
}

Raised FromCurrentException(std::exception_ptr current)
{
    Raised r;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        // The pointer stays good after the catch: the rethrow uses the same object, and the
        // caller's own exception_ptr keeps it alive.
        r.object = &e;
        r.className = ShortClassName(typeid(e).name());
        r.message = e.what();
    } catch (...) {
        // For a thrown value that is no std::exception only the type is known: throw 5 is recorded
        // as int with an empty message.
        const std::type_info* type = current.__cxa_exception_type();
        r.className = type ? ShortClassName(type->name()) : "unknown exception";
    }
    return r;
}

// ---- terminate and signals ----

void OnTerminate()
{
    Raised r;
    std::exception_ptr current = std::current_exception();
    // The exception does not carry its place of origin, so the address in the code that called
    // this handler stands in for it.
    r.address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    if (current) {
        // The object lives on while this handler runs; rethrowing it here
        // only lets us see it.
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            r.object = &e;
            r.className = ShortClassName(typeid(e).name());
            r.message = e.what();
            Trace(r);
        } catch (...) {
            const std::type_info* type = current.__cxa_exception_type();
            r.className = type ? ShortClassName(type->name()) : "unknown exception";
            Trace(r);
        }
    } else {
        r.className = "terminate";
        r.message = "terminate called without an active exception";
        Trace(r);
    }
    g_terminateTraced.store(true);
    // With the default action back in place, the abort below ends the process directly and does
    // not lead to a second trace through OnCrashSignal.
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "SIGNAL";
    }
}

const char* SignalText(int sig)
{
    switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating-point exception";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "Fatal signal";
    }
}

void WriteSignalTrace(int sig, const siginfo_t* info, void* context, int savedErrno)
{
    // The interrupted instruction is known from the saved context on x86-64; on other processors
    // the address stays 0.
    std::uintptr_t pc = 0;
#if defined(__x86_64__)
    if (context)
        pc = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
    SafeWriter w{g_signalBlock, sizeof g_signalBlock};
    w.Put("!== ");
    PutTime(w, true);
    w.Put(" OS ");
    w.Put(SignalName(sig));
    w.Put("(");
    w.Put(SignalText(sig));
    // A code of 0 or less means that a process sent the signal, so there is no faulting address to
    // show. Otherwise si_addr holds the address whose access failed.
    if (info && info->si_code <= 0) {
        w.Put(", sent by kill or raise");
    } else if (info && (sig == SIGSEGV || sig == SIGBUS)) {
        w.Put(", address ");
        w.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    w.Put(") at ");
    w.Hex(pc);
    w.Put(" (");
    char line[1024];
    std::size_t n = LocationLineSafe({pc, true}, line, sizeof line);
    std::size_t start = 0;
    while (start < n && line[start] == ' ')
        ++start;
    w.Put(line + start, n - start);
    w.Put(") (LastError: ");
    // Under the label LastError the signal path reports errno as it was when the handler began.
    w.Signed(savedErrno);
    w.Put(")\r\n");
    w.Put(g_safeModuleLine.Get());
    w.Put("\r\n");
    StackFrame frames[64];
    const int count = WalkStack(frames, 64);
    int first = 0;
    // The frames before the interrupted instruction belong to the handler. Without a match the
    // list starts at the first frame.
    while (first < count && !(frames[first].exact && frames[first].address == pc))
        ++first;
    if (first == count)
        first = 0;
    for (int i = first; i < count; ++i) {
        n = LocationLineSafe(frames[i], line, sizeof line);
        w.Put(line, n);
        w.Put("\r\n");
    }
    w.Put(kEndOfTrace);
    w.Put("\r\n");
    if (!AppendBlock(g_safeFile.Get(), w.out, w.len)) {
        const char* fallback = g_safeFallbackFile.Get();
        if (fallback[0]) {
            char folder[kPathBuffer];
            SafeWriter fw{folder, sizeof folder};
            const char* slash = std::strrchr(fallback, '/');
            fw.Put(fallback, slash ? static_cast<std::size_t>(slash - fallback) : 0);
            // Makes just the last folder level, as creating the whole path would need allocation.
            // The result is ignored: the folder may exist already, and AppendBlock checks it in
            // any case.
            mkdir(folder, 0750);
            AppendBlock(fallback, w.out, w.len);
        }
    }
}

void OnCrashSignal(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (g_crashing.exchange(true)) {
        // Another thread is writing its trace and will end the process.
        const timespec pause{0, 100 * 1000 * 1000};
        // Fifty pauses of a tenth of a second give the first thread about five seconds to finish
        // its block.
        for (int i = 0; i < 50; ++i)
            nanosleep(&pause, nullptr);
        // 128 plus the signal number is the shell's convention for a death by signal: SIGSEGV, 11,
        // gives 139.
        _exit(128 + sig);
    }
    const bool traced = sig == SIGABRT && g_terminateTraced.load();
    // Reads the stored state directly, because DebugInfoAvailable could lock and allocate. An
    // abort that follows a traced terminate is not recorded twice.
    if (!traced && g_debugInfo.load() == kAvailable)
        WriteSignalTrace(sig, info, context, savedErrno);
    // End with the signal's default action, so that the exit status (and a
    // core file where enabled) tells what happened.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while its own handler runs, and raise would merely leave it pending.
    // Once it is unblocked the default action takes effect; _exit is there in case the process
    // survives that.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace

void InstallCrashTraces()
{
    PrepareStackWalk();
    RefreshSignalSettings();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        EnsureFolderLocked();
    }
    // Called for its side effect: the stored answer is what the signal handler reads later.
    DebugInfoAvailable();
    {
        // Notes the time-zone offset for the signal path.
        char time[64];
        SafeWriter w{time, sizeof time};
        PutTime(w, false);
    }
    std::set_terminate(OnTerminate);
    // An alternate stack belongs to one thread, so this covers the calling thread only. Without
    // one, a thread that has used up its stack leaves the handler no room to run.
    EnsureThreadSignalStack();
    struct sigaction action {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kCrashSignals)
        sigaction(sig, &action, nullptr);
}

void EnsureThreadSignalStack()
{
    stack_t current{};
    // A thread that already has an alternate stack keeps it, so repeated calls allocate nothing.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    // Kept for the thread's life: a thread cannot know that no signal will
    // need it, and a thread-exit release would race the sanitizers' own.
    void* memory = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    // If the system refuses the stack, the memory is given back and the thread goes on without
    // one.
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, kSignalStackSize);
}

std::uint64_t DontTraceExceptions(std::string className, std::function<bool(const std::exception&)> isOfClass)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Numbers start at 1 and are not reused after a removal, so an old number cannot remove a
    // newer entry.
    g_untraced.push_back({++g_lastUntraced, std::move(className), std::move(isOfClass)});
    return g_lastUntraced;
}

void TraceExceptionsAgain(std::uint64_t entry)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_untraced.erase(std::remove_if(g_untraced.begin(), g_untraced.end(),
                                    [entry](const Untraced& u) { return u.entry == entry; }),
                     g_untraced.end());
}

void SetTraceLogDirectory(std::string_view folder)
{
    std::lock_guard<std::mutex> lock(g_lock);
    SetFolderLocked(folder);
}

std::string TraceFileName()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Asking for the name may settle the folder and so create it.
    EnsureFolderLocked();
    return g_folder + TraceFileLeaf();
}

TraceFilter SetTraceFilter(TraceFilter filter)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The previous filter ends up in the parameter and is returned, so a caller can put it back
    // later. An empty function switches filtering off.
    std::swap(g_filter, filter);
    return filter;
}

TraceHook SetTraceHook(TraceHook hook)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::swap(g_hook, hook);
    return hook;
}

void SetTracedModule(std::string path)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The trace file is named after the module, so names already published have to be built
        // again; the folder itself stays.
        g_module = path.empty() ? MainAppFileName() : std::move(path);
        BuildModuleLineLocked();
        if (!g_folder.empty())
            PublishFileNamesLocked();
    }
    // Done after the lock is released, as the lookup takes it again. The lookup follows at once
    // because the signal handler writes nothing while the state is kNotLookedUp.
    g_debugInfo.store(kNotLookedUp);
    DebugInfoAvailable();
}

void TraceException(const std::exception& e) noexcept
{
    Raised r;
    r.object = &e;
    // Has to be taken in this function itself: it is the address in the calling code, by which
    // Trace finds the first frame to list.
    r.address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    try {
        r.className = ShortClassName(typeid(e).name());
        r.message = e.what();
    } catch (...) {
        return;
    }
    Trace(r);
}

void MarkExceptionTraced(std::exception_ptr raised) noexcept
{
    // TraceCurrentException will pass over this exception in the same thread.
    t_lastTraced = std::move(raised);
}

void TraceCurrentException() noexcept
{
    std::exception_ptr current = std::current_exception();
    // An exception rethrown through several handlers is one object, so it is traced at the first
    // of them and skipped at the next.
    if (!current || current == t_lastTraced)
        return;
    try {
        Raised r = FromCurrentException(current);
        r.address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
        Trace(r);
    } catch (...) {
        // Nothing to add: the handler goes on.
    }
    // Noted even when the trace was filtered out or failed, so outer handlers do not try again.
    t_lastTraced = current;
}

bool GetCurrentStackTrace(std::vector<std::string>& lines, int skip)
{
    if (!DebugInfoAvailable()) {
        lines.push_back("DEBUG INFO UNAVAILABLE");
        return false;
    }
    const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    StackFrame frames[kMaxFrames];
    const int count = WalkStack(frames, kMaxFrames);
    // Looks for the frame that called this function; the lines found are added behind whatever the
    // list already holds.
    int first = 0;
    while (first < count && frames[first].address != caller)
        ++first;
    // frames[first] is our caller, which the list leaves out.
    first = (first == count ? 1 : first + 1) + (skip > 0 ? skip : 0);
    // With the caller at index 2 and skip 1 the list begins at index 4. If the caller was not
    // found it begins at 1 plus skip; a negative skip counts as 0.
    if (first >= count) {
        lines.push_back("UNABLE TO CREATE STACK TRACE");
        return false;
    }
    for (int i = first; i < count; ++i)
        lines.push_back(LocationLine(frames[i]));
    return true;
}

}  // namespace core
