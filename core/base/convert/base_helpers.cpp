// Picks, rounding, arrays, splitting, byte search and the thread wrappers of
// the base helper module. See base_helpers.h for the rules callers rely on.
#include "core/base/convert/base_helpers.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// The thread id of whoever loaded the library, which at process start is
// the main thread. getpid() is used rather than gettid() so that a library
// loaded later from a worker thread still records the main thread.
const std::uint32_t g_mainThreadId = static_cast<std::uint32_t>(::getpid());

// The one start-up step of the module.
[[maybe_unused]] const bool g_currencyFixed = (FixUnshowableCurrencyString(), true);

}  // namespace

std::int32_t RoundToInt(double x)
{
    return rtl::RoundToInt32(x, rtl::Rounding::HalfAwayWithMargin);
}

std::int64_t RoundToInt64(double x)
{
    return rtl::RoundToInt64(x, rtl::Rounding::HalfAwayWithMargin);
}

bool StrAsBool(std::string_view s)
{
    if (s.empty())
        return false;
    static constexpr std::string_view kFalseChars[] = {"f", "F", "0", "n", "N", "н", "Н"};
    for (auto f : kFalseChars)
        if (s == f)
            return false;
    auto sameAscii = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != b[i])
                return false;
        }
        return true;
    };
    if (sameAscii(s, "false") || sameAscii(s, "no") || s == "нет")
        return false;
    return true;
}

std::string ArrayToString(std::span<const std::int32_t> values, std::string_view separator)
{
    std::string out;
    out.reserve(values.size() * (5 + separator.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.append(separator);
        out.append(std::to_string(values[i]));
    }
    return out;
}

void ParseIntArray(TIntegerArray& array, std::string_view text, bool append)
{
    if (!append)
        array.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        const bool negative = i > 0 && text[i - 1] == '-';
        const size_t start = i;
        std::int64_t value = 0;
        bool overflow = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + (text[i] - '0');
            if (value > 2147483648LL) {
                overflow = true;
                value = 2147483648LL;  // keeps the accumulator bounded
            }
        }
        if (negative)
            value = -value;
        if (overflow || value > 2147483647LL)
            throw rtl::EConvertError("'" + std::string(negative ? "-" : "") +
                                     std::string(text.substr(start, i - start)) +
                                     "' is not a valid integer value");
        array.push_back(static_cast<std::int32_t>(value));
    }
}

TStringArray SplitByChars(std::string_view text, std::string_view separators)
{
    TStringArray out;
    if (text.empty())
        return out;
    const std::u32string seps = rtl::codec::Utf8ToUtf32(separators);
    size_t pieceStart = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t charStart = pos;
        const char32_t c = rtl::codec::DecodeUtf8(text, pos);
        if (seps.find(c) != std::u32string::npos) {
            out.emplace_back(text.substr(pieceStart, charStart - pieceStart));
            pieceStart = pos;
        }
    }
    out.emplace_back(text.substr(pieceStart));
    return out;
}

TStringArray SplitStr(std::string_view text, char32_t separator)
{
    std::string sep;
    rtl::codec::AppendUtf8(sep, separator);
    return SplitByChars(text, sep);
}

void TokensDo(std::string_view text, char32_t separator,
              const std::function<void(std::string_view piece)>& procedure)
{
    if (text.empty())
        return;
    size_t pieceStart = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t charStart = pos;
        if (rtl::codec::DecodeUtf8(text, pos) == separator) {
            procedure(text.substr(pieceStart, charStart - pieceStart));
            pieceStart = pos;
        }
    }
    procedure(text.substr(pieceStart));
}

std::string EnumNameAndValue(std::span<const std::string_view> names, int value)
{
    std::string out;
    if (value >= 0 && static_cast<size_t>(value) < names.size())
        out = names[static_cast<size_t>(value)];
    return out + "(" + std::to_string(value) + ")";
}

namespace {
constexpr const char* kNoExceptObject = "**** ExceptObject message not available ****";
}

std::string ExceptObjMessage(const std::exception* e)
{
    return e ? std::string(e->what()) : std::string(kNoExceptObject);
}

std::string ExceptObjMessage(std::exception_ptr e)
{
    if (!e)
        return kNoExceptObject;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return kNoExceptObject;
    }
}

bool SameStr(std::string_view a, std::string_view b) { return rtl::text::SameText(a, b); }

const void* MemFind(const void* p, std::uint8_t byte, std::size_t length)
{
    const auto* s = static_cast<const unsigned char*>(p);
    const unsigned char* end = s + length;
    // Byte by byte up to a word boundary...
    while (s < end && (reinterpret_cast<std::uintptr_t>(s) & 3) != 0) {
        if (*s == byte)
            return s;
        ++s;
    }
    // ...then four bytes at a time: w ^ pattern has a zero byte exactly where
    // w holds the searched byte, and (x - 0x01..) & ~x & 0x80.. is non-zero
    // exactly when x has a zero byte.
    const std::uint32_t pattern = 0x01010101u * byte;
    while (end - s >= 4) {
        std::uint32_t w;
        std::memcpy(&w, s, 4);
        const std::uint32_t x = w ^ pattern;
        if (((x - 0x01010101u) & ~x & 0x80808080u) != 0)
            break;  // the hit is in this word; the tail loop finds which byte
        s += 4;
    }
    for (; s < end; ++s)
        if (*s == byte)
            return s;
    return nullptr;
}

std::ptrdiff_t MemIndex(const void* p, std::uint8_t byte, std::size_t length)
{
    const void* hit = MemFind(p, byte, length);
    return hit ? static_cast<const unsigned char*>(hit) - static_cast<const unsigned char*>(p) : -1;
}

bool InMainThread() { return GetCurrentThreadId() == g_mainThreadId; }

std::uint32_t MainThreadId() { return g_mainThreadId; }

std::uint32_t GetCurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

void Sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ods(std::string_view text)
{
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm tm{};
    const std::time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    std::string line = stamp;
    line.append(text);
    line.push_back('\n');
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0)
            break;  // debugger output is best effort
        done += static_cast<size_t>(n);
    }
}

void InitializeCriticalSection(TRTLCriticalSection& cs) { cs.initialized = true; }

void DeleteCriticalSection(TRTLCriticalSection& cs) { cs.initialized = false; }

void EnterCriticalSection(TRTLCriticalSection& cs)
{
    assert(cs.initialized && "EnterCriticalSection on a section that is not initialised");
    cs.mutex.lock();
}

void LeaveCriticalSection(TRTLCriticalSection& cs) { cs.mutex.unlock(); }

void FixUnshowableCurrencyString()
{
    auto& settings = rtl::DefaultFormatSettings();
    if (settings.currencyString == "?")
        settings.currencyString = "p.";
}

}  // namespace core
