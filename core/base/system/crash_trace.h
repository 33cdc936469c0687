// Crash traces: a block of text naming an exception (or a fatal signal), the
// program and every call on the stack, appended to "<program>.trc" in the
// trace folder, so that a fault at a station can be located afterwards. The
// same walk lists the current stack on demand for the log.
//
// How exceptions reach us. C++ has no hook that runs for every throw, so
// code that wants its errors traced raises them with core::Raise(E(...))
// (which traces at the raise site, with the raise site's stack), and
// top-level handlers call TraceCurrentException() in their catch blocks,
// which traces what was not traced when it was raised (with the handler's
// stack). An exception nobody catches reaches std::terminate, whose handler
// traces it with the stack of the throw (terminate runs before unwinding).
//
// A signal is not an exception: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
// write a trace and end the process with the signal's own default action.
// The handler runs on an alternate signal stack where the thread has one
// (InstallCrashTraces gives the calling thread one; EnsureThreadSignalStack
// gives one to another thread, which a stack overflow needs), builds the
// block in a static buffer and writes it with async-signal-safe calls only.
// Its function names are the short forms of stack_walk.h.
//
// Where traces go. The folder is the one given to SetTraceLogDirectory, else
// the registry variable "TraceDir" (user, then machine), else $NR_LOGS_FOLDER,
// else "logs" beside the program. A trace is written only into a folder that
// belongs to the effective user and is not writable by everyone (unless it
// has the sticky bit), into a regular file owned by us, never following a
// link; a new file gets mode 0640. When that fails, the second place is the
// shared documents folder of the registry (the value "Common Documents" of
// HKLM "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders")
// joined with "Логи Нирт", under the same rules; a failure there loses the
// trace.
//
// Block layout (lines end with CR LF):
//   !== <time> [OS ]<Class>(<message>) at <address> (<location>) (LastError: <n>)
//   ? <program> ver <version> of dd.mm.yyyy h:nn:ss (size <n>, crc <hex>)
//   <one location line per frame, see stack_walk.h>
//   --- end of trace
// Time is "dd/mm/yy hh:nn:ss.zzz" with the regional date and time
// separators. Addresses have 16 hex digits (64-bit). For a signal, the class
// is the signal's name ("SIGSEGV") and " OS" precedes it.
//
// Rules a reader must know:
//  1. Nothing is traced while the trace hook runs, and nothing a thread
//     raises while it is writing a trace (no recursion).
//  2. EAbort and its descendants are never traced; nor are classes given to
//     DontTraceExceptionsOfType, nor exceptions the filter hook refuses.
//  3. A program without its symbol table (stripped) writes no traces, and
//     its current stack lists as "DEBUG INFO UNAVAILABLE".
//  4. The thread's last error (os::GetLastError) is the same after a trace
//     as before it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace core {

using TraceFilter = std::function<bool(const std::exception&)>;
using TraceHook = std::function<void(const std::vector<std::string>& lines)>;

// Start-up step of a program: builds the program information line, looks up
// the symbol table, settles the trace folder, and installs the terminate
// handler, the signal handlers and the calling thread's signal stack.
void InstallCrashTraces();
// Gives the calling thread an alternate signal stack unless it has one.
void EnsureThreadSignalStack();

// Exceptions of the class and its descendants are not traced. Start-up
// step, before other threads run. The answer names the entry for
// TraceExceptionsAgain: a library loaded at run time takes its entries back
// before it is unloaded, since their test is its own code.
std::uint64_t DontTraceExceptions(std::string className, std::function<bool(const std::exception&)> isOfClass);
template <class E>
std::uint64_t DontTraceExceptionsOfType()
{
    return DontTraceExceptions(typeid(E).name(),
                               [](const std::exception& e) { return dynamic_cast<const E*>(&e) != nullptr; });
}
// Drops the entry; nothing for an entry already dropped.
void TraceExceptionsAgain(std::uint64_t entry);

// Sets the trace folder and creates it. A network folder (starting "\\")
// that does not hold "\logs\<computer>\" gets "<computer>-" as the prefix
// of the file name (computer name and comparison in lower case).
void SetTraceLogDirectory(std::string_view folder);
// The trace file's full name, settling the folder first when unset.
std::string TraceFileName();

// The process-wide hooks; each setter returns the previous value.
TraceFilter SetTraceFilter(TraceFilter filter);
TraceHook SetTraceHook(TraceHook hook);

// Which module file names the trace file and whose symbol table counts as
// the debug information; the program by default. Rebuilds the information
// line and looks the symbols up again.
void SetTracedModule(std::string path);

// Traces an exception at its raise site (the caller).
[[gnu::noinline]] void TraceException(const std::exception& e) noexcept;
// Notes that the exception now being raised was traced already.
void MarkExceptionTraced(std::exception_ptr raised) noexcept;
// In a catch block: traces the exception being handled unless it was traced
// when raised.
[[gnu::noinline]] void TraceCurrentException() noexcept;

// Traces the exception at this point, then raises it.
template <class E>
[[noreturn, gnu::always_inline]] inline void Raise(E e)
{
    TraceException(e);
    std::exception_ptr raised = std::make_exception_ptr(std::move(e));
    MarkExceptionTraced(raised);
    std::rethrow_exception(raised);
}

// Adds the location lines of the current stack, leaving out the caller and
// skip further callers; false (with "DEBUG INFO UNAVAILABLE" or "UNABLE TO
// CREATE STACK TRACE" added) when nothing could be listed.
[[gnu::noinline]] bool GetCurrentStackTrace(std::vector<std::string>& lines, int skip);

}  // namespace core
