// The small routines every program of the station links: conditional picks,
// rounding to an integer, yes/no texts, integer and string arrays, splitting
// and tokenising, byte order and byte search, and thin wrappers of the
// thread, lock and sleep calls the rest of the code was written against.
//
// This header is also the one include for the whole helper module: the
// variant defaults (variant_helpers.h), open-array elements (open_array.h)
// and stream varints (varint.h) live in units of their own and come with it.
// Paths, shares, the computer name, the environment and the command line are
// the operating-system helpers in base_paths.h and cmdline.h.
//
// Before changing anything here: stored files and peers depend on the exact
// split and parse rules (empty pieces are kept; a trailing separator gives a
// final empty piece), and on StrAsBool's quirk that only Latin letters are
// compared ignoring case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/open_array.h"
#include "core/base/convert/variant_helpers.h"
#include "core/base/convert/varint.h"

namespace core {

// ---- Picks and rounding ----

inline std::string ifs(bool condition, std::string a, std::string b)
{
    return condition ? std::move(a) : std::move(b);
}
inline std::int32_t ifi(bool condition, std::int32_t a, std::int32_t b) { return condition ? a : b; }
inline std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

// x + 0.5 + 0.000001 truncated toward zero (x - 0.5 - 0.000001 below 0): a
// value a hair below a half still goes up, which absorbs the binary error of
// amounts such as 2.4999999. NaN and results outside 32 bits raise
// EIntOverflow rather than wrap.
std::int32_t RoundToInt(double x);
// The same with a 64-bit result.
std::int64_t RoundToInt64(double x);

// False for "", "f", "F", "0", "n", "N", "н", "Н", "false"/"no" in any Latin
// letter case and "нет" (lower case only); true for everything else.
bool StrAsBool(std::string_view s);

// ---- Arrays and texts ----

using TIntegerArray = std::vector<std::int32_t>;
using TStringArray = std::vector<std::string>;

inline void AppendInt(TIntegerArray& array, std::int32_t value) { array.push_back(value); }
inline void AppendStr(TStringArray& array, std::string value) { array.push_back(std::move(value)); }

// "1,2,3" for {1,2,3} with ","; the empty text for an empty array.
std::string ArrayToString(std::span<const std::int32_t> values, std::string_view separator);

// Appends every integer of the text in order (after emptying the array unless
// append is set): a run of digits, negative when a "-" stands directly before
// it; everything else separates. A run that does not fit 32 bits raises
// EConvertError instead of wrapping.
void ParseIntArray(TIntegerArray& array, std::string_view text, bool append);

// Pieces between separator characters, empty pieces kept, a final empty
// piece after a trailing separator; the empty text gives no pieces. The set
// is a UTF-8 text whose characters all separate.
TStringArray SplitByChars(std::string_view text, std::string_view separators);
TStringArray SplitStr(std::string_view text, char32_t separator);

// Calls the procedure with every piece between separators (empty pieces
// included) and with the piece after the last one; the empty text makes no
// call. The caller's context is whatever the procedure captures.
void TokensDo(std::string_view text, char32_t separator,
              const std::function<void(std::string_view piece)>& procedure);

// "name(value)" from a table of enumeration names indexed by value; a value
// outside the table gives "(value)".
std::string EnumNameAndValue(std::span<const std::string_view> names, int value);

// The exception's message, or "**** ExceptObject message not available ****"
// when there is none (a null pointer, an empty pointer, or an object that is
// not a std::exception).
std::string ExceptObjMessage(const std::exception* e);
std::string ExceptObjMessage(std::exception_ptr e);

// Equality ignoring Latin and Cyrillic letter case.
bool SameStr(std::string_view a, std::string_view b);

constexpr std::uint32_t SwapDWord(std::uint32_t v) { return __builtin_bswap32(v); }
constexpr std::uint64_t SwapQWord(std::uint64_t v) { return __builtin_bswap64(v); }

// Address of the first occurrence of the byte in [p, p+length), or nullptr.
const void* MemFind(const void* p, std::uint8_t byte, std::size_t length);
// Its offset from p, or -1.
std::ptrdiff_t MemIndex(const void* p, std::uint8_t byte, std::size_t length);

// ---- Threads, locks and the debugger ----

// The process's main thread is the one whose id is the process id; the id is
// recorded when the library loads.
bool InMainThread();
std::uint32_t MainThreadId();
std::uint32_t GetCurrentThreadId();
void Sleep(std::uint32_t milliseconds);

// "hh:nn:ss.zzz text" on standard error, written in one call so that lines
// of different threads do not interleave.
void ods(std::string_view text);

// The critical section of the original code: a recursive lock with explicit
// initialise and delete steps. Initialise/Delete only mark the lifetime (the
// lock itself needs no set-up); entering a section that was deleted or never
// initialised is a programming error caught by a debug check.
struct TRTLCriticalSection {
    std::recursive_mutex mutex;
    bool initialized = false;
};
void InitializeCriticalSection(TRTLCriticalSection& cs);
void DeleteCriticalSection(TRTLCriticalSection& cs);
void EnterCriticalSection(TRTLCriticalSection& cs);
void LeaveCriticalSection(TRTLCriticalSection& cs);

// ---- Start-up ----

// A currency string of "?" (a sign the 8-bit code page could not show)
// becomes "p." (Latin p and a full stop). Runs once when the library loads;
// exposed for tests.
void FixUnshowableCurrencyString();

}  // namespace core
